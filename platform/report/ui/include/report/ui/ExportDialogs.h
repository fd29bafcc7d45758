#pragma once

#include "report/ReportExport.h"
#include "report/ReportTemplate.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace brindova::report {

// The options of an export: which pages, and what the format itself asks. With a choice of
// format (for mail) the format is chosen here too.
class ExportOptionsDialog : public QDialog {
    Q_OBJECT
public:
    ExportOptionsDialog(ExportFormat format, const ExportOptions& options, int pageCount,
                        int currentPage, bool chooseFormat, QWidget* parent = nullptr);
    ExportFormat format() const;
    ExportOptions options() const;

private:
    void showFormat();

    ExportOptions m_base;
    int m_currentPage;
    QComboBox* m_format = nullptr;
    QRadioButton* m_all;
    QRadioButton* m_current;
    QRadioButton* m_range;
    QSpinBox* m_from;
    QSpinBox* m_to;
    QStackedWidget* m_pages;
    QWidget* m_none;
    QWidget* m_html;
    QRadioButton* m_htmlOne;
    QRadioButton* m_htmlPerPage;
    QWidget* m_table;
    QCheckBox* m_continuous;
    QWidget* m_csv;
    QComboBox* m_separator;
    QComboBox* m_encoding;
    QCheckBox* m_csvContinuous;
    QWidget* m_dbf;
    QWidget* m_image;
    QComboBox* m_dpi;
    QSpinBox* m_quality;
    QCheckBox* m_multiPage;
    ExportFormat m_shown;
};

// Paper size, orientation and margins for the preview's page setup.
class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageSetupDialog(const PageSetup& setup, QWidget* parent = nullptr);
    PageSetup setup() const;

private:
    QComboBox* m_paper;
    QDoubleSpinBox* m_width;
    QDoubleSpinBox* m_height;
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
    QDoubleSpinBox* m_left;
    QDoubleSpinBox* m_top;
    QDoubleSpinBox* m_right;
    QDoubleSpinBox* m_bottom;
};

// Sizes a window to `preferred` when it fits the available area of its screen (centred there),
// and maximises it on a smaller screen.
void fitToScreen(QWidget* window, const QSize& preferred);

} // namespace brindova::report
