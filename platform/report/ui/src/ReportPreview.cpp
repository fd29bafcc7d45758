/*
 * Shows a prepared report page by page and lets the user search, save, export, mail, print or lay
 * it out anew. setDocument() takes the report, and page turns and search steps then meet in
 * updatePage(), which gives the page view its page and marks and sets the controls. The view
 * borrows that page by pointer from m_document. Menu export, quick export and mail all end in
 * exportFile(), which records the last format for the whole process. showReport() starts from an
 * engine: it asks for values, prepares the report and shows it modally.
 */
#include "report/ui/ReportPreview.h"

#include "report/MailSender.h"
#include "report/PreparedReport.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ReportPainter.h"
#include "report/ReportText.h"
#include "report/ui/ExportDialogs.h"
#include "report/ui/ReportDialogForm.h"
#include "report/ui/ReportParametersDialog.h"
#include "widgets/MenuButton.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brindova::report {

namespace {

constexpr int kPageMargin = 12; // grey border around the page, pixels

// The last export of this run of the program, which the quick export repeats.
struct LastExport {
    ExportFormat format = ExportFormat::Pdf;
    ExportOptions options = defaultExportOptions(ExportFormat::Pdf);
};
// One record shared by all previews of the process. It is built on the first call, so
// defaultExportOptions() does not run during static initialisation.
LastExport& lastExport() {
    static LastExport last;
    return last;
}

// Files made for letters live until the program ends: the mail program reads them later.
QTemporaryDir& mailFolder() {
    // The folder and all it holds are removed when this static object is destroyed at normal
    // program exit.
    static QTemporaryDir dir;
    return dir;
}

// The desktop theme's icon is preferred; the style's standard one stands in where the theme has
// none of that name.
QIcon themed(const char* name, QStyle::StandardPixmap fallback, const QStyle* style) {
    return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
}

} // namespace

// ---------------------------------------------------------------- page view

ReportPageView::ReportPageView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(p);
}

void ReportPageView::setPage(const DocPage* page) {
    // The page is borrowed, not copied: it must stay alive until the next setPage(). Null shows an
    // empty view.
    m_page = page;
    // Marks belong to the page they were found on, so they go with it. A caller that wants marks
    // on the new page calls setMarks() afterwards.
    m_marks.clear();
    m_current = QRectF();
    updateGeometry();
    resize(sizeHint());
    update();
}

void ReportPageView::setZoom(double zoom) {
    // The kept zoom may differ from the one asked for: 20 becomes 8, and 0 becomes 0.1, so the
    // page can't shrink to nothing.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    updateGeometry();
    // The scroll area does not resize this widget, so it takes its new size itself; the scroll
    // bars follow from that.
    resize(sizeHint());
    update();
}

void ReportPageView::setMarks(std::vector<QRectF> marks, QRectF current) {
    m_marks = std::move(marks);
    m_current = current;
    update();
}

QPoint ReportPageView::toWidget(const QPointF& page) const {
    // Page units become inches and then pixels. At 96 dpi and zoom 1, a point one inch from the
    // left edge lands at 12 + 96 = 108 pixels, the 12 being the grey border.
    const double sx = m_zoom * logicalDpiX() / kUnitsPerInch;
    const double sy = m_zoom * logicalDpiY() / kUnitsPerInch;
    return QPoint(kPageMargin + int(page.x() * sx), kPageMargin + int(page.y() * sy));
}

