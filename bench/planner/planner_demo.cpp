// Draws the planner over a busy day into PNG pictures, to look at how it reads:
//     planner_demo <folder>
// writes planner_30.png (30-minute slots from 08:00) and planner_45.png (45-minute slots).
#include "PlannerSample.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    const QDate day(2026, 12, 17);

    DayPlanner planner;
    fillBusyDay(planner, day, 24);
    // As the journal shows it: the indicator on and the title red, one sale selected (its
    // caption red), the current sale focused, and a range of free cells selected.
    planner.setTimeIndicatorTime(QDateTime(day, QTime(14, 20)));
    planner.setTimeIndicatorVisible(true);
    planner.setTitleColor(QColor(255, 0, 0));
    planner.setItemCaptionBackground(5, fromWinColor(255));
    planner.setFocusedItem(5);
    planner.resize(1400, 760);
    planner.show();
    QCoreApplication::processEvents(); // scroll bars come and go on a queued signal
    planner.setSelection({6, 9, 2});
    planner.horizontalScrollBar()->setValue(planner.cellRect(8, 0).left() -
                                            planner.cellRect(0, 0).left());
    bool ok = planner.grab().save(folder.filePath(QStringLiteral("planner_30.png")));

    planner.setDisplayUnit(45);
    planner.setDisplayStart(8);
    planner.setDisplayEnd(32);
    planner.horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    ok = planner.grab().save(folder.filePath(QStringLiteral("planner_45.png"))) && ok;
    std::printf("%d items in %d halls; pictures in %s\n", planner.itemCount(),
                planner.positionCount(), qPrintable(folder.absolutePath()));
    return ok ? 0 : 1;
}
