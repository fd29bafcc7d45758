#pragma once

#include "report/ReportDocument.h"
#include "report/ReportExport.h"
#include "report/ReportTemplate.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brindova::report {

class ReportEngine;
class MailSender;

// The printer the report object prints to unless the print dialog chooses another: the system's
// default printer.
inline const char* kDefaultPrinter = "По умолчанию";

// One page of a prepared report at a zoom, painted by the same painter as printer and PDF, with
// the texts found marked.
class ReportPageView : public QWidget {
    Q_OBJECT
public:
    explicit ReportPageView(QWidget* parent = nullptr);
    void setPage(const DocPage* page);
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // Marks the items of the page that hold the text searched for; `current` the one found last.
    void setMarks(std::vector<QRectF> marks, QRectF current);
    const QRectF& currentMark() const { return m_current; }
    const std::vector<QRectF>& marks() const { return m_marks; }
    // Where a point of the page (layout units) is on the widget.
    QPoint toWidget(const QPointF& page) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const DocPage* m_page = nullptr;
    double m_zoom = 1;
    std::vector<QRectF> m_marks;
    QRectF m_current;
};

// Preview of a prepared report: print, open and save the prepared report, export to every format
// (with the last format a button of its own) and mail, zoom, find, outline, page setup and page
// navigation. Errors are shown to the user, never thrown.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    enum class ZoomMode { Fixed, PageWidth, WholePage };
    // Lays the report out again on other paper (page setup).
    using Preparer = std::function<ReportDocument(const PageSetup& setup)>;
    // Asks for a file to save to or open; empty when cancelled. Tests answer without a dialog.
    using FileDialog = std::function<QString(bool save, const QString& caption,
                                             const QString& suggested, const QString& filter)>;

    explicit ReportPreview(QWidget* parent = nullptr);
    ~ReportPreview() override;
    void setDocument(ReportDocument document);
    const ReportDocument& document() const { return m_document; }
    int pageCount() const { return int(m_document.pages.size()); }
    int currentPage() const { return m_current; } // 1-based; 0 without pages
    void setCurrentPage(int page);
    void setZoom(double zoom); // 1.0 is 100 %
    void setZoomMode(ZoomMode mode);
    double zoom() const;
    // The file name proposed by exports and saving, and the subject of a letter.
    void setTitle(const QString& title) { m_title = title; }
    // Page setup is offered only when the report can be laid out again.
    void setPreparer(Preparer preparer, const PageSetup& current);
    const PageSetup& pageSetup() const { return m_setup; }
    void setFileDialog(FileDialog dialog) { m_fileDialog = std::move(dialog); }
    void setPrinterName(const QString& name) { m_printerName = name; }
    // The program run in place of xdg-email (tests).
    void setMailProgram(const QString& program);
    // Tool buttons without their texts, for a preview inside another window.
    // Also keeps the outline closed until asked for.
    void setCompact(bool compact);

    // Parts exposed for tests.
    QToolBar* toolBar() const { return m_toolBar; }
    QMenu* exportMenu() const { return m_exportMenu; }
    QToolButton* exportButton() const { return m_exportButton; }
    QAction* quickExportAction() const { return m_quickExport; }
    QAction* pageSetupAction() const { return m_pageSetup; }
    QTreeWidget* outlineTree() const { return m_outline; }
    QLineEdit* findEdit() const { return m_findEdit; }
    QLabel* findStatus() const { return m_findStatus; }
    const std::vector<TextMatch>& matches() const { return m_matches; }
    int currentMatch() const { return m_match; } // index into matches(); -1 for none
    ReportPageView* pageView() const { return m_view; }

    // The format the quick export writes: the last one used in this run of the program (PDF
    // before any).
    static ExportFormat quickExportFormat();

public slots:
    void print();
    bool saveReport();
    bool openReport();
    // Asks the options of the format, then the file, and exports.
    bool exportAs(ExportFormat format);
    // Exports without asking; remembers the format and options for the quick export.
    bool exportFile(ExportFormat format, const ExportOptions& options, const QString& fileName);
    // The last format with its options; asks only for the file.
    bool quickExport();
    // Asks the format and its options, exports to a temporary file and hands it to the mail
    // program.
    void mail();
    void showFind();
    void findNext();
    void findPrevious();
    bool pageSetupDialog();
    bool applyPageSetup(const PageSetup& setup);

signals:
    // A letter was handed to the mail program.
    void mailSent(const QString& file);
    // A letter could not be handed to the mail program (also shown to the user).
    void mailFailed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updatePage();
    void applyZoomMode();
    void fillOutline();
    void findAgain();
    void step(int direction);
    void showMatch();
    void scrollTo(double top);
    void updateQuickExport();
    QString suggestedName(const QString& extension) const;
    QString askFile(bool save, const QString& caption, const QString& suggested,
                    const QString& filter);
    // The file to save to, proposed under the report's name; a name typed without an extension
    // gets `extension`. Empty when the user cancels.
    QString askSaveFile(const QString& caption, const QString& extension, const QString& filter);

    ReportDocument m_document;
    int m_current = 0;
    ZoomMode m_mode = ZoomMode::PageWidth;
    QString m_title;
    QString m_printerName = QString::fromUtf8(kDefaultPrinter);
    Preparer m_preparer;
    PageSetup m_setup;
    FileDialog m_fileDialog;
    std::vector<TextMatch> m_matches;
    int m_match = -1;
    QString m_searched;
    bool m_compact = false;

    QToolBar* m_toolBar = nullptr;
    QAction* m_print = nullptr;
    QAction* m_open = nullptr;
    QAction* m_save = nullptr;
    QToolButton* m_exportButton = nullptr;
    QMenu* m_exportMenu = nullptr;
    QAction* m_quickExport = nullptr;
    QAction* m_find = nullptr;
    QAction* m_outlineAction = nullptr;
    QAction* m_pageSetup = nullptr;
    QAction* m_first = nullptr;
    QAction* m_prev = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCount = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QCheckBox* m_findCase = nullptr;
    QLabel* m_findStatus = nullptr;
    QSplitter* m_split = nullptr;
    QTreeWidget* m_outline = nullptr;
    QScrollArea* m_scroll = nullptr;
    ReportPageView* m_view = nullptr;
    MailSender* m_mail = nullptr;
    QString m_lastLetter;
};

// The preview as a window of its own, within the screen's available area.
class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreviewDialog(ReportDocument document, const QString& title,
                                 QWidget* parent = nullptr);
    ReportPreview* preview() const { return m_preview; }

private:
    ReportPreview* m_preview;
};

// Asks the template's parameters (when it has any), prepares the report and shows the preview
// modally. Returns false when the user cancelled the parameters. Throws ReportError when the
// report cannot be prepared.
bool showReport(const ReportEngine& engine, const QString& title, QWidget* parent = nullptr);

// Prints a prepared document through the print dialog, which starts on the named printer
// ("По умолчанию": the system's default); returns false when cancelled.
bool printWithDialog(const ReportDocument& document, QWidget* parent = nullptr,
                     const QString& printerName = QString::fromUtf8(kDefaultPrinter));

} // namespace brindova::report