QSize ReportPageView::sizeHint() const {
    // With no page just the two borders remain, 24 by 24 pixels.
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
    // The shadow is the same rectangle moved 3 pixels right and down; the paper drawn next leaves
    // just its edge visible.
    p.fillRect(paper.translated(3, 3), QColor(0x50, 0x50, 0x50));
    p.fillRect(paper, Qt::white);
    // From here the painter works in page units with the paper's corner as origin, so the page and
    // the marks can be drawn with their own coordinates.
    p.translate(kPageMargin, kPageMargin);
    p.scale(sx, sy);
    paintPage(p, *m_page, logicalDpiY());
    for (const QRectF& r : m_marks)
        p.fillRect(r, QColor(255, 220, 0, 80));
    // The current match is drawn last, over the page, with a stronger colour and an outline. A
    // null rectangle means that it lies on another page or that there is none.
    if (!m_current.isNull()) {
        p.fillRect(m_current, QColor(255, 140, 0, 110));
        p.setPen(QPen(QColor(230, 90, 0), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(m_current);
    }
}

// ---------------------------------------------------------------- preview

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent) {
    QStyle* s = style();
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_print = m_toolBar->addAction(themed("document-print", QStyle::SP_FileDialogDetailedView, s),
                                   text("Печать"), this, &ReportPreview::print);
    m_print->setShortcut(QKeySequence::Print);
    m_print->setToolTip(text("Печать (Ctrl+P)"));
    m_open = m_toolBar->addAction(themed("document-open", QStyle::SP_DialogOpenButton, s),
                                  text("Открыть"), this, &ReportPreview::openReport);
    m_open->setToolTip(text("Открыть подготовленный отчет"));
    m_save = m_toolBar->addAction(themed("document-save", QStyle::SP_DialogSaveButton, s),
                                  text("Сохранить"), this, &ReportPreview::saveReport);
    m_save->setToolTip(text("Сохранить подготовленный отчет"));

    m_exportMenu = new QMenu(this);
    for (const ExportFormatInfo& f : exportFormats()) {
        // The action runs long after the loop has ended, so it keeps the format by value and not a
        // reference to the loop variable.
        const ExportFormat format = f.format;
        m_exportMenu->addAction(f.caption + QStringLiteral("…"), this,
                                [this, format] { exportAs(format); });
    }
    m_exportMenu->addSeparator();
    m_exportMenu->addAction(themed("mail-send", QStyle::SP_ArrowForward, s),
                            text("Отправить по почте…"), this, &ReportPreview::mail);
    // Opened by Tab and a key or by assistive technology too, not by the pointer alone.
    m_exportButton = new MenuButton(text("Экспорт"), m_exportMenu, this);
    m_exportButton->setIcon(themed("document-export", QStyle::SP_DriveFDIcon, s));
    m_exportButton->setToolTip(text("Экспорт в файл или по почте"));
    m_exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->addWidget(m_exportButton);
    // The text stays empty here, as it depends on the last export; updateQuickExport() fills it in
    // at the end of the constructor and after each successful export.
    m_quickExport = m_toolBar->addAction(themed("document-send", QStyle::SP_DialogApplyButton, s),
                                         QString(), this, &ReportPreview::quickExport);
    m_toolBar->addSeparator();

    m_find = m_toolBar->addAction(themed("edit-find", QStyle::SP_FileDialogContentsView, s),
                                  text("Найти"), this, &ReportPreview::showFind);
    m_find->setShortcut(QKeySequence::Find);
    m_find->setToolTip(text("Найти текст (Ctrl+F)"));
    m_outlineAction = m_toolBar->addAction(
        themed("view-list-tree", QStyle::SP_FileDialogListView, s), text("Оглавление"));
    m_outlineAction->setCheckable(true);
    m_pageSetup =
        m_toolBar->addAction(themed("document-page-setup", QStyle::SP_FileDialogInfoView, s),
                             text("Страница"), this, &ReportPreview::pageSetupDialog);
    m_pageSetup->setToolTip(text("Параметры страницы: бумага, ориентация, поля"));
    // Laying out again needs a preparer, so this stays off until setPreparer() brings one.
    m_pageSetup->setEnabled(false);
    m_toolBar->addSeparator();

    m_first = m_toolBar->addAction(s->standardIcon(QStyle::SP_MediaSkipBackward), QString(), this,
                                   [this] { setCurrentPage(1); });
    m_first->setToolTip(text("Первая страница"));
    m_prev = m_toolBar->addAction(s->standardIcon(QStyle::SP_MediaSeekBackward), QString(), this,
                                  [this] { setCurrentPage(m_current - 1); });
    m_prev->setToolTip(text("Предыдущая страница"));
    m_pageBox = new QSpinBox(this);
    m_pageBox->setMinimum(1);
    // Without this, typing 12 would first turn to page 1 and then to page 12.
    m_pageBox->setKeyboardTracking(false);
    m_pageBox->setToolTip(text("Номер страницы"));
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
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setToolTip(text("Масштаб"));
    // Negative data marks the fitting modes, positive data is a percentage. These two must stay
    // first and in this order, because setZoomMode() selects them by index 0 and 1.
    m_zoomBox->addItem(text("По ширине"), -1);
    m_zoomBox->addItem(text("Страница целиком"), -2);
    for (int z : {50, 75, 100, 125, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(z), z);
    m_zoomBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is sent for the user's choice alone, so setZoom() and setZoomMode() can change the
    // selected item without being called back.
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

    // The find bar, under the tool bar while searching.
    m_findBar = new QWidget(this);
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(6, 2, 6, 2);
    findLayout->addWidget(new QLabel(text("Найти:"), m_findBar));
    m_findEdit = new QLineEdit(m_findBar);
    m_findEdit->setClearButtonEnabled(true);
    m_findEdit->setMinimumWidth(220);
    // eventFilter() catches Escape in this field.
    m_findEdit->installEventFilter(this);
    findLayout->addWidget(m_findEdit);
    auto* findPrev = new QToolButton(m_findBar);
    findPrev->setText(text("Назад"));
    findPrev->setToolTip(text("Найти назад (Shift+F3)"));
    findLayout->addWidget(findPrev);
    auto* findNextButton = new QToolButton(m_findBar);
    findNextButton->setText(text("Далее"));
    findNextButton->setToolTip(text("Найти далее (F3)"));
    findLayout->addWidget(findNextButton);
    m_findCase = new QCheckBox(text("С учетом регистра"), m_findBar);
    findLayout->addWidget(m_findCase);
    m_findStatus = new QLabel(m_findBar);
    findLayout->addWidget(m_findStatus);
    findLayout->addStretch();
    auto* findClose = new QToolButton(m_findBar);
    findClose->setIcon(s->standardIcon(QStyle::SP_TitleBarCloseButton));
    findClose->setToolTip(text("Закрыть поиск"));
    findLayout->addWidget(findClose);
    m_findBar->hide();
    connect(m_findEdit, &QLineEdit::returnPressed, this, &ReportPreview::findNext);
    // Each change of the text searches anew, so the matches follow the typing. Return, F3 and the
    // buttons then move among them.
    connect(m_findEdit, &QLineEdit::textChanged, this, &ReportPreview::findAgain);
    connect(m_findCase, &QCheckBox::toggled, this, &ReportPreview::findAgain);
    connect(findNextButton, &QToolButton::clicked, this, &ReportPreview::findNext);
    connect(findPrev, &QToolButton::clicked, this, &ReportPreview::findPrevious);
    connect(findClose, &QToolButton::clicked, this, [this] {
        m_findBar->hide();
        // Clearing the text runs findAgain() with an empty search, which takes the marks off the
        // page. Escape just hides the bar and keeps text and marks.
        m_findEdit->clear();
    });
    auto* f3 = new QAction(this);
    f3->setShortcut(QKeySequence::FindNext);
    connect(f3, &QAction::triggered, this, &ReportPreview::findNext);
    auto* shiftF3 = new QAction(this);
    shiftF3->setShortcut(QKeySequence::FindPrevious);
    connect(shiftF3, &QAction::triggered, this, &ReportPreview::findPrevious);
    // A shortcut works only once its action belongs to a widget. Added to the preview, F3 and
    // Shift+F3 need no button and go on working with the find bar hidden.
    addActions({f3, shiftF3});

    m_outline = new QTreeWidget(this);
    m_outline->setHeaderLabel(text("Оглавление"));
    m_outline->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_outline->header()->setStretchLastSection(false);
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // Page first, position second: turning to another page puts the scroll bar back to the top
        // and would undo an earlier scrollTo().
        setCurrentPage(item->data(0, Qt::UserRole).toInt());
        scrollTo(item->data(0, Qt::UserRole + 1).toDouble());
    });
    connect(m_outlineAction, &QAction::toggled, m_outline, &QWidget::setVisible);

    m_view = new ReportPageView;
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // The scroll area takes ownership of the view here, which is why it was created without a
    // parent.
    m_scroll->setWidget(m_view);
    m_scroll->setWidgetResizable(false);
    // The viewport's size changes arrive in eventFilter(), which refits the page to them.
    m_scroll->viewport()->installEventFilter(this);

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->addWidget(m_outline);
    m_split->addWidget(m_scroll);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({240, 800});
    m_outline->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_findBar);
    layout->addWidget(m_split, 1);
    setFocusPolicy(Qt::StrongFocus);

    // finished carries no file name, so the handler reports m_lastLetter, which mail() sets before
    // it sends.
    m_mail = new MailSender(this);
    connect(m_mail, &MailSender::finished, this, [this] { emit mailSent(m_lastLetter); });
    connect(m_mail, &MailSender::failed, this, [this](const QString& message) {
        emit mailFailed(message);
        QMessageBox::warning(this, text("Отправить по почте"), message);
    });
    updateQuickExport();
    // Without a document this puts the controls into their empty state: page 1 of 0, with
    // printing, saving and export disabled.
    updatePage();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::setDocument(ReportDocument document) {
    m_document = std::move(document);
    // Page numbers count from 1, and 0 stands for a document without pages. Code that indexes
    // pages subtracts 1 and has to rule out 0 first.
    m_current = m_document.pages.empty() ? 0 : 1;
    m_matches.clear();
    m_match = -1;
    // Old matches point into the previous document. An emptied m_searched makes the next F3 differ
    // from the text in the field, so step() searches again instead of moving among them.
    m_searched.clear();
    fillOutline();
    // The view still points into the old pages until this call, so it comes before
    // applyZoomMode(), whose setZoom() measures the page through that pointer.
    updatePage();
    applyZoomMode();
    if (m_findBar->isVisible() && !m_findEdit->text().isEmpty())
        findAgain();
}

