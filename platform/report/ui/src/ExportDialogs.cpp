/*
 * Builds the two dialogs where a user sets export and page options, and also places a window on
 * its screen. Each dialog fills its widgets from a settings struct in the constructor and returns
 * a new struct when asked, so the caller's own settings stay as they were until it takes the
 * result. In the export dialog a stack holds pages of options, and the chosen format decides which
 * one is in front. In the page dialog the paper list and the two size fields follow each other,
 * with signals blocked so that one update does not set off the other.
 */
#include "report/ui/ExportDialogs.h"

#include "report/ReportText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brindova::report {

namespace {

// The button texts are set here rather than taken from Qt's translations. The box belongs to the
// dialog, and its two signals close the dialog with the accepted or rejected result, so a caller
// reads the settings only after acceptance.
QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(text("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(text("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Formats that share the picture page. A format named in neither this test nor isTable, and not
// handled by name in showFormat, gets the empty page and so shows no options.
bool isImage(ExportFormat f) {
    return f == ExportFormat::Gif || f == ExportFormat::Tiff || f == ExportFormat::Jpeg ||
           f == ExportFormat::Bmp || f == ExportFormat::Png;
}

// CSV is left out on purpose of this group: it has a page of its own, with separator and encoding,
// and its own check box for the continuous list.
bool isTable(ExportFormat f) {
    return f == ExportFormat::Xlsx || f == ExportFormat::Xml || f == ExportFormat::Ods ||
           f == ExportFormat::Text;
}

} // namespace

// With `chooseFormat` the dialog serves sending by mail: it gains a format list and the format may
// change while it is open. Without it the format is fixed and only names the window and picks the
// page. The options passed in are kept in m_base, so fields that have no widget here come back
// unchanged from options().
ExportOptionsDialog::ExportOptionsDialog(ExportFormat format, const ExportOptions& options,
                                         int pageCount, int currentPage, bool chooseFormat,
                                         QWidget* parent)
    : QDialog(parent), m_base(options), m_currentPage(currentPage), m_shown(format) {
    setWindowTitle(chooseFormat ? text("Отправить по почте") : exportFormatInfo(format).caption);
    auto* layout = new QVBoxLayout(this);
    if (chooseFormat) {
        auto* row = new QFormLayout;
        m_format = new QComboBox(this);
        m_format->setObjectName(QStringLiteral("format"));
        // Each entry carries its format's number as data, so selection and reading go by that
        // number and do not depend on the order of the list.
        for (const ExportFormatInfo& f : exportFormats())
            m_format->addItem(f.caption, int(f.format));
        m_format->setCurrentIndex(m_format->findData(int(format)));
        row->addRow(text("Формат файла:"), m_format);
        layout->addLayout(row);
    }

    auto* pages = new QGroupBox(text("Страницы"), this);
    auto* pagesLayout = new QVBoxLayout(pages);
    m_all = new QRadioButton(text("Все"), pages);
    m_current = new QRadioButton(text("Текущая"), pages);
    m_range = new QRadioButton(text("Диапазон:"), pages);
    m_from = new QSpinBox(pages);
    m_to = new QSpinBox(pages);
    // At least one page is assumed, so an empty report still gives a valid range of 1 to 1.
    for (QSpinBox* s : {m_from, m_to})
        s->setRange(1, std::max(1, pageCount));
    // Zero stands for an open end. For a report of 12 pages, from 0 and to 5 shows as 1 to 5 with
    // the range button checked; 0 and 0 shows 1 to 12 with all pages chosen.
    m_from->setValue(options.fromPage > 0 ? options.fromPage : 1);
    m_to->setValue(options.toPage > 0 ? options.toPage : std::max(1, pageCount));
    const bool ranged = options.fromPage > 0 || options.toPage > 0;
    (ranged ? m_range : m_all)->setChecked(true);
    // A current page of 0 means there is none, and options() would then return 0 and 0, which
    // reads as all pages.
    m_current->setEnabled(currentPage > 0);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(m_range);
    rangeRow->addWidget(new QLabel(text("с"), pages));
    rangeRow->addWidget(m_from);
    rangeRow->addWidget(new QLabel(text("по"), pages));
    rangeRow->addWidget(m_to);
    rangeRow->addStretch();
    pagesLayout->addWidget(m_all);
    pagesLayout->addWidget(m_current);
    pagesLayout->addLayout(rangeRow);
    // Connected after the initial values are set: earlier, filling the boxes would itself switch
    // the choice to the range.
    for (QSpinBox* s : {m_from, m_to})
        connect(s, &QSpinBox::valueChanged, this, [this] { m_range->setChecked(true); });
    layout->addWidget(pages);

    // The pages are all built whatever the format is, because options() reads their widgets
    // without asking which page is shown.
    m_pages = new QStackedWidget(this);
    m_none = new QWidget(m_pages);
    m_pages->addWidget(m_none);

    m_html = new QGroupBox(text("Файлы"), m_pages);
    auto* htmlLayout = new QVBoxLayout(m_html);
    m_htmlOne = new QRadioButton(text("Одним файлом, рисунки внутри"), m_html);
    m_htmlPerPage =
        new QRadioButton(text("Файл на каждую страницу, рисунки в папке рядом"), m_html);
    (options.htmlFilePerPage ? m_htmlPerPage : m_htmlOne)->setChecked(true);
    htmlLayout->addWidget(m_htmlOne);
    htmlLayout->addWidget(m_htmlPerPage);
    m_pages->addWidget(m_html);

    m_table = new QGroupBox(text("Таблица"), m_pages);
    auto* tableLayout = new QVBoxLayout(m_table);
    m_continuous = new QCheckBox(
        text("Сплошным списком: заголовки страниц один раз, без подвалов страниц"), m_table);
    m_continuous->setChecked(options.continuous);
    tableLayout->addWidget(m_continuous);
    m_pages->addWidget(m_table);

    m_csv = new QGroupBox(text("CSV"), m_pages);
    auto* csvLayout = new QFormLayout(m_csv);
    m_separator = new QComboBox(m_csv);
    m_separator->setObjectName(QStringLiteral("separator"));
    m_separator->addItem(text("Точка с запятой ( ; )"), QStringLiteral(";"));
    m_separator->addItem(text("Запятая ( , )"), QStringLiteral(","));
    m_separator->addItem(text("Табуляция"), QStringLiteral("\t"));
    // A separator that is not in the list gives -1 from findData, which becomes 0, the semicolon.
    m_separator->setCurrentIndex(std::max(0, m_separator->findData(QString(options.csvSeparator))));
    m_encoding = new QComboBox(m_csv);
    m_encoding->setObjectName(QStringLiteral("encoding"));
    m_encoding->addItem(QStringLiteral("UTF-8"), int(TextEncoding::Utf8));
    m_encoding->addItem(QStringLiteral("Windows-1251"), int(TextEncoding::Windows1251));
    // The index relies on the order of the two lines above: UTF-8 is 0 and Windows-1251 is 1.
    m_encoding->setCurrentIndex(options.csvEncoding == TextEncoding::Windows1251 ? 1 : 0);
    m_csvContinuous =
        new QCheckBox(text("Заголовки страниц один раз, без подвалов страниц"), m_csv);
    m_csvContinuous->setChecked(options.continuous);
    csvLayout->addRow(text("Разделитель:"), m_separator);
    csvLayout->addRow(text("Кодировка:"), m_encoding);
    csvLayout->addRow(m_csvContinuous);
    m_pages->addWidget(m_csv);

    m_dbf = new QGroupBox(text("DBF"), m_pages);
    auto* dbfLayout = new QVBoxLayout(m_dbf);
    auto* dbfNote = new QLabel(
        text("Запись на каждую строку данных отчета; текст в кодировке Windows-1251."), m_dbf);
    dbfNote->setWordWrap(true);
    dbfLayout->addWidget(dbfNote);
    m_pages->addWidget(m_dbf);

    m_image = new QGroupBox(text("Рисунки"), m_pages);
    auto* imageLayout = new QFormLayout(m_image);
    m_dpi = new QComboBox(m_image);
    for (int dpi : {72, 96, 150, 200, 300})
        m_dpi->addItem(text("%1 точек на дюйм").arg(dpi), dpi);
    // A resolution outside the list falls back to its first entry, 72.
    m_dpi->setCurrentIndex(std::max(0, m_dpi->findData(options.imageDpi)));
    m_quality = new QSpinBox(m_image);
    m_quality->setRange(10, 100);
    m_quality->setSuffix(QStringLiteral(" %"));
    m_quality->setValue(options.jpegQuality);
    m_multiPage = new QCheckBox(text("Все страницы в одном файле"), m_image);
    m_multiPage->setChecked(options.tiffMultiPage);
    imageLayout->addRow(text("Разрешение:"), m_dpi);
    imageLayout->addRow(text("Качество JPEG:"), m_quality);
    imageLayout->addRow(m_multiPage);
    m_pages->addWidget(m_image);

    if (chooseFormat) {
        // A letter takes one file: several pages go into one TIFF, HTML into one file.
        m_multiPage->hide();
        m_html->setEnabled(false);
    }
    layout->addWidget(m_pages);
    layout->addStretch();
    layout->addWidget(okCancel(this));
    // Only the mail variant has a format list. A new format brings its own default for the
    // continuous list, which replaces what the user ticked before; the other settings keep their
    // values across the change.
    if (m_format)
        connect(m_format, &QComboBox::currentIndexChanged, this, [this] {
            m_shown = ExportFormat(m_format->currentData().toInt());
            const ExportOptions d = defaultExportOptions(m_shown);
            m_continuous->setChecked(d.continuous);
            m_csvContinuous->setChecked(d.continuous);
            showFormat();
        });
    // Runs last, since it touches the stack, the quality box and the multi-page box, which must
    // exist by then.
    showFormat();
}

// Brings the page for the current format to the front. A format without options hides the whole
// stack, so no empty frame is left. The picture formats share one page, where quality is open only
// for JPEG and the multi-page box only for TIFF.
void ExportOptionsDialog::showFormat() {
    const ExportFormat f = format();
    QWidget* page = m_none;
    if (f == ExportFormat::Html)
        page = m_html;
    else if (isTable(f))
        page = m_table;
    else if (f == ExportFormat::Csv)
        page = m_csv;
    else if (f == ExportFormat::Dbf)
        page = m_dbf;
    else if (isImage(f))
        page = m_image;
    m_pages->setCurrentWidget(page);
    m_pages->setVisible(page != m_none);
    m_quality->setEnabled(f == ExportFormat::Jpeg);
    m_multiPage->setEnabled(f == ExportFormat::Tiff);
}

// The list decides when there is one; otherwise the format given to the constructor holds for the
// life of the dialog.
ExportFormat ExportOptionsDialog::format() const {
    return m_format ? ExportFormat(m_format->currentData().toInt()) : m_shown;
}

// Starts from the options the dialog was given and overwrites what its widgets show. Pages are
// first reset to 0 and 0, meaning all, so a range from an earlier export does not survive when the
// user picks all pages.
ExportOptions ExportOptionsDialog::options() const {
    ExportOptions o = m_base;
    o.fromPage = o.toPage = 0;
    if (m_current->isChecked()) {
        o.fromPage = o.toPage = m_currentPage;
    } else if (m_range->isChecked()) {
        // The ends may be typed in either order: 7 and 3 give pages 3 to 7.
        o.fromPage = std::min(m_from->value(), m_to->value());
        o.toPage = std::max(m_from->value(), m_to->value());
    }
    const ExportFormat f = format();
    o.htmlFilePerPage = m_htmlPerPage->isChecked();
    // CSV and the table formats have separate check boxes for the same option, so the format says
    // which one counts. DBF has no box and is continuous in every case, as it writes one record
    // per data row.
    o.continuous = f == ExportFormat::Csv   ? m_csvContinuous->isChecked()
                   : f == ExportFormat::Dbf ? true
                                            : m_continuous->isChecked();
    // Taking the first character needs a non-empty string, so any new entry in the separator list
    // must carry one as its data.
    o.csvSeparator = m_separator->currentData().toString().at(0);
    o.csvEncoding = TextEncoding(m_encoding->currentData().toInt());
    o.imageDpi = m_dpi->currentData().toInt();
    o.jpegQuality = m_quality->value();
    o.tiffMultiPage = m_multiPage->isChecked();
    return o;
}

// ---------------------------------------------------------------- page setup

namespace {

// Sizes in millimetres of the upright sheet; orientation is a separate flag and does not swap
// them.
struct Paper {
    const char* name;
    double width, height;
};
// The paper list is filled in this order, so an index here is also an index in the combo box. The
// entry after the last one, index 6, is the custom size.
constexpr Paper kPapers[] = {{"A3", 297, 420}, {"A4", 210, 297},         {"A5", 148, 210},
                             {"B5", 176, 250}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};

// One decimal is kept, so sizes such as 215.9 can be entered exactly. A value beyond the range is
// clamped by the spin box.
QDoubleSpinBox* millimetres(QWidget* parent, double max) {
    auto* s = new QDoubleSpinBox(parent);
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSuffix(text(" мм"));
    return s;
}

} // namespace

PageSetupDialog::PageSetupDialog(const PageSetup& setup, QWidget* parent) : QDialog(parent) {
    setWindowTitle(text("Параметры страницы"));
    auto* layout = new QVBoxLayout(this);

    auto* paper = new QGroupBox(text("Бумага"), this);
    auto* paperLayout = new QFormLayout(paper);
    m_paper = new QComboBox(paper);
    m_paper->setObjectName(QStringLiteral("paper"));
    for (const Paper& p : kPapers)
        m_paper->addItem(text("%1 (%2 × %3 мм)")
                             .arg(QLatin1String(p.name))
                             .arg(QLocale().toString(p.width))
                             .arg(QLocale().toString(p.height)));
    m_paper->addItem(text("Другой размер"));
    m_width = millimetres(paper, 2000);
    m_height = millimetres(paper, 2000);
    // Raises the lower limit from 0 for the paper only; margins may be 0.
    m_width->setMinimum(10);
    m_height->setMinimum(10);
    m_width->setValue(setup.paperWidth);
    m_height->setValue(setup.paperHeight);
    paperLayout->addRow(text("Размер:"), m_paper);
    paperLayout->addRow(text("Ширина:"), m_width);
    paperLayout->addRow(text("Высота:"), m_height);
    // Finds the paper that matches both fields and selects it, or the custom entry when none does.
    // The tolerance of 0.05 is half of the fields' last digit: 215.9 by 279.4 selects index 4,
    // Letter, while 100 by 100 selects 6. The lambda holds only `this`, so the copies kept by the
    // connections below stay valid after the constructor ends.
    auto syncPaper = [this] {
        int index = int(std::size(kPapers));
        for (size_t i = 0; i < std::size(kPapers); ++i)
            if (std::abs(kPapers[i].width - m_width->value()) < 0.05 &&
                std::abs(kPapers[i].height - m_height->value()) < 0.05)
                index = int(i);
        // Without the block, selecting the entry would run the handler below and write the fields
        // the user is typing in.
        const QSignalBlocker block(m_paper);
        m_paper->setCurrentIndex(index);
    };
    syncPaper();
    // The custom entry lies past the end of the table, so it leaves the fields for the user to
    // fill. For a known paper both fields are blocked: going from A4 to A5 passes through 148 by
    // 297, which matches nothing and would throw the list back to the custom entry.
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0 || size_t(index) >= std::size(kPapers))
            return;
        const QSignalBlocker bw(m_width), bh(m_height);
        m_width->setValue(kPapers[index].width);
        m_height->setValue(kPapers[index].height);
    });
    connect(m_width, &QDoubleSpinBox::valueChanged, this, syncPaper);
    connect(m_height, &QDoubleSpinBox::valueChanged, this, syncPaper);
    layout->addWidget(paper);

    auto* orientation = new QGroupBox(text("Ориентация"), this);
    auto* orientationLayout = new QHBoxLayout(orientation);
    m_portrait = new QRadioButton(text("Книжная"), orientation);
    m_landscape = new QRadioButton(text("Альбомная"), orientation);
    (setup.landscape ? m_landscape : m_portrait)->setChecked(true);
    orientationLayout->addWidget(m_portrait);
    orientationLayout->addWidget(m_landscape);
    orientationLayout->addStretch();
    layout->addWidget(orientation);

    auto* margins = new QGroupBox(text("Поля"), this);
    auto* marginsLayout = new QFormLayout(margins);
    m_left = millimetres(margins, 500);
    m_top = millimetres(margins, 500);
    m_right = millimetres(margins, 500);
    m_bottom = millimetres(margins, 500);
    m_left->setValue(setup.marginLeft);
    m_top->setValue(setup.marginTop);
    m_right->setValue(setup.marginRight);
    m_bottom->setValue(setup.marginBottom);
    marginsLayout->addRow(text("Слева:"), m_left);
    marginsLayout->addRow(text("Сверху:"), m_top);
    marginsLayout->addRow(text("Справа:"), m_right);
    marginsLayout->addRow(text("Снизу:"), m_bottom);
    layout->addWidget(margins);
    layout->addWidget(okCancel(this));
}

