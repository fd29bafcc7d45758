#pragma once

#include "shell/UMyForm.h"

#include <QDialog>

class FbConnection;
class GridView;
class MemTableModel;
class QLabel;
class QPushButton;
class QTabWidget;

// "О программе": the product, the program's version, the maker and how to reach support; a
// second page lists the users connected to the database, as the connection's account sees them.
// OK, or Esc, closes it.
class TFrmAbout : public TMyForm<QDialog> {
    Q_OBJECT
public:
    // Without a connection the list of users stays empty.
    explicit TFrmAbout(FbConnection* conn = nullptr, QWidget* parent = nullptr);
    ~TFrmAbout() override;

    // Shows the box modally and lets it go.
    static void Execute(FbConnection* conn, QWidget* parent = nullptr);

    void FormShow() override;

    QTabWidget* PageControl = nullptr;
    QLabel* Version = nullptr;
    QLabel* Image = nullptr;
    GridView* cxGrid1 = nullptr;
    MemTableModel* dxMemData1 = nullptr;
    QPushButton* BtnOk = nullptr;

private:
    FbConnection* m_conn;
};