void ReportPreview::setPreparer(Preparer preparer, const PageSetup& current) {
    m_preparer = std::move(preparer);
    m_setup = current;
    // An empty preparer is allowed: it turns page setup off again, as openReport() does.
    m_pageSetup->setEnabled(bool(m_preparer));
}

void ReportPreview::setMailProgram(const QString& program) {
    m_mail->setProgram(program);
}

void ReportPreview::setCompact(bool compact) {
    // The outline is not touched here: fillOutline() reads the flag when the next document is set
    // and then keeps the outline closed in compact mode.
    m_compact = compact;
    m_toolBar->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // The export button is a widget placed in the tool bar, so its style is set separately to
    // match.
    m_exportButton->setToolButtonStyle(m_toolBar->toolButtonStyle());
}

void ReportPreview::setCurrentPage(int page) {
    if (m_document.pages.empty())
        return;
    // Callers may pass a page past either end: on the last of 5 pages, the next page is 6, is
    // clamped to 5 and changes nothing.
    page = std::clamp(page, 1, pageCount());
    // An unchanged page returns early and so keeps its scroll position.
    if (page == m_current)
        return;
    m_current = page;
    updatePage();
    m_scroll->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoom(double zoom) {
    // A zoom chosen by number ends the fitting, so a later resize leaves it alone.
    m_mode = ZoomMode::Fixed;
    m_view->setZoom(zoom);
    // Rounded, not cut off, so that a product just under a whole percent still finds its item:
    // 1.25 gives 125, the sixth entry. A zoom without an entry leaves the box as it was.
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
    // Besides both grey borders, 4 pixels are kept free so that the fitted page does not call up
    // scroll bars. A viewport 828 pixels wide leaves 828 - 28 = 800; a page 8 inches wide at 96
    // dpi takes 768, so the zoom is about 1.04.
    const QSize area =
        m_scroll->viewport()->size() - QSize(2 * kPageMargin + 4, 2 * kPageMargin + 4);
    const double unitsToPixels = logicalDpiX() / kUnitsPerInch;
    const double byWidth = area.width() / (page.size.width() * unitsToPixels);
    const double byHeight = area.height() / (page.size.height() * unitsToPixels);
    // The whole page needs the smaller of the two ratios; the larger would cut off one side.
    m_view->setZoom(m_mode == ZoomMode::PageWidth ? byWidth : std::min(byWidth, byHeight));
}

void ReportPreview::updatePage() {
    const int count = pageCount();
    m_view->setPage(m_current > 0 ? &m_document.pages[m_current - 1] : nullptr);
    {
        // New limits or a new value would send valueChanged and call setCurrentPage() from within
        // this update. The block ends with the scope.
        const QSignalBlocker block(m_pageBox);
        // The box starts at 1 even for an empty document, so count 0 and page 0 are both shown as
        // 1.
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
    m_save->setEnabled(count > 0);
    m_exportButton->setEnabled(count > 0);
    m_quickExport->setEnabled(count > 0);
    // Marks of the texts found on this page.
    std::vector<QRectF> marks;
    QRectF current;
    for (size_t i = 0; i < m_matches.size(); ++i) {
        const TextMatch& m = m_matches[i];
        if (m.page != m_current)
            continue;
        const QRectF r = matchRect(m_document, m);
        // m_match is an index into the whole list, not into this page's matches. With -1 no match
        // is current and all on the page get the plain mark.
        if (int(i) == m_match)
            current = r;
        else
            marks.push_back(r);
    }
    // This has to follow setPage() above, which clears the marks.
    m_view->setMarks(std::move(marks), current);
}

void ReportPreview::fillOutline() {
    m_outline->clear();
    // A std::function and not auto, because the lambda calls itself for the children. A null
    // parent puts the entry at the top level.
    std::function<void(QTreeWidgetItem*, const std::vector<OutlineEntry>&)> add =
        [&](QTreeWidgetItem* parent, const std::vector<OutlineEntry>& entries) {
            for (const OutlineEntry& e : entries) {
                auto* item = parent ? new QTreeWidgetItem(parent, {e.text})
                                    : new QTreeWidgetItem(m_outline, {e.text});
                // The page and the height on it travel with the item; the click handler in the
                // constructor reads the same two roles.
                item->setData(0, Qt::UserRole, e.page);
                item->setData(0, Qt::UserRole + 1, e.top);
                item->setToolTip(0, text("Страница %1").arg(e.page));
                add(item, e.children);
            }
        };
    add(nullptr, m_document.outline);
    const bool has = !m_document.outline.empty();
    m_outlineAction->setEnabled(has);
    m_outlineAction->setChecked(has && !m_compact);
    // Needed besides setChecked(), which sends toggled just when the state changes: an action
    // already in the right state would leave the tree's visibility unset.
    m_outline->setVisible(has && !m_compact);
}

void ReportPreview::scrollTo(double top) {
    const QPoint at = m_view->toWidget(QPointF(0, top));
    // toWidget() includes the grey border. Taking it off again leaves it visible above the target,
    // and the top of the page (0) gives 12 - 12 = 0.
    m_scroll->verticalScrollBar()->setValue(std::max(0, at.y() - kPageMargin));
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    // The fitting zooms follow the visible area, which is known only once laid out.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        applyZoomMode();
    if (watched == m_findEdit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_findBar->hide();
        setFocus();
        // Taken here, Escape does not travel on to a surrounding dialog, which would close. The
        // focus goes to the preview, so the page keys work at once.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Keys arrive when the preview has the focus or when a focused child leaves them unhandled. Going
// past the first or last page is harmless, as setCurrentPage() clamps.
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

// ---------------------------------------------------------------- find

void ReportPreview::showFind() {
    m_findBar->show();
    m_findEdit->setFocus();
    m_findEdit->selectAll();
}

void ReportPreview::findAgain() {
    m_searched = m_findEdit->text();
    m_matches = findText(m_document, m_searched,
                         m_findCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
    m_match = -1;
    // The first match from the page in view on.
    for (size_t i = 0; i < m_matches.size(); ++i)
        if (m_matches[i].page >= m_current) {
            // With matches on pages 1, 3 and 5 and page 4 in view, this picks index 2. From page 6
            // none qualifies, and the search starts over at index 0 below.
            m_match = int(i);
            break;
        }
    if (m_match < 0 && !m_matches.empty())
        m_match = 0;
    showMatch();
}

void ReportPreview::findNext() {
    step(1);
}

void ReportPreview::findPrevious() {
    step(-1);
}

void ReportPreview::step(int direction) {
    if (m_findEdit->text().isEmpty()) {
        // F3 with nothing to look for opens the find bar instead.
        showFind();
        return;
    }
    // The text differs from the searched one after setDocument() has cleared m_searched. The new
    // search already picks a match, so no step is added. A change of case needs no check here,
    // since its box calls findAgain() itself.
    if (m_findEdit->text() != m_searched) {
        findAgain();
        return;
    }
    if (m_matches.empty()) {
        showMatch();
        return;
    }
    const int n = int(m_matches.size());
    // Wraps round at both ends. The remainder of a negative number is negative in C++, hence the
    // added n: with 3 matches, going back from 0 gives (-1 + 3) % 3 = 2, and going on from 2 gives
    // 0. With no current match it starts at 0.
    m_match = ((m_match < 0 ? 0 : m_match + direction) % n + n) % n;
    showMatch();
}

void ReportPreview::showMatch() {
    if (m_searched.isEmpty()) {
        m_findStatus->clear();
    } else if (m_matches.empty()) {
        m_findStatus->setText(text("Не найдено"));
    } else {
        m_findStatus->setText(text("%1 из %2").arg(m_match + 1).arg(m_matches.size()));
    }
    if (m_match >= 0) {
        const TextMatch& m = m_matches[size_t(m_match)];
        if (m.page != m_current) {
            // Set directly and not through setCurrentPage(), because updatePage() has to run below
            // in either case: a step within one page also moves the current mark.
            m_current = m.page;
            m_scroll->verticalScrollBar()->setValue(0);
        }
        updatePage();
        const QRectF r = matchRect(m_document, m);
        const QPoint c = m_view->toWidget(r.center());
        // Scrolled after updatePage(), when the view has the size of the match's page. At least 40
        // pixels beside and 60 above and below the match stay in view where the page allows.
        m_scroll->ensureVisible(c.x(), c.y(), 40, 60);
    } else {
        updatePage();
    }
}

// ---------------------------------------------------------------- files

QString ReportPreview::suggestedName(const QString& extension) const {
    QString name = m_title.isEmpty() ? text("Отчет") : m_title;
    // These characters are replaced because file names cannot hold them on some systems: "Sales:
    // 1/2" with pdf becomes "Sales- 1-2.pdf".
    for (QChar c : {u':', u'\\', u'/', u'!', u'?', u'*', u'"', u'<', u'>', u'|'})
        name.replace(c, QLatin1Char('-'));
    return name + QLatin1Char('.') + extension;
}

QString ReportPreview::askFile(bool save, const QString& caption, const QString& suggested,
                               const QString& filter) {
    // A function set in m_fileDialog answers in place of Qt's dialogs. Both ways, an empty string
    // means that no file was chosen.
    if (m_fileDialog)
        return m_fileDialog(save, caption, suggested, filter);
    // Proposed in the user's home folder, not in the program's working folder.
    return save ? QFileDialog::getSaveFileName(this, caption, QDir::home().filePath(suggested),
                                               filter)
                : QFileDialog::getOpenFileName(this, caption, QDir::homePath(), filter);
}

QString ReportPreview::askSaveFile(const QString& caption, const QString& extension,
                                   const QString& filter) {
    QString file = askFile(true, caption, suggestedName(extension), filter);
    // The extension is added to a name without one: "sales" becomes "sales.pdf", while "sales.txt"
    // stays as typed. An empty answer remains empty, so callers can still tell a cancel.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + extension;
    return file;
}

bool ReportPreview::saveReport() {
    const QString extension = QString::fromLatin1(kPreparedReportExtension);
    const QString file = askSaveFile(text("Сохранить подготовленный отчет"), extension,
                                     text("Подготовленный отчет (*.%1)").arg(extension));
    if (file.isEmpty())
        return false;
    try {
        savePreparedReport(m_document, file);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, text("Сохранить"), e.message());
        return false;
    }
    return true;
}

bool ReportPreview::openReport() {
    const QString extension = QString::fromLatin1(kPreparedReportExtension);
    const QString file = askFile(false, text("Открыть подготовленный отчет"), QString(),
                                 text("Подготовленный отчет (*.%1);;Все файлы (*)").arg(extension));
    if (file.isEmpty())
        return false;
    // Loaded into a local document first: a file that can't be read leaves the report on screen,
    // its title and its preparer untouched.
    ReportDocument doc;
    try {
        doc = loadPreparedReport(file);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, text("Открыть"), e.message());
        return false;
    }
    // A report read from a file cannot be laid out again.
    setPreparer(nullptr, m_setup);
    // The title follows the file, so later exports and saves propose its name. completeBaseName()
    // cuts the last extension alone: "a.b.ext" gives "a.b".
    m_title = QFileInfo(file).completeBaseName();
    // The window is renamed when it is the preview's own dialog. Embedded in another window, the
    // preview leaves that window's title alone.
    if (auto* dialog = qobject_cast<ReportPreviewDialog*>(window()))
        dialog->setWindowTitle(m_title);
    setDocument(std::move(doc));
    return true;
}

// ---------------------------------------------------------------- export and mail

ExportFormat ReportPreview::quickExportFormat() {
    return lastExport().format;
}

void ReportPreview::updateQuickExport() {
    const ExportFormatInfo& f = exportFormatInfo(lastExport().format);
    m_quickExport->setText(text("В %1").arg(f.id.toUpper()));
    m_quickExport->setToolTip(
        text("Быстрый экспорт в формат последнего экспорта: %1").arg(f.caption));
}

bool ReportPreview::exportAs(ExportFormat format) {
    if (m_document.pages.empty())
        return false;
    // The last options serve as a start when the format is the same; those of another format are
    // not carried over.
    ExportOptions options =
        lastExport().format == format ? lastExport().options : defaultExportOptions(format);
    ExportOptionsDialog dialog(format, options, pageCount(), m_current, false, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options = dialog.options();
    const ExportFormatInfo& f = exportFormatInfo(format);
    const QString file = askSaveFile(f.caption, f.extension, f.filter);
    if (file.isEmpty())
        return false;
    return exportFile(format, options, file);
}

bool ReportPreview::exportFile(ExportFormat format, const ExportOptions& options,
                               const QString& fileName) {
    // The report's title goes into a copy, so the options remembered below stay without it and the
    // next report exported with them gets its own.
    ExportOptions o = options;
    if (o.title.isEmpty())
        o.title = m_title;
    try {
        exportReport(m_document, format, fileName, o);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, exportFormatInfo(format).caption, e.message());
        return false;
    }
    // Recorded after success alone, so a failed export does not change the quick one. Letters pass
    // through here as well: after mailing a PDF, quick export offers PDF.
    lastExport() = {format, options};
    updateQuickExport();
    return true;
}

bool ReportPreview::quickExport() {
    if (m_document.pages.empty())
        return false;
    // A copy, so the file question and the export use the same format and options even if
    // lastExport() changes while the dialog is open.
    const LastExport last = lastExport();
    const ExportFormatInfo& f = exportFormatInfo(last.format);
    const QString file = askSaveFile(f.caption, f.extension, f.filter);
    if (file.isEmpty())
        return false;
    // The pages chosen for another report mean nothing for this one.
    ExportOptions options = last.options;
    options.fromPage = options.toPage = 0;
    return exportFile(last.format, options, file);
}

void ReportPreview::mail() {
    if (m_document.pages.empty())
        return;
    ExportOptionsDialog dialog(lastExport().format, lastExport().options, pageCount(), m_current,
                               true, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ExportFormat format = dialog.format();
    if (!mailFolder().isValid()) {
        QMessageBox::critical(this, text("Отправить по почте"),
                              text("Не удалось создать временную папку для вложения"));
        return;
    }
    // A folder of its own for each letter, so that files of one name do not replace each other.
    QTemporaryDir letter(mailFolder().filePath(QStringLiteral("letter-XXXXXX")));
    // The local object would otherwise delete the folder when this function returns, before the
    // mail program has read the attachment. The folder lies inside mailFolder() and is removed
    // with it.
    letter.setAutoRemove(false);
    const QString file =
        QDir(letter.path()).filePath(suggestedName(exportFormatInfo(format).extension));
    ExportOptions options = dialog.options();
    // One file to attach: pictures of several pages go into one TIFF, HTML into one file.
    options.tiffMultiPage = true;
    options.htmlFilePerPage = false;
    // These formats are reduced to a single page. In a report of 5 pages with page 3 in view, no
    // chosen range gives page 3, and a range of 2 to 4 gives page 2. A report of one page needs no
    // change.
    if (format == ExportFormat::Gif || format == ExportFormat::Jpeg ||
        format == ExportFormat::Bmp || format == ExportFormat::Png) {
        if (options.fromPage == 0 && pageCount() > 1) {
            options.fromPage = options.toPage = std::max(1, m_current);
        } else if (options.toPage > options.fromPage) {
            options.toPage = options.fromPage;
        }
    }
    if (!exportFile(format, options, file))
        return;
    // Set before send(), because the finished handler reads it. A failed export has already
    // returned and leaves the previous name.
    m_lastLetter = file;
    m_mail->send(file, m_title.isEmpty() ? text("Отчет") : m_title);
}

// ---------------------------------------------------------------- page setup and printing

bool ReportPreview::pageSetupDialog() {
    if (!m_preparer)
        return false;
    PageSetupDialog dialog(m_setup, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return applyPageSetup(dialog.setup());
}

bool ReportPreview::applyPageSetup(const PageSetup& setup) {
    if (!m_preparer)
        return false;
    // The report is laid out into a local document. If that throws, the old document and the old
    // setup both stay in use.
    ReportDocument doc;
    try {
        doc = m_preparer(setup);
    } catch (const ReportError& e) {
        QMessageBox::warning(this, text("Параметры страницы"), e.message());
        return false;
    }
    // setDocument() goes back to page 1, so the page is remembered and restored. If the new layout
    // is shorter, the number is clamped: page 7 of a report that now has 5 becomes page 5.
    const int page = m_current;
    m_setup = setup;
    setDocument(std::move(doc));
    setCurrentPage(page);
    return true;
}

void ReportPreview::print() {
    try {
        // The document is the one on screen, not prepared anew. A cancelled dialog is no error and
        // shows nothing.
        printWithDialog(m_document, this, m_printerName);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, text("Печать"), e.message());
    }
}

// ---------------------------------------------------------------- dialog and entry points

ReportPreviewDialog::ReportPreviewDialog(ReportDocument document, const QString& title,
                                         QWidget* parent)
    : QDialog(parent), m_preview(new ReportPreview(this)) {
    setWindowTitle(title.isEmpty() ? text("Просмотр отчета") : title);
    // Set before the dialog is first shown, since changing window flags hides a visible window.
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_preview);
    // An empty title is passed on as it is: the window shows a general caption, while the preview
    // uses its own default for file names.
    m_preview->setTitle(title);
    m_preview->setDocument(std::move(document));
    fitToScreen(this, QSize(900, 1000));
}

// Returns false if the user cancels a form, in which case nothing is prepared, and true once the
// preview has been shown and closed, whatever was done in it.
bool showReport(const ReportEngine& engine, const QString& title, QWidget* parent) {
    QVariantMap values;
    const ReportTemplate& report = engine.reportTemplate();
    if (!report.parameters.empty() || !report.dialogs.empty()) {
        // Defaults fill the parameter form, and its answers go on into the template's forms. With
        // no dialogs askAll() returns true at once without showing anything.
        values = engine.defaultParameterValues();
        if (!report.parameters.empty() && !ReportParametersDialog::ask(report, values, parent))
            return false;
        // The template's own forms; Cancel on any of them prepares nothing.
        if (!ReportDialogForm::askAll(report, values, parent))
            return false;
    }
    ReportPreviewDialog dialog(engine.prepare(values), title, parent);
    const auto& pages = engine.reportTemplate().pages;
    // The preparer repeats the layout with the values already entered, so a new page setup asks
    // nothing again. It keeps its own copy of them but holds the engine by reference, which works
    // because exec() below returns before the engine's caller goes on.
    dialog.preview()->setPreparer(
        [&engine, values](const PageSetup& setup) { return engine.prepare(values, setup); },
        pages.empty() ? PageSetup{} : pageSetupOf(pages.front()));
    dialog.exec();
    return true;
}

bool printWithDialog(const ReportDocument& document, QWidget* parent, const QString& printerName) {
    if (document.pages.empty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    // "По умолчанию" leaves the printer Qt starts with: the system's default.
    if (printerName != QString::fromUtf8(kDefaultPrinter) &&
        QPrinterInfo::availablePrinterNames().contains(printerName))
        printer.setPrinterName(printerName);
    // Coordinates then start at the paper's edge and not at the printable area, so the page's own
    // margins are not added to the printer's.
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, parent);
    // The dialog offers pages 1 to the number in the document, counted from 1 as in the preview.
    dialog.setMinMax(1, int(document.pages.size()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Both stay 0 unless the user picked a page range, so paintDocument() gets a range just when
    // one was chosen: pages 2 to 4 arrive as 2 and 4.
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    paintDocument(printer, document, from, to);
    return true;
}

} // namespace brindova::report
