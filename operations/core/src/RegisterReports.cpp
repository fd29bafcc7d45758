/*
 * Takes an X or Z report from the fiscal register and tells the user the outcome. The checks run
 * in a fixed order: right, register present, driver open, then for a Z report the user's consent;
 * the first that fails ends the call before the register is touched.
 */
#include "operations/RegisterReports.h"

#include "fb/FbQuery.h"
#include "operations/Rights.h"

// Desk 0 or below gives an empty text without a query. A desk with no row or a blank name is still
// named by number: 5 gives "касса № 5".
QString RegisterDeskName(FbConnection& conn, const FiscalRegisterLayer& layer) {
    const int32_t desk = layer.KKMKassa1;
    if (desk <= 0)
        return {};
    FbQuery q(conn, QStringLiteral("select NAME from SPR_KASSA where ID_KASSA = :ID_KASSA"));
    q.setParam(QStringLiteral("ID_KASSA"), desk);
    q.exec();
    const QString name = q.next() ? q.value(0).toString().trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("касса № %1").arg(desk) : name;
}

QString ZReportQuestion(const QString& desk) {
    const QString question = QString::fromUtf8(kZReportQuestion);
    return desk.isEmpty() ? question : question + QStringLiteral("\nКасса: ") + desk;
}

RegisterReportResult TakeRegisterReport(FbConnection& conn, FiscalRegisterLayer& layer,
                                        FiscalReport report, const TUserLaw& law,
                                        const RegisterReportUi& ui) {
    // Shows the text for a result, if there is one and a message callback is set, and hands the
    // result back, so an exit can do both in one statement.
    const auto said = [&](RegisterReportResult result, const QString& desk = {}) {
        const QString text = RegisterReportMessage(report, result, desk);
        if (!text.isEmpty() && ui.message)
            ui.message(text);
        return result;
    };
    if (!law[report == FiscalReport::X ? Law::KassaReportX : Law::KassaReportZ])
        return said(RegisterReportResult::NoRight);
    // A report silently not taken would pass for one taken: each reason is told apart.
    if (!layer.KKMPresent)
        return said(RegisterReportResult::NoRegister);
    if (!layer.KKMDriver())
        return said(RegisterReportResult::NotOpen);
    // The list's current row may be another desk: the user learns which register it is.
    const QString desk = RegisterDeskName(conn, layer);
    // A missing ask callback counts as a refusal, so a Z report is never taken unconfirmed. An X
    // report goes ahead without a question.
    if (report == FiscalReport::Z && !(ui.ask && ui.ask(ZReportQuestion(desk))))
        return RegisterReportResult::Declined;
    const bool taken = report == FiscalReport::X ? layer.KKMReportX() : layer.KKMReportZ();
    return said(taken ? RegisterReportResult::Taken : RegisterReportResult::Failed, desk);
}

// Declined and Failed give an empty text, so the caller must look at the result itself to notice a
// failure. The desk is used for Taken alone.
QString RegisterReportMessage(FiscalReport report, RegisterReportResult result,
                              const QString& desk) {
    const bool x = report == FiscalReport::X;
    switch (result) {
    case RegisterReportResult::Taken: {
        const QString done = x ? QStringLiteral("X отчет снят") : QStringLiteral("Z отчет снят");
        return desk.isEmpty() ? done : done + QStringLiteral(": ") + desk;
    }
    case RegisterReportResult::NoRight:
        return QString::fromUtf8(x ? RightTexts::kNoReportX : RightTexts::kNoReportZ);
    case RegisterReportResult::NoRegister:
        return QString::fromUtf8(kNoRegisterText);
    case RegisterReportResult::NotOpen:
        return QString::fromUtf8(kRegisterNotOpenText);
    case RegisterReportResult::Declined:
    case RegisterReportResult::Failed:
        break;
    }
    return {};
}
