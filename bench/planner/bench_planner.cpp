// Repaints the planner over a busy day (50 halls, about 1,000 sales) offscreen and reports the
// time of one full repaint: every hall and slot at once, and a screenful. The layout, rebuilt
// only when items or sizes change, is timed apart.
#include "BenchScratch.h"
#include "PlannerSample.h"
#include "QtBenchMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

const QDate kDay(2026, 12, 17);

struct Setup {
    DayPlanner planner;
    QImage image;
    explicit Setup(QSize size = {}) {
        fillBusyDay(planner, kDay);
        planner.setTimeIndicatorTime(QDateTime(kDay, QTime(14, 20)));
        planner.setTimeIndicatorVisible(true);
        planner.setFocusedItem(planner.itemCount() / 2);
        planner.setSelection({10, 14, 3});
        if (!size.isValid()) {
            // Large enough to show every hall and slot without scrolling.
            const PlannerLayout& l = planner.layout();
            size = QSize(l.metrics().captionWidth + l.contentWidth(),
                         l.metrics().gridTop() + l.contentHeight()) +
                   QSize(2 * planner.frameWidth(), 2 * planner.frameWidth());
        }
        planner.resize(size);
        planner.show();
        QCoreApplication::processEvents(); // scroll bars come and go on a queued signal
        image = QImage(planner.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void repaint() {
        QPainter p(&image);
        planner.render(&p);
    }
};

void report(benchmark::State& state, const Setup& s) {
    state.counters["items"] = s.planner.itemCount();
    state.counters["halls"] = s.planner.positionCount();
    state.counters["width"] = s.planner.width();
    state.counters["height"] = s.planner.height();
}

void BM_FullRepaintAllHalls(benchmark::State& state) {
    Setup s;
    s.repaint(); // captions elided once, as after the first paint
    for (auto _ : state)
        s.repaint();
    report(state, s);
}
BENCHMARK(BM_FullRepaintAllHalls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullRepaintScreenful(benchmark::State& state) {
    Setup s(QSize(1280, 800));
    s.repaint();
    for (auto _ : state)
        s.repaint();
    report(state, s);
}
BENCHMARK(BM_FullRepaintScreenful)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayoutBusyDay(benchmark::State& state) {
    Setup s(QSize(1280, 800));
    const PlannerLayout& l = s.planner.layout();
    QList<PlannerItem> items;
    for (int i = 0; i < s.planner.itemCount(); ++i)
        items.append(s.planner.item(i));
    for (auto _ : state) {
        PlannerLayout rebuilt(l.metrics(), l.axis(), s.planner.positionCount(), items);
        benchmark::DoNotOptimize(rebuilt.contentHeight());
    }
    report(state, s);
}
BENCHMARK(BM_LayoutBusyDay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    runInScratchFolder();
    return runQtBenchmarks<QApplication>(argc, argv);
}
