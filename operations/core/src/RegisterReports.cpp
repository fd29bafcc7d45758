#include "operations/RegisterReports.h"

#include "operations/Rights.h"

RegisterReportResult TakeRegisterReport(FiscalRegisterLayer& layer, FiscalReport report,
                                        const TUserLaw& law) {
    if (!law[report == FiscalReport::X ? Law::KassaReportX : Law::KassaReportZ])
        return RegisterReportResult::NoRight;
    // A report silently not taken would pass for one taken: each reason is told apart.
    if (!layer.KKMPresent)
        return RegisterReportResult::NoRegister;
    if (!layer.KKMDriver())
        return RegisterReportResult::NotOpen;
    const bool taken = report == FiscalReport::X ? layer.KKMReportX() : layer.KKMReportZ();
    return taken ? RegisterReportResult::Taken : RegisterReportResult::Failed;
}

QString RegisterReportMessage(FiscalReport report, RegisterReportResult result) {
    const bool x = report == FiscalReport::X;
    switch (result) {
    case RegisterReportResult::Taken:
        return x ? QStringLiteral("X отчет снят") : QStringLiteral("Z отчет снят");
    case RegisterReportResult::NoRight:
        return QString::fromUtf8(x ? RightTexts::kNoReportX : RightTexts::kNoReportZ);
    case RegisterReportResult::NoRegister:
        return QString::fromUtf8(kNoRegisterText);
    case RegisterReportResult::NotOpen:
        return QString::fromUtf8(kRegisterNotOpenText);
    case RegisterReportResult::Failed:
        break;
    }
    return {};
}
