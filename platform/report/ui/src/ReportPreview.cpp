#include "report/ui/ReportPreview.h"

#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ReportPainter.h"
#include "report/ReportText.h"
#include "report/ui/ReportParametersDialog.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace brindova::report {

namespace {
constexpr int kPageMargin = 12; // grey border around the page, pixels
} // namespace

// ---------------------------------------------------------------- page view

ReportPageView::ReportPageView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(p);
}

void ReportPageView::setPage(const DocPage* page) {
    m_page = page;
    updateGeometry();
    resize(sizeHint());
    update();
}

void ReportPageView::setZoom(double zoom) {
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize ReportPageView::sizeHint() const {
    if (!m_page)
        return QSize(2 * kPageMargin, 2 * kPageMargin);
    const double scale = m_zoom * logicalDpiX() / kUnitsPerInch;
    return QSize(int(m_page->size.width() * scale) + 2 * kPageMargin,
                 int(m_page->size.height() * scale) + 2 * kPageMargin);
}

void ReportPageView::paintEvent(QPaintEvent*) {
    if (!m_page)
        return;
    QPainter p(this);
    const double sx = m_zoom * logicalDpiX() / kUnitsPerInch;
    const double sy = m_zoom * logicalDpiY() / kUnitsPerInch;
    const QRectF paper(kPageMargin, kPageMargin, m_page->size.width() * sx,
                       m_page->size.height() * sy);
    p.fillRect(paper.translated(3, 3), QColor(0x50, 0x50, 0x50));
    p.fillRect(paper, Qt::white);
    p.translate(kPageMargin, kPageMargin);
    p.scale(sx, sy);
    paintPage(p, *m_page, logicalDpiY());
}

// ---------------------------------------------------------------- preview

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent) {
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* s = style();
    m_print =
        m_toolBar->addAction(QIcon::fromTheme(QStringLiteral("document-print"),
                                              s->standardIcon(QStyle::SP_FileDialogDetailedView)),
                             text("Печать"), this, &ReportPreview::print);
    m_print->setShortcut(QKeySequence::Print);
    m_pdf = m_toolBar->addAction(QIcon::fromTheme(QStringLiteral("document-export"),
                                                  s->standardIcon(QStyle::SP_DialogSaveButton)),
                                 text("Экспорт в PDF"), this, &ReportPreview::exportToPdf);
    m_toolBar->addSeparator();
    m_first = m_toolBar->addAction(s->standardIcon(QStyle::SP_MediaSkipBackward), QString(), this,
                                   [this] { setCurrentPage(1); });
    m_first->setToolTip(text("Первая страница"));
    m_prev = m_toolBar->addAction(s->standardIcon(QStyle::SP_MediaSeekBackward), QString(), this,
                                  [this] { setCurrentPage(m_current - 1); });
    m_prev->setToolTip(text("Предыдущая страница"));
    m_toolBar->addWidget(new QLabel(text(" Страница "), this));
    m_pageBox = new QSpinBox(this);
    m_pageBox->setMinimum(1);
    m_pageBox->setKeyboardTracking(false);
    connect(m_pageBox, &QSpinBox::valueChanged, this, &ReportPreview::setCurrentPage);
    m_toolBar->addWidget(m_pageBox);
    m_pageCount = new QLabel(this);
    m_toolBar->addWidget(m_pageCount);
    m_next = m_toolBar->addAction(s->standardIcon(QStyle::SP_MediaSeekForward), QString(), this,
                                  [this] { setCurrentPage(m_current + 1); });
    m_next->setToolTip(text("Следующая страница"));
    m_last = m_toolBar->addAction(s->standardIcon(QStyle::SP_MediaSkipForward), QString(), this,
                                  [this] { setCurrentPage(pageCount()); });
    m_last->setToolTip(text("Последняя страница"));
    m_toolBar->addSeparator();
    m_toolBar->addWidget(new QLabel(text(" Масштаб "), this));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->addItem(text("По ширине"), -1);
    m_zoomBox->addItem(text("Страница целиком"), -2);
    for (int z : {50, 75, 100, 125, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(z), z);
    m_zoomBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        const int z = m_zoomBox->itemData(index).toInt();
        if (z == -1)
            setZoomMode(ZoomMode::PageWidth);
        else if (z == -2)
            setZoomMode(ZoomMode::WholePage);
        else
            setZoom(z / 100.0);
    });
    m_toolBar->addWidget(m_zoomBox);

    m_view = new ReportPageView;
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_view);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_scroll, 1);
    setFocusPolicy(Qt::StrongFocus);
    updatePage();
}

