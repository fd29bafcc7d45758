/*
 * Holds the rules for the goods and services tree in SPR_TOV, where ID_UPPER links an item to its
 * group. The list definition, the new-item defaults and the price check serve editing, while the
 * child test and the reference queries tell what still depends on an item. Changes are written to
 * the user log under three codes, and the same codes are offered to the monitor.
 */
#include "operations/Goods.h"

#include "fb/FbDataset.h"
#include "fb/FbError.h"
#include "operations/Rights.h"
#include "operations/RowChecks.h"
#include "operations/TreeRows.h"
#include "shell/UUserLog.h"

namespace {

// The position is the VID value stored in SPR_TOV, so reordering or inserting an entry would
// relabel existing items.
const char* const kKinds[] = {"Товар", "Услуга", "Абонемент", "Прокат", "Посещение"};

} // namespace

TListController::Definition GoodsListDefinition() {
    TListController::Definition d = TableListDefinition(
        QStringLiteral("SPR_TOV"), {QStringLiteral("ID_TOV")},
        {"ID_TOV", "ID_UPPER", "NAME", "UNIT_EXP", "ZENA_EXP", "KOMMENT", "VID", "IS_HIDE", "DEPNO",
         "USE_VID", "USE_TIME", "USE_MAX_TIME_PRELIMIT", "USE_ID_TOV_SHTRAF",
         "USE_SHTRAF_TIME_PERIOD", "USE_SHTRAF_IS_INCLUDE_PRELIMIT"},
        QStringLiteral("select * from spr_tov\norder by name"));
    d.keyTable = QStringLiteral("KEYS_TOV");
    RequireEditRight(d, Law::GoodsEdit, RightTexts::kNoGoodsEdit);
    return d;
}

void SetNewGoodsDefaults(FbDataset& item, int idUpper) {
    item.setField(QStringLiteral("ID_UPPER"), idUpper);
    item.setField(QStringLiteral("VID"), 0);
    item.setField(QStringLiteral("IS_HIDE"), 0);
    item.setField(QStringLiteral("USE_VID"), 0);
    item.setField(QStringLiteral("DEPNO"), 1);
    item.setField(QStringLiteral("USE_ID_TOV_SHTRAF"), 0);
}

bool GoodsHasChildren(FbConnection& conn, int idTov) {
    return HasChildRows(conn, QStringLiteral("select * from spr_tov where id_upper = :id_upper"),
                        idTov);
}

// The self-reference tests (ID_TOV <> :ID) keep an item that names itself from counting as its own
// user. Sales are counted by distinct ID_DOC, so an item on three lines of one sale counts once.
const std::vector<ReferenceUse>& GoodsUses() {
    static const std::vector<ReferenceUse> uses{
        {"select count(*) from SPR_TOV where ID_UPPER = :ID and ID_TOV <> :ID",
         "Группа содержит товары и услуги: %1"},
        {"select count(distinct ID_DOC) from DOC_EXP_CNT where ID_TOV = :ID",
         "Товар / услуга используется в продажах: %1"},
        {"select count(*) from SPR_PRICE_CNT where ID_TOV = :ID",
         "Товар / услуга используется в строках прайс-листов: %1"},
        {"select count(*) from SPR_TOV where USE_ID_TOV_SHTRAF = :ID and ID_TOV <> :ID",
         "Товар / услуга используется как штраф других товаров и услуг: %1"},
    };
    return uses;
}

void CheckGoodsItem(const FbDataset& item) {
    const QString table = QStringLiteral("SPR_TOV"), price = QStringLiteral("ZENA_EXP");
    const QStringList key{QStringLiteral("ID_TOV")};
    // A null price alone is not refused: PostBringsValue must also hold for that column. The
    // negative check runs only once this one has passed.
    if (item.field(price).isNull() && PostBringsValue(item, table, key, price))
        throw FbError(QString::fromUtf8(kGoodsPriceRequired));
    RefuseNegativePrice(item, table, key, price);
}

QString GoodsKindCaption(int vid) {
    // The lower bound is tested before the cast, since a negative vid would turn into a huge
    // size_t. An unknown kind is shown as its number: 2 gives "Абонемент", 5 gives "5".
    if (vid >= 0 && size_t(vid) < std::size(kKinds))
        return QString::fromUtf8(kKinds[vid]);
    return QString::number(vid);
}

const std::vector<std::pair<int, QString>>& GoodsKindCardCaptions() {
    static const std::vector<std::pair<int, QString>> c{{0, GoodsKindCaption(0)},
                                                        {1, GoodsKindCaption(1)}};
    return c;
}

void WriteGoodsLog(FbConnection& conn, TListController::Change change,
                   const TListController::Row& item) {
    using C = TListController::Change;
    // Whatever is neither Insert nor Modify is logged as a deletion, so a new kind of change would
    // need its own branch here.
    const int vid = change == C::Insert   ? kGoodsLogInsert
                    : change == C::Modify ? kGoodsLogChange
                                          : kGoodsLogDelete;
    WriteUserLog(vid, item.value(QStringLiteral("ID_TOV")).toInt(), 0, QString(),
                 item.value(QStringLiteral("NAME")).toString(), QString(), &conn);
}

QList<int> GoodsMonitorCodes() {
    return {kGoodsLogInsert, kGoodsLogChange, kGoodsLogDelete};
}

QString GoodsMonitorCaption(const QString& name) {
    return QStringLiteral("Изменение карточки товара/услуги ") + name;
}
