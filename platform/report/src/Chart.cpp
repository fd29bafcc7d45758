// Charts through Qt Charts, drawn offscreen: a scene that no window shows, rendered once into
// the picture the item keeps, so that preview, printer and every export show the same chart.
#include "ReportObjects.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <cmath>

namespace brindova::report {

namespace {

// Pixels per layout unit of the picture, and the most pixels a picture may have.
constexpr double kChartScale = 2;
constexpr double kMaxChartPixels = 8e6;

} // namespace

QImage renderChart(const ChartData& data, const QString& kind, const QString& title, bool legend,
                   const QSizeF& box) {
    if (box.width() < 1 || box.height() < 1)
        return {};
    // Qt Charts lays its items out with the widget styles of a QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw ReportError(text("Для диаграммы нужен экземпляр QApplication"));
    double scale = kChartScale;
    if (box.width() * box.height() * scale * scale > kMaxChartPixels)
        scale = std::sqrt(kMaxChartPixels / (box.width() * box.height()));
    const QSize pixels(std::max(1, int(std::ceil(box.width() * scale))),
                       std::max(1, int(std::ceil(box.height() * scale))));

    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->resize(box);
    // Print sizes: the screen's default fonts are too large for a chart on paper.
    QFont small = chart->font();
    small.setPointSizeF(7);
    QFont heading = small;
    heading.setPointSizeF(9);
    heading.setBold(true);
    if (!title.isEmpty()) {
        chart->setTitleFont(heading);
        chart->setTitle(title);
    }
    chart->legend()->setFont(small);
    const bool named =
        data.series.size() > 1 || (!data.series.isEmpty() && !data.series[0].isEmpty());
    chart->legend()->setVisible(legend && (named || kind == QLatin1String("pie")));
    chart->legend()->setAlignment(Qt::AlignBottom);

    if (kind == QLatin1String("pie")) {
        auto* pie = new QPieSeries;
        if (!data.values.empty())
            for (qsizetype c = 0; c < data.categories.size(); ++c) {
                const double v = data.values[0][size_t(c)];
                if (v > 0) {
                    QPieSlice* slice = pie->append(data.categories[c], v);
                    slice->setLabelFont(small);
                    slice->setLabelVisible(true);
                }
            }
        chart->addSeries(pie);
    } else {
        auto* categories = new QBarCategoryAxis;
        categories->append(data.categories);
        auto* values = new QValueAxis;
        categories->setLabelsFont(small);
        values->setLabelsFont(small);
        chart->addAxis(categories, Qt::AlignBottom);
        chart->addAxis(values, Qt::AlignLeft);
        double low = 0, high = 0;
        for (const auto& series : data.values)
            for (double v : series) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        if (high <= low)
            high = low + 1;
        values->setRange(low, high);
        values->applyNiceNumbers();
        bool whole = true;
        for (const auto& series : data.values)
            for (double v : series)
                whole = whole && v == std::floor(v);
        values->setLabelFormat(whole ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
        if (kind == QLatin1String("line")) {
            for (qsizetype s = 0; s < data.series.size(); ++s) {
                auto* line = new QLineSeries;
                line->setName(data.series[s]);
                for (size_t c = 0; c < data.values[size_t(s)].size(); ++c)
                    line->append(double(c), data.values[size_t(s)][c]);
                chart->addSeries(line);
                line->attachAxis(categories);
                line->attachAxis(values);
            }
        } else {
            auto* bars = new QBarSeries;
            for (qsizetype s = 0; s < data.series.size(); ++s) {
                auto* set = new QBarSet(data.series[s]);
                for (double v : data.values[size_t(s)])
                    set->append(v);
                bars->append(set);
            }
            chart->addSeries(bars);
            bars->attachAxis(categories);
            bars->attachAxis(values);
        }
    }

    // The chart lays out its axes and labels on events it posts to itself and its scene; they
    // are delivered here, to these objects only, as no event loop runs for them.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(&scene, 0);
        QCoreApplication::sendPostedEvents(chart, 0);
        if (chart->layout())
            chart->layout()->activate();
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const int dotsPerMeter = int(std::lround(scale * kUnitsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)), QRectF(QPointF(0, 0), box));
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace brindova::report
