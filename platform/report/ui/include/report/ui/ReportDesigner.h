#pragma once

#include "report/ReportTemplate.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <functional>
#include <map>

class QLabel;
class QPlainTextEdit;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;
class QSplitter;
class QStatusBar;
class QTabWidget;

namespace brindova::report {

class ReportEngine;
class ReportPreview;
struct PropertyRow;

// The report designer: a tree of the template's pages, bands, objects, datasets and parameters,
// a property editor, pick lists of variables, fields and functions, an SQL check, the XML as
// text and a live preview. It edits the engine's template; opening and saving go through the
// program's handlers.
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    // Loads the program's template into the engine; returns success.
    using LoadHandler = std::function<bool(ReportEngine& engine)>;
    // Stores the template text; returns success.
    using SaveHandler = std::function<bool(const QString& xml)>;

    explicit ReportDesigner(ReportEngine& engine, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    void setLoadHandler(LoadHandler handler) { m_load = std::move(handler); }
    void setSaveHandler(SaveHandler handler) { m_save = std::move(handler); }
    bool isModified() const { return m_modified; }

    // Re-reads the engine's template into the windows (after the program loaded one).
    void reload();

    // Parts exposed for tests.
    QTreeWidget* structureTree() const { return m_tree; }
    QTableWidget* propertyTable() const { return m_props; }
    QPlainTextEdit* textEditor() const { return m_text; }
    QPlainTextEdit* xmlEditor() const { return m_xml; }
    QTreeWidget* pickList() const { return m_pick; }
    ReportPreview* preview() const { return m_preview; }
    QLabel* previewMessage() const { return m_previewMessage; }
    QStatusBar* statusBar() const { return m_status; }

public slots:
    bool openReport();
    bool saveReport();
    bool applyXml();
    void refreshPreview();
    void checkSql();
    void addBand(BandType type);
    void addObject(ReportObject::Type type);
    void addDataset();
    void addParameter();
    void addDialog();
    // Adds a control to the form chosen in the tree (or the form of the chosen control).
    void addControl(DialogControl::Type type);
    void deleteSelected();

protected:
    void done(int result) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { Report, Parameter, Dataset, Page, Band, Object, Dialog, Control };
    struct Node {
        Kind kind = Kind::Report;
        int index = -1;  // parameter, dataset, page, form
        QList<int> band; // path from the page's band list down its children
        int object = -1; // object of a band, control of a form
        bool operator==(const Node&) const = default;
    };

    ReportTemplate& tmpl();
    ReportBand* bandAt(const Node& node);
    ReportObject* objectAt(const Node& node);
    Node currentNode() const;
    void rebuildTree(const Node& select);
    // Maps a new tree item to its node; it becomes `selected` when the node is `select`.
    QTreeWidgetItem* track(QTreeWidgetItem* item, const Node& node, const Node& select,
                           QTreeWidgetItem*& selected);
    void addBandItems(QTreeWidgetItem* parent, const ReportBand& band, const Node& node,
                      const Node& select, QTreeWidgetItem*& selected);
    void showProperties();
    std::vector<PropertyRow> propertiesOf(const Node& node);
    void rebuildPickList();
    void insertIntoText(const QString& snippet);
    void changed(bool structure);
    // The template changed: marked unsaved, and the XML on screen follows it unless the user is
    // editing that text.
    void touched();
    void showXml();
    // The property names take what the values leave; a long name is cut, its tool tip whole.
    void fitPropertyColumns();
    // The columns of a dataset: those "Проверить SQL" found, else read now. Empty with the
    // reason in `error` when the query fails.
    QStringList datasetFields(const QString& name, QString* error);
    QSet<QString> usedNames();
    QString uniqueName(const QString& base);

    ReportEngine& m_engine;
    LoadHandler m_load;
    SaveHandler m_save;
    bool m_modified = false;
    // Changes of the template, and the change the XML text on screen was made from.
    quint64 m_generation = 0;
    quint64 m_xmlGeneration = 0;
    bool m_updating = false;
    QTreeWidget* m_tree;
    std::map<QTreeWidgetItem*, Node> m_nodes;
    QTableWidget* m_props;
    std::vector<PropertyRow> m_current; // the rows of the property table
    QLabel* m_textLabel;
    QPlainTextEdit* m_text;
    std::function<void(const QString&)> m_textSetter;
    QTabWidget* m_tabs;
    QSplitter* m_main;
    QPlainTextEdit* m_xml;
    QTreeWidget* m_pick;
    ReportPreview* m_preview;
    QLabel* m_previewMessage;
    QStatusBar* m_status;
    QTimer* m_previewTimer;
    QAction* m_checkSql;
    QAction* m_loadImage;
    QHash<QString, QStringList> m_fields; // columns of checked datasets
};

} // namespace brindova::report
