#pragma once

#include "report/ReportDocument.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QAction;

namespace brindova::report {

class ReportEngine;

// One page of a prepared report at a zoom, painted by the same painter as printer and PDF.
class ReportPageView : public QWidget {
    Q_OBJECT
public:
    explicit ReportPageView(QWidget* parent = nullptr);
    void setPage(const DocPage* page);
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const DocPage* m_page = nullptr;
    double m_zoom = 1;
};

// Preview of a prepared report: page navigation, zoom, printing through the print dialog and
// export to PDF. Errors of printing and export are shown to the user, never thrown.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    enum class ZoomMode { Fixed, PageWidth, WholePage };

    explicit ReportPreview(QWidget* parent = nullptr);
    void setDocument(ReportDocument document);
    const ReportDocument& document() const { return m_document; }
    int pageCount() const { return int(m_document.pages.size()); }
    int currentPage() const { return m_current; } // 1-based; 0 without pages
    void setCurrentPage(int page);
    void setZoom(double zoom); // 1.0 is 100 %
    void setZoomMode(ZoomMode mode);
    double zoom() const;
    // The file name proposed by the PDF export.
    void setTitle(const QString& title) { m_title = title; }

public slots:
    void print();
    void exportToPdf();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updatePage();
    void applyZoomMode();

    ReportDocument m_document;
    int m_current = 0;
    ZoomMode m_mode = ZoomMode::PageWidth;
    QString m_title;
    QToolBar* m_toolBar = nullptr;
    QAction* m_print = nullptr;
    QAction* m_pdf = nullptr;
    QAction* m_first = nullptr;
    QAction* m_prev = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCount = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QScrollArea* m_scroll = nullptr;
    ReportPageView* m_view = nullptr;
};

// The preview as a window of its own.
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

// Prints a prepared document through the print dialog; returns false when cancelled.
bool printWithDialog(const ReportDocument& document, QWidget* parent = nullptr);

} // namespace brindova::report