// The values are matched to the fields of PageSetup by position, so this order must follow its
// declaration. Width and height are returned as typed even for landscape.
PageSetup PageSetupDialog::setup() const {
    return {m_width->value(), m_height->value(), m_landscape->isChecked(), m_left->value(),
            m_top->value(),   m_right->value(),  m_bottom->value()};
}

// ---------------------------------------------------------------- window size

void fitToScreen(QWidget* window, const QSize& preferred) {
    // A window with a parent goes by the parent's screen, so it opens on the same monitor as the
    // window it came from.
    QScreen* screen = window->parentWidget() ? window->parentWidget()->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(preferred);
        return;
    }
    const QRect area = screen->availableGeometry();
    // Room for the window's frame and title, which the size does not count.
    const QSize room = area.size() - QSize(16, 48);
    // On a free area of 1920 by 1040 the room is 1904 by 992, so 1620 by 900 fits and its corner
    // goes to 149, 53. The extra 16 lifts the window to allow for the title above it.
    if (preferred.width() <= room.width() && preferred.height() <= room.height()) {
        window->resize(preferred);
        window->move(area.center() - QPoint(preferred.width() / 2, preferred.height() / 2 + 16));
        return;
    }
    // The bounded size is set before maximizing, so it is what the window has to return to when
    // the user restores it.
    window->resize(preferred.boundedTo(room));
    window->move(area.topLeft());
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

} // namespace brindova::report
