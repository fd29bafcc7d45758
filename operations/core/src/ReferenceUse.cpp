/*
 * Keeps a reference row from being deleted while other rows name it, and tells the user where it
 * is used. ReferenceUseText does the counting; GuardReferenceDelete calls it before the delete,
 * after a refusal by the database, and inside the delete's own unit. Each hook keeps the handler
 * it replaces and calls it too.
 */
#include "operations/ReferenceUse.h"

#include "fb/FbError.h"
#include "fb/FbQuery.h"

#include <QStringList>
#include <memory>

// Empty means that no counted use was found, and callers rely on that. Key 0 is answered without a
// query. Otherwise each use with a count above 0 adds one line.
QString ReferenceUseText(FbConnection& conn, const std::vector<ReferenceUse>& uses, int key) {
    if (key == 0)
        return {};
    QStringList lines;
    for (const ReferenceUse& use : uses) {
        FbQuery q(conn, QString::fromUtf8(use.countSql));
        q.setParam(QStringLiteral("ID"), key);
        const int count = q.scalar().toInt();
        if (count > 0)
            lines << QString::fromUtf8(use.sentence).arg(count);
    }
    return lines.join(QLatin1Char('\n'));
}

void GuardReferenceDelete(TListController& list, std::vector<ReferenceUse> uses,
                          std::function<void(const QString& text)> show) {
    // The hooks hold this connection by reference, so it must outlive them.
    FbConnection& conn = list.dataset().connection();
    const QString keyField = list.definition().keyField;
    // One list of uses, shared by the three hooks and kept alive by them.
    auto kinds = std::make_shared<const std::vector<ReferenceUse>>(std::move(uses));

    list.canDelete = [&conn, keyField, kinds, show = std::move(show),
                      before = std::move(list.canDelete)](FbDataset& row) {
        if (before && !before(row))
            return false;
        const QString text = ReferenceUseText(conn, *kinds, row.field(keyField).toInt());
        if (text.isEmpty())
            return true;
        if (show)
            show(text);
        return false;
    };
    // Refused by the database: a row naming it, stored meanwhile or being stored.
    list.refusalText = [&conn, keyField, kinds, before = std::move(list.refusalText)](
                           TListController::Change change, const TListController::Row& row,
                           const FbError& e) {
        // The uses are counted again, as canDelete may have found none. If there are still none,
        // the row that blocks the delete cannot be seen from here yet, so the general text and the
        // server's own are shown.
        if (change == TListController::Change::Delete && e.failure() == FbFailure::RowNamed) {
            const QString text = ReferenceUseText(conn, *kinds, row.value(keyField).toInt());
            return text.isEmpty() ? QString::fromUtf8(kReferenceBeingNamed) + QLatin1Char('\n') +
                                        e.serverText()
                                  : text;
        }
        return before ? before(change, row, e) : QString();
    };
    // Inside the delete's unit, for what names the row without a foreign key (the cash
    // movements): the refusal takes the delete back and the list shows the text.
    list.afterApply = [&conn, keyField, kinds, after = std::move(list.afterApply)](
                          TListController::Change change, const TListController::Row& row) {
        if (change == TListController::Change::Delete) {
            const QString text = ReferenceUseText(conn, *kinds, row.value(keyField).toInt());
            if (!text.isEmpty())
                throw FbError(text);
        }
        if (after)
            after(change, row);
    };
}