void ReportPreview::setDocument(ReportDocument document) {
    m_document = std::move(document);
    m_current = m_document.pages.empty() ? 0 : 1;
    updatePage();
    applyZoomMode();
}

void ReportPreview::setCurrentPage(int page) {
    if (m_document.pages.empty())
        return;
    page = std::clamp(page, 1, pageCount());
    if (page == m_current)
        return;
    m_current = page;
    updatePage();
    m_scroll->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoom(double zoom) {
    m_mode = ZoomMode::Fixed;
    m_view->setZoom(zoom);
    const int percent = int(std::lround(zoom * 100));
    const int index = m_zoomBox->findData(percent);
    if (index >= 0)
        m_zoomBox->setCurrentIndex(index);
}

void ReportPreview::setZoomMode(ZoomMode mode) {
    m_mode = mode;
    m_zoomBox->setCurrentIndex(mode == ZoomMode::WholePage ? 1 : 0);
    applyZoomMode();
}

double ReportPreview::zoom() const {
    return m_view->zoom();
}

void ReportPreview::applyZoomMode() {
    if (m_mode == ZoomMode::Fixed || m_current == 0)
        return;
    const DocPage& page = m_document.pages[m_current - 1];
    const QSize area =
        m_scroll->viewport()->size() - QSize(2 * kPageMargin + 4, 2 * kPageMargin + 4);
    const double unitsToPixels = logicalDpiX() / kUnitsPerInch;
    const double byWidth = area.width() / (page.size.width() * unitsToPixels);
    const double byHeight = area.height() / (page.size.height() * unitsToPixels);
    m_view->setZoom(m_mode == ZoomMode::PageWidth ? byWidth : std::min(byWidth, byHeight));
}

void ReportPreview::updatePage() {
    const int count = pageCount();
    m_view->setPage(m_current > 0 ? &m_document.pages[m_current - 1] : nullptr);
    {
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setMaximum(std::max(1, count));
        m_pageBox->setValue(std::max(1, m_current));
    }
    m_pageBox->setEnabled(count > 1);
    m_pageCount->setText(text(" из %1 ").arg(count));
    m_first->setEnabled(m_current > 1);
    m_prev->setEnabled(m_current > 1);
    m_next->setEnabled(m_current < count);
    m_last->setEnabled(m_current < count);
    m_print->setEnabled(count > 0);
    m_pdf->setEnabled(count > 0);
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    // The fitting zooms follow the visible area, which is known only once laid out.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        applyZoomMode();
    return QWidget::eventFilter(watched, event);
}

void ReportPreview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
        setCurrentPage(m_current + 1);
        return;
    case Qt::Key_PageUp:
        setCurrentPage(m_current - 1);
        return;
    case Qt::Key_Home:
        setCurrentPage(1);
        return;
    case Qt::Key_End:
        setCurrentPage(pageCount());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ReportPreview::print() {
    try {
        printWithDialog(m_document, this);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, text("Печать"), e.message());
    }
}

void ReportPreview::exportToPdf() {
    QString name = m_title.isEmpty() ? text("Отчет") : m_title;
    for (QChar c : {u':', u'\\', u'/', u'!', u'?', u'*'})
        name.replace(c, QLatin1Char('-'));
    // Proposed in the user's home folder, not in the program's working folder.
    QString file = QFileDialog::getSaveFileName(
        this, text("Экспорт в PDF"), QDir::home().filePath(name + QStringLiteral(".pdf")),
        text("Документ PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        file += QLatin1String(".pdf");
    try {
        exportPdf(m_document, file, m_title);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, text("Экспорт в PDF"), e.message());
    }
}

// ---------------------------------------------------------------- dialog and entry points

ReportPreviewDialog::ReportPreviewDialog(ReportDocument document, const QString& title,
                                         QWidget* parent)
    : QDialog(parent), m_preview(new ReportPreview(this)) {
    setWindowTitle(title.isEmpty() ? text("Просмотр отчета") : title);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_preview);
    m_preview->setTitle(title);
    m_preview->setDocument(std::move(document));
    resize(900, 1000);
}

bool showReport(const ReportEngine& engine, const QString& title, QWidget* parent) {
    QVariantMap values;
    if (!engine.reportTemplate().parameters.empty()) {
        values = engine.defaultParameterValues();
        if (!ReportParametersDialog::ask(engine.reportTemplate(), values, parent))
            return false;
    }
    ReportPreviewDialog dialog(engine.prepare(values), title, parent);
    dialog.exec();
    return true;
}

bool printWithDialog(const ReportDocument& document, QWidget* parent) {
    if (document.pages.empty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, int(document.pages.size()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    paintDocument(printer, document, from, to);
    return true;
}

} // namespace brindova::report
