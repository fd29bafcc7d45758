#pragma once

#include "base/Decimal.h"
#include "operations/sales/SalesDay.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <unordered_map>
#include <vector>

class FbConnection;
class OperStatements;
class FbDataset;

// The planner's positions and the items of the listed sales; the goods lines a sale carries.

// One hall of SPR_ZAL.
struct SalesHall {
    int id = 0;
    int idUpper = 0; // the hall it lies in, 0 for none
    QString name;
    int idEquip = 0;
};

// Every hall, by IDX and NAME, whatever its state: the planner's positions in order (ArrZal).
class SalesHalls {
public:
    SalesHalls() = default;
    explicit SalesHalls(std::vector<SalesHall> halls);

    const std::vector<SalesHall>& halls() const { return m_halls; }
    int count() const { return int(m_halls.size()); }
    // The position of a hall; -1 for a hall that is not there.
    int positionOf(int idZal) const;
    // The halls inside a hall, by IDX and NAME.
    const std::vector<int>& subHallsOf(int idZal) const;
    // The planner's captions: the corner caption "Номера", then each hall's name.
    QStringList positionCaptions() const;
    // The hall ids by position (ArrZal).
    std::vector<int> ids() const;

private:
    std::vector<SalesHall> m_halls;
    std::unordered_map<int, int> m_position;
    std::unordered_map<int, std::vector<int>> m_subHalls;
};

// One statement: "select * from spr_zal order by idx, name"; sub-halls come from the same rows.
SalesHalls ReadSalesHalls(FbConnection& conn, OperStatements* prepared = nullptr);

// What the planner needs of a listed sale.
struct SaleSpan {
    int idDoc = 0;
    int idZal = 0;
    bool deleted = false;
    QDateTime begin; // DATETIME_BEG; invalid while the sale has no period
    QDateTime end;   // DATETIME_END
    QString komment;
    Decimal debt; // SYMA_DOLG
};

// The listed sales as the journal's dataset holds them.
std::vector<SaleSpan> SaleSpansOf(const FbDataset& docExp);
// The same sales read straight from the database (while the dataset may not be reopened).
std::vector<SaleSpan> ReadSaleSpans(FbConnection& conn, const JournalDay& day);

// One bar of the planner, before colours.
struct SaleItem {
    QDateTime start;
    QDateTime end;
    int position = 0;
    QString caption;
    QString hint;
    int tag = 0; // ID_DOC
    friend bool operator==(const SaleItem&, const SaleItem&) = default;
};

// Items of the listed sales: a live sale with a planned start gets one item in its hall and one
// in each of its sub-halls; a deleted sale, a sale without a period and a sale whose hall is
// gone get none. In its own hall an item starts no earlier than D_B and ends at D_B + 25 hours
// when the sale runs past D_B + 24 hours; in the sub-halls it runs to the sale's real end.
// The caption is the debt (MoneyText), then a blank and the comment with showComment; the
// hint is the comment; the tag is the sale's id.
std::vector<SaleItem> BuildSaleItems(const std::vector<SaleSpan>& sales, const SalesHalls& halls,
                                     const JournalDay& day, bool showComment);

// --- Goods lines of a sale (DOC_EXP_CNT) ----------------------------------------------------

namespace GoodsLineTexts {
inline constexpr const char* kNoGoods = "Выберите товар или услугу";
// The group's name.
inline constexpr const char* kGroup = "\"%1\" - группа товаров: выберите товар или услугу";
} // namespace GoodsLineTexts

// The save's own check of a goods line about to be posted (the journal runs it before every post
// of a line): the line needs an item a sale can carry, one that is in the goods and services
// and is no group of others ("Выберите товар или услугу", or the group named), and a price not
// below 0 ("Цена не может быть отрицательной"). Refuses with an FbError saying why; only what
// the post brings is judged, so that a line stored before keeps taking a comment.
void CheckGoodsLine(const FbDataset& line);
