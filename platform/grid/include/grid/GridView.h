#pragma once

#include "grid/DatasetModel.h"

#include <QColor>
#include <QFont>
#include <QTableView>

// Colours and font of every list, kept per workstation.
struct GridStyle {
    QColor even; // rows 0, 2, ...
    QColor odd;  // rows 1, 3, ...
    QColor selection;
    QFont font;
    bool valid() const { return even.isValid() || odd.isValid() || selection.isValid(); }
};

// A read-only grid over a DatasetModel whose current row follows the dataset's and back.
// Its column layout is stored by field name, so a column added or removed later does not
// scramble the others.
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);

    void setDatasetModel(DatasetModel* model);
    DatasetModel* datasetModel() const { return m_model; }

    // "FIELD=width,visualIndex,hidden;..." for the columns shown now.
    QString saveLayout() const;
    // Applies what it can of a stored layout; unknown fields and broken parts are skipped.
    void restoreLayout(const QString& text);

    void applyStyle(const GridStyle& style);

signals:
    void rowActivated(int row); // double click or Enter

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    DatasetModel* m_model = nullptr;
    bool m_syncing = false;
};
