/*
 * Turns typed values into what Qt views ask for, driven by the GridColumn descriptions.
 * GridColumnData() and GridColumnHeader() are free functions, so that the tree model can share
 * them with the table. GridTableModel adds row colours and footer figures on top, reading values
 * through cellValue(), which its subclasses supply. MemTableModel is such a subclass and holds its
 * rows in memory.
 */
#include "grid/GridTableModel.h"

#include <QFont>

GridTableModel::GridTableModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Decimals keep their exact digits and timestamps are cut to the minute; other kinds use their own
// text.
QString GridTableModel::defaultText(const FbValue& v) {
    switch (v.kind()) {
    case FbValue::Kind::Decimal:
        return v.toExactDecimal().toString();
    case FbValue::Kind::Timestamp:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    default:
        return v.toString();
    }
}

QString GridTableModel::cellText(int row, int column) const {
    if (column < 0 || size_t(column) >= m_columns.size())
        return {};
    return GridColumnData(m_columns[size_t(column)], cellValue(row, column), Qt::DisplayRole)
        .toString();
}

QVariant GridColumnData(const GridColumn& c, const FbValue& v, int role) {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // A check box suppresses text even if the column has a format; a picture does so unless a
        // format is given, in which case both show.
        if (c.checkBox || (c.picture && !c.format))
            return QString();
        return c.format ? c.format(v) : GridTableModel::defaultText(v);
    case Qt::TextAlignmentRole:
        return int(c.alignment);
    case Qt::CheckStateRole:
        if (!c.checkBox)
            return {};
        // Just the value 1 is checked: 0 and 2 both show unchecked.
        if (!v.isNull())
            return v.toInt() == 1 ? Qt::Checked : Qt::Unchecked;
        // No value: the grey state, which like the others carries no text.
        return Qt::PartiallyChecked;
    case Qt::DecorationRole:
        if (!c.picture)
            return {};
        // A null icon becomes an empty variant, so no decoration is reported for the cell.
        if (QIcon icon = c.picture(v); !icon.isNull())
            return icon;
        return {};
    case Qt::FontRole:
        if (c.fontPixelSize > 0) {
            QFont f;
            f.setPixelSize(c.fontPixelSize);
            return f;
        }
        return {};
    default:
        return {};
    }
}

// An invalid result lets the calling model fall back to Qt's default header data.
QVariant GridColumnHeader(const GridColumn& c, int role) {
    if (role == Qt::DisplayRole)
        return c.caption;
    if (role == GridColumnNameRole)
        return c.field;
    return {};
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.column()) >= m_columns.size() || index.row() >= rowCount())
        return {};
    // Colours belong to the row and not to the column, so they are settled before
    // GridColumnData(). An invalid colour gives an empty variant, which leaves the view's palette
    // in force.
    if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
        if (!m_rowStyle)
            return {};
        const GridRowStyle s = m_rowStyle(index.row());
        const QColor& colour = role == Qt::ForegroundRole ? s.text : s.background;
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    return GridColumnData(m_columns[size_t(index.column())], cellValue(index.row(), index.column()),
                          role);
}

QVariant GridTableModel::headerData(int section, Qt::Orientation o, int role) const {
    // A negative section turns into a huge size_t and fails this test as well.
    if (o == Qt::Horizontal && size_t(section) < m_columns.size())
        if (QVariant v = GridColumnHeader(m_columns[size_t(section)], role); v.isValid())
            return v;
    return QAbstractTableModel::headerData(section, o, role);
}

void GridTableModel::setRowStyle(std::function<GridRowStyle(int row)> style) {
    m_rowStyle = std::move(style);
    // An empty table has no corner cells to span the range, so nothing is emitted.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool GridTableModel::hasFooter() const {
    for (const GridColumn& c : m_columns)
        if (c.footer != GridFooter::None)
            return true;
    return false;
}

// Computed afresh over all rows on each call, so the result needs no upkeep when rows change, but
// a call costs a pass over the table for a sum.
QString GridTableModel::footerText(int column) const {
    if (column < 0 || size_t(column) >= m_columns.size())
        return {};
    const GridColumn& c = m_columns[size_t(column)];
    switch (c.footer) {
    case GridFooter::None:
        return {};
    case GridFooter::Count:
        return QString::number(rowCount());
    case GridFooter::Sum: {
        Decimal sum{0, 0};
        for (int r = 0; r < rowCount(); ++r) {
            const FbValue v = cellValue(r, column);
            // Just the sign of the factor counts: values 10, 4 and 3 with factors 1, -1 and 0 give
            // 6, and a factor of 2 would still add the value once.
            const int factor = c.footerFactor ? c.footerFactor(r) : 1;
            if (v.isNull() || factor == 0)
                continue;
            sum = factor < 0 ? sum - v.toExactDecimal() : sum + v.toExactDecimal();
        }
        // The sum goes through the column's own format, so it looks like the cells above it.
        return c.format ? c.format(FbValue(sum)) : defaultText(FbValue(sum));
    }
    }
    return {};
}

// --- MemTableModel ---------------------------------------------------------------------------

MemTableModel::MemTableModel(QStringList fields, std::vector<GridColumn> columns, QObject* parent)
    : GridTableModel(std::move(columns), parent), m_fields(std::move(fields)) {
    // Stored in the form fieldIndex() searches for, so that lookups ignore case and surrounding
    // spaces.
    for (QString& f : m_fields)
        f = f.trimmed().toUpper();
    // A column whose field is unknown gets -1, which valueAt() answers with an empty value.
    for (const GridColumn& c : this->columns())
        m_columnField.push_back(fieldIndex(c.field));
}

int MemTableModel::fieldIndex(const QString& name) const {
    return int(m_fields.indexOf(name.trimmed().toUpper()));
}

int MemTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Checks the length of the row itself: rows may be shorter than the field list, and the third
// field of a two-value row reads as empty.
FbValue MemTableModel::valueAt(int row, int field) const {
    if (row < 0 || size_t(row) >= m_rows.size() || field < 0 ||
        size_t(field) >= m_rows[size_t(row)].size())
        return {};
    return m_rows[size_t(row)][size_t(field)];
}

FbValue MemTableModel::cellValue(int row, int column) const {
    if (column < 0 || size_t(column) >= m_columnField.size())
        return {};
    return valueAt(row, m_columnField[size_t(column)]);
}

// Reaches fields that no column shows, unlike cellValue(), which goes by column.
FbValue MemTableModel::value(int row, const QString& field) const {
    return valueAt(row, fieldIndex(field));
}

// Values must come in the order of the field list, as they are found by position.
void MemTableModel::setRows(std::vector<std::vector<FbValue>> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}
