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
// The window that holds it stores its column layout, by the model's column names.
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);

    void setDatasetModel(DatasetModel* model);
    DatasetModel* datasetModel() const { return m_model; }

    void applyStyle(const GridStyle& style);

signals:
    void rowActivated(int row); // double click or Enter

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    DatasetModel* m_model = nullptr;
    bool m_syncing = false;
    bool m_widthsGiven = false; // by a stored layout, the user, or the first rows
    bool m_fitting = false;
};
