#pragma once

#include "shell/UMyForm.h"

#include <QDialog>

class GridView;
class MemTableModel;
class QLabel;
class QPushButton;
class QTabWidget;

// "О программе": the product, the program's version, the maker and how to reach support; a
// second page lists the connected users (nothing fills it). OK, or Esc, closes it.
class TFrmAbout : public TMyForm<QDialog> {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* parent = nullptr);
    ~TFrmAbout() override;

    // Shows the box modally and lets it go.
    static void Execute(QWidget* parent = nullptr);

    void FormShow() override;

    QTabWidget* PageControl = nullptr;
    QLabel* Version = nullptr;
    QLabel* Image = nullptr;
    GridView* cxGrid1 = nullptr;
    MemTableModel* dxMemData1 = nullptr;
    QPushButton* BtnOk = nullptr;
};
