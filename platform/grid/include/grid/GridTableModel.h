#pragma once

#include "fb/FbValue.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <functional>
#include <vector>

// The header role under which a column gives its stable name (the field), by which stored
// layouts find it again whatever its caption or position.
inline constexpr int GridColumnNameRole = Qt::UserRole + 0x4c41;

// What a column's footer shows under it.
enum class GridFooter { None, Sum, Count };

// One column of a list: the field it shows, its caption and how its value is shown.
struct GridColumn {
    QString field;
    QString caption;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Optional text of a value (money with two decimals, a date, a lookup name).
    std::function<QString(const FbValue&)> format = {};
    // A check box, ticked for the value 1 and grey for no value, in place of the text.
    bool checkBox = false;
    // A picture for the value in place of the text, or beside it when the column has a format
    // as well; a null icon shows no picture.
    std::function<QIcon(const FbValue&)> picture = {};
    // The text in a font of this many pixels (0: the grid's own font).
    int fontPixelSize = 0;
    // The sum of the column's values (shown through format) or the number of rows.
    GridFooter footer = GridFooter::None;
    // With a Sum footer, how a row's value counts: added above 0, taken away below 0, left out
    // at 0; null adds every row.
    std::function<int(int row)> footerFactor = {};
    // The column of names or texts: it takes the width the other columns leave (never less
    // than its own), instead of the last column.
    bool stretch = false;
};

// What a column shows of one value under an item role (text, alignment, check box, picture,
// font); null for roles the column leaves to the view. Tables and trees show columns alike.
QVariant GridColumnData(const GridColumn& column, const FbValue& value, int role);
// The column's caption and its stable name (GridColumnNameRole); null for other roles.
QVariant GridColumnHeader(const GridColumn& column, int role);

// How a row is drawn apart from the grid's even, odd and selected colours (a deleted sale in
// grey); an invalid colour leaves that part as the grid draws it.
struct GridRowStyle {
    QColor text;
    QColor background;
};

// A read-only table of columns over rows of values: lists never edit in place, they open cards.
// Subclasses say where the rows come from (a dataset, an in-memory table); the columns, the
// row style and the footers are shown the same way for all of them.
class GridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridTableModel(std::vector<GridColumn> columns, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    const std::vector<GridColumn>& columns() const { return m_columns; }
    // The value in a cell; null outside the rows.
    virtual FbValue cellValue(int row, int column) const = 0;
    // The text a cell shows (empty for check box columns and picture columns without a format).
    QString cellText(int row, int column) const;

    // The style of each row; rows it gives no colour keep the grid's.
    void setRowStyle(std::function<GridRowStyle(int row)> style);

    bool hasFooter() const;
    // The footer of a column: the sum of its non-null values as the column shows a value, or
    // the number of rows; empty for a column without a footer.
    QString footerText(int column) const;

    // Text shown for a value when a column has no format of its own.
    static QString defaultText(const FbValue& v);

private:
    std::vector<GridColumn> m_columns;
    std::function<GridRowStyle(int)> m_rowStyle;
};

// An in-memory table (rows built by the program, not read from a dataset) under the same
// columns: fields by name, rows of values in those fields' order.
class MemTableModel : public GridTableModel {
    Q_OBJECT
public:
    MemTableModel(QStringList fields, std::vector<GridColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    FbValue cellValue(int row, int column) const override;

    const QStringList& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const;
    // Replaces every row (a row shorter than the fields reads null in the rest).
    void setRows(std::vector<std::vector<FbValue>> rows);
    void clear() { setRows({}); }
    FbValue value(int row, const QString& field) const;

private:
    // The value of a field (by index) in a row; null outside the rows or the row's values.
    FbValue valueAt(int row, int field) const;

    QStringList m_fields;
    std::vector<int> m_columnField;
    std::vector<std::vector<FbValue>> m_rows;
};
