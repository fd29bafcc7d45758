/*
 * Runs the report designer window: a structure tree, a property table with a text box, an XML view
 * and a live preview, all working on the one template held by the engine. The tree maps its items
 * to nodes, which are paths of indexes into the template; a selection leads from node to property
 * rows, and an edit goes through a row's setter straight into the template. After an edit the code
 * marks the template as touched, rebuilds what shows it and starts a timer for the preview. Tree
 * and rows must be rebuilt whenever the template's lists change, since indexes and pointers into
 * them go stale. A generation counter tells whether the XML being edited is still based on the
 * current template.
 */
#include "report/ui/ReportDesigner.h"

#include "DesignerProperties.h"
#include "report/Expression.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ReportText.h"
#include "report/TemplateValidator.h"
#include "report/ui/ExportDialogs.h"
#include "report/ui/ReportPreview.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brindova::report {

namespace {

// An object in the structure tree: its kind, name and the start of its text.
QString objectItemText(const ReportObject& o) {
    QString caption = objectCaption(o.type);
    if (!o.name.isEmpty())
        caption += QStringLiteral(": ") + o.name;
    // The text is cut first and its line breaks and runs of spaces are folded afterwards, so the
    // caption stays on one line and has at most 40 characters of it.
    if (o.type == ReportObject::Type::Text && !o.text.isEmpty())
        caption += QStringLiteral(" «") + o.text.left(40).simplified() + QStringLiteral("»");
    return caption;
}

// A dataset's field in an expression: Data.FIELD, or <Data."FIELD"> when the name needs quotes.
QString fieldReference(const QString& dataset, const QString& field) {
    // The square brackets that mark an expression inside a text are not part of the result: the
    // pick list adds them, while the row expression of a cross table or chart takes it bare.
    return isPlainName(field) ? QStringLiteral("%1.%2").arg(dataset, field)
                              : QStringLiteral("<%1.\"%2\">").arg(dataset, field);
}

} // namespace

// Builds the panes from left to right and ends with reload(), which fills them. The handlers
// connected here can run as soon as their widgets change, so they check m_updating or the state
// they need before they touch the template.
ReportDesigner::ReportDesigner(ReportEngine& engine, QWidget* parent)
    : QDialog(parent), m_engine(engine) {
    setWindowTitle(text("Дизайнер отчета"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    auto* toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* openAction = toolBar->addAction(text("Открыть"), this, &ReportDesigner::openReport);
    openAction->setShortcut(QKeySequence::Open);
    QAction* saveAction = toolBar->addAction(text("Сохранить"), this, &ReportDesigner::saveReport);
    saveAction->setShortcut(QKeySequence::Save);
    toolBar->addSeparator();
    auto* bandMenu = new QMenu(this);
    // Each lambda takes its own copy of the type, as the loop variable is gone by the time the
    // menu is used. The same holds for the object and control loops below.
    for (BandType t : {BandType::ReportTitle, BandType::PageHeader, BandType::ColumnHeader,
                       BandType::MasterData, BandType::DetailData, BandType::GroupHeader,
                       BandType::GroupFooter, BandType::Summary, BandType::PageFooter})
        bandMenu->addAction(bandCaption(t), this, [this, t] { addBand(t); });
    auto* bandButton = new QToolButton(this);
    bandButton->setText(text("Бэнд"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    toolBar->addWidget(bandButton);
    for (ReportObject::Type t : {ReportObject::Type::Text, ReportObject::Type::Line,
                                 ReportObject::Type::Rect, ReportObject::Type::Image})
        toolBar->addAction(objectCaption(t), this, [this, t] { addObject(t); });
    auto* objectMenu = new QMenu(this);
    for (ReportObject::Type t :
         {ReportObject::Type::RichText, ReportObject::Type::Barcode, ReportObject::Type::CheckBox,
          ReportObject::Type::CrossTab, ReportObject::Type::Chart})
        objectMenu->addAction(objectCaption(t), this, [this, t] { addObject(t); });
    auto* objectButton = new QToolButton(this);
    objectButton->setText(text("Другие объекты"));
    objectButton->setMenu(objectMenu);
    objectButton->setPopupMode(QToolButton::InstantPopup);
    toolBar->addWidget(objectButton);
    auto* formMenu = new QMenu(this);
    formMenu->addAction(text("Новая форма"), this, &ReportDesigner::addDialog);
    formMenu->addSeparator();
    for (DialogControl::Type t :
         {DialogControl::Type::Label, DialogControl::Type::Edit, DialogControl::Type::Combo,
          DialogControl::Type::Date, DialogControl::Type::Check})
        formMenu->addAction(controlCaption(t), this, [this, t] { addControl(t); });
    auto* formButton = new QToolButton(this);
    formButton->setText(text("Форма ввода"));
    formButton->setToolTip(text("Окно, которое спрашивает значения до построения отчета"));
    formButton->setMenu(formMenu);
    formButton->setPopupMode(QToolButton::InstantPopup);
    toolBar->addWidget(formButton);
    toolBar->addAction(text("Набор данных"), this, &ReportDesigner::addDataset);
    toolBar->addAction(text("Параметр"), this, &ReportDesigner::addParameter);
    toolBar->addAction(text("Удалить"), this, &ReportDesigner::deleteSelected);
    toolBar->addSeparator();
    // This action and the next are kept in members because showProperties enables them by
    // selection: SQL checking for a dataset, loading for an image object.
    m_checkSql = toolBar->addAction(text("Проверить SQL"), this, &ReportDesigner::checkSql);
    m_loadImage = toolBar->addAction(text("Загрузить рисунок…"), this, [this] {
        ReportObject* o = objectAt(currentNode());
        if (!o || o->type != ReportObject::Type::Image)
            return;
        const QString file = QFileDialog::getOpenFileName(
            this, text("Рисунок"), QDir::homePath(), text("Рисунки (*.png *.jpg *.jpeg *.bmp)"));
        if (file.isEmpty())
            return;
        QFile f(file);
        // The picture is decoded only to see that it can be read. Peeking, at up to 64 << 20 =
        // 67108864 bytes, leaves the file position at the start, so readAll below still gets the
        // whole file. The template stores the file's bytes, not the decoded image.
        if (!f.open(QIODevice::ReadOnly) || QImage::fromData(f.peek(64 << 20)).isNull()) {
            QMessageBox::warning(this, text("Рисунок"), text("Не удалось прочитать рисунок"));
            return;
        }
        o->imageData = f.readAll();
        changed(false);
    });

    // Left: structure and pick lists.
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderLabel(text("Структура отчета"));
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { showProperties(); });
    m_pick = new QTreeWidget(this);
    m_pick->setHeaderLabel(text("Переменные, поля, функции"));
    m_pick->setToolTip(text("Двойной щелчок вставляет в текст"));
    // Headings and hints in the pick list carry no insert text, so a double click on them does
    // nothing.
    connect(m_pick, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString insert = item->data(0, Qt::UserRole).toString();
        if (!insert.isEmpty())
            insertIntoText(insert);
    });
    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(m_tree);
    left->addWidget(m_pick);

    // Middle: properties with the long text, and the XML.
    m_props = new QTableWidget(0, 2, this);
    m_props->setHorizontalHeaderLabels({text("Свойство"), text("Значение")});
    m_props->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_props->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_props->setWordWrap(false);
    m_props->setTextElideMode(Qt::ElideRight);
    m_props->verticalHeader()->hide();
    // The filter lets eventFilter refit the columns whenever the table changes its size.
    m_props->installEventFilter(this);
    // Takes an edit of the value column back to the template. Filling the table also sends this
    // signal, which m_updating holds off. When the template refuses the value, the user gets the
    // reason and showProperties puts the stored value back into the cell.
    connect(m_props, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_updating || item->column() != 1)
            return;
        const size_t row = size_t(item->row());
        if (row >= m_current.size() || !m_current[row].set)
            return;
        try {
            setFromText(m_current[row], item->text());
            // A new name shows in the structure tree and the pick lists.
            changed(m_current[row].name == QLatin1String("name"));
        } catch (const ReportError& e) {
            QMessageBox::warning(this, text("Свойство"), e.message());
            showProperties();
        }
    });
    m_textLabel = new QLabel(this);
    m_text = new QPlainTextEdit(this);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Runs on each keystroke, so a refusal is shown in the line above the preview rather than in a
    // message box. The typed text stays in the box for the user to go on with, while the template
    // keeps its last accepted value.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_updating || !m_textSetter)
            return;
        try {
            m_textSetter(m_text->toPlainText());
        } catch (const ReportError& e) {
            m_previewMessage->setText(e.message());
            m_previewMessage->show();
            return;
        }
        changed(false);
    });
    auto* propsPage = new QSplitter(Qt::Vertical, this);
    propsPage->addWidget(m_props);
    auto* textBox = new QWidget(this);
    auto* textLayout = new QVBoxLayout(textBox);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->addWidget(m_textLabel);
    textLayout->addWidget(m_text);
    propsPage->addWidget(textBox);

    auto* xmlPage = new QWidget(this);
    m_xml = new QPlainTextEdit(xmlPage);
    m_xml->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    m_xml->setFont(mono);
    auto* applyButton = new QPushButton(text("Применить XML"), xmlPage);
    connect(applyButton, &QPushButton::clicked, this, &ReportDesigner::applyXml);
    auto* xmlLayout = new QVBoxLayout(xmlPage);
    xmlLayout->addWidget(m_xml);
    xmlLayout->addWidget(applyButton, 0, Qt::AlignRight);

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(propsPage, text("Свойства"));
    m_tabs->addTab(xmlPage, text("XML"));
    // Opening the XML tab writes the text anew from the template; leaving it applies an edited
    // text. The first branch would therefore overwrite any edit that had been left unapplied.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            showXml();
        } else if (m_xml->document()->isModified() && !applyXml()) {
            // Edited XML that does not read stays in front, so no change is lost unseen.
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(1);
        }
    });

    // Right: live preview.
    auto* previewBox = new QWidget(this);
    m_previewMessage = new QLabel(previewBox);
    m_previewMessage->setWordWrap(true);
    m_previewMessage->setStyleSheet(QStringLiteral("color: #b00000"));
    m_preview = new ReportPreview(previewBox);
    m_preview->setCompact(true);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(m_previewMessage);
    previewLayout->addWidget(m_preview, 1);

    auto* main = new QSplitter(Qt::Horizontal, this);
    main->addWidget(left);
    main->addWidget(m_tabs);
    main->addWidget(previewBox);
    main->setStretchFactor(0, 0);
    main->setStretchFactor(1, 0);
    main->setStretchFactor(2, 1);
    m_main = main;
    // Long names scroll sideways instead of being cut off.
    for (QTreeWidget* t : {m_tree, m_pick}) {
        t->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        t->header()->setStretchLastSection(false);
    }

    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(main, 1);
    layout->addWidget(m_status);

    m_previewTimer = new QTimer(this);
    // Each change restarts the 400 ms, so a quick run of keystrokes leads to one preview after the
    // last of them and not to one per letter.
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(400);
    connect(m_previewTimer, &QTimer::timeout, this, &ReportDesigner::refreshPreview);

    fitToScreen(this, QSize(1620, 900));
    // The panes share the width the window got: the live preview takes the most.
    const int w = std::max(width(), 900);
    // Sizes follow the width fitToScreen has just set: 1620 gives 356, 534 and 729. The lower
    // bound of 900 keeps the shares usable in a narrow window. Later growth goes to the preview,
    // the only pane with a stretch factor.
    m_main->setSizes({w * 22 / 100, w * 33 / 100, w * 45 / 100});
    reload();
}

ReportDesigner::~ReportDesigner() = default;

// Gives the engine's own template and not a copy, so a change made through it is what the next
// preview and the next save work with.
ReportTemplate& ReportDesigner::tmpl() {
    return m_engine.reportTemplate();
}

// Starts over with the engine's current template, both at construction and after opening another
// report. Known dataset columns are dropped, as they belong to the former template. The changed
// marks are cleared at the end, and the preview is made at once without waiting for the timer.
void ReportDesigner::reload() {
    m_fields.clear();
    rebuildTree(Node{});
    rebuildPickList();
    // The new number makes any XML text shown earlier count as older than the template.
    ++m_generation;
    if (m_tabs->currentIndex() == 1)
        showXml();
    m_modified = false;
    setWindowModified(false);
    refreshPreview();
}

// ---------------------------------------------------------------- nodes

ReportBand* ReportDesigner::bandAt(const Node& node) {
    // Follows the path of child indexes down from the page: index 0 with path {1, 2} is the third
    // child of the second band on the first page. An object's node holds the path of its band, so
    // it leads to that band. An empty path or an index out of range gives null. The pointer holds
    // only until a list on the way changes.
    if (node.index < 0 || node.index >= int(tmpl().pages.size()) || node.band.isEmpty())
        return nullptr;
    std::vector<ReportBand>* list = &tmpl().pages[size_t(node.index)].bands;
    ReportBand* band = nullptr;
    for (int i : node.band) {
        if (i < 0 || i >= int(list->size()))
            return nullptr;
        band = &(*list)[size_t(i)];
        list = &band->children;
    }
    return band;
}

// Gives null for a node of another kind, so callers can pass the current node without looking at
// its kind first.
ReportObject* ReportDesigner::objectAt(const Node& node) {
    if (node.kind != Kind::Object)
        return nullptr;
    ReportBand* band = bandAt(node);
    if (!band || node.object < 0 || node.object >= int(band->objects.size()))
        return nullptr;
    return &band->objects[size_t(node.object)];
}

// Returns a copy, which rebuildTree needs: it clears the map while still using the node it was
// asked to select. Group headings such as the list of parameters are not in the map, so they count
// as the root.
ReportDesigner::Node ReportDesigner::currentNode() const {
    const auto it = m_nodes.find(m_tree->currentItem());
    return it == m_nodes.end() ? Node{} : it->second;
}

// Rebuilds the tree from the template and selects the item whose node equals `select`, or the root
// when there is none. Callers pass the node as it will be after their change, since earlier
// indexes may no longer fit.
void ReportDesigner::rebuildTree(const Node& select) {
    // Clearing the tree changes the current item. The flag keeps that signal from asking for
    // properties while the map and the items are only half built.
    m_updating = true;
    m_tree->clear();
    m_nodes.clear();
    QTreeWidgetItem* selected = nullptr;
    auto* root = track(new QTreeWidgetItem(m_tree, {text("Отчет")}), Node{}, select, selected);
    auto* params = new QTreeWidgetItem(root, {text("Параметры")});
    for (size_t i = 0; i < tmpl().parameters.size(); ++i)
        track(new QTreeWidgetItem(params, {tmpl().parameters[i].name}),
              Node{Kind::Parameter, int(i), {}, -1}, select, selected);
    auto* datasets = new QTreeWidgetItem(root, {text("Наборы данных")});
    for (size_t i = 0; i < tmpl().datasets.size(); ++i)
        track(new QTreeWidgetItem(datasets, {tmpl().datasets[i].name}),
              Node{Kind::Dataset, int(i), {}, -1}, select, selected);
    for (size_t p = 0; p < tmpl().pages.size(); ++p) {
        const ReportPage& page = tmpl().pages[p];
        auto* item =
            track(new QTreeWidgetItem(
                      root, {text("Страница %1")
                                 .arg(page.name.isEmpty() ? QString::number(p + 1) : page.name)}),
                  Node{Kind::Page, int(p), {}, -1}, select, selected);
        for (size_t b = 0; b < page.bands.size(); ++b)
            addBandItems(item, page.bands[b], Node{Kind::Band, int(p), {int(b)}, -1}, select,
                         selected);
    }
    if (!tmpl().dialogs.empty()) {
        auto* forms = new QTreeWidgetItem(root, {text("Формы ввода")});
        for (size_t d = 0; d < tmpl().dialogs.size(); ++d) {
            const ReportDialog& dialog = tmpl().dialogs[d];
            auto* item = track(new QTreeWidgetItem(forms, {text("Форма %1")
                                                               .arg(dialog.caption.isEmpty()
                                                                        ? QString::number(d + 1)
                                                                        : dialog.caption)}),
                               Node{Kind::Dialog, int(d), {}, -1}, select, selected);
            for (size_t c = 0; c < dialog.controls.size(); ++c) {
                const DialogControl& control = dialog.controls[c];
                QString caption = controlCaption(control.type);
                if (!control.name.isEmpty())
                    caption += QStringLiteral(": ") + control.name;
                else if (!control.caption.isEmpty())
                    caption +=
                        QStringLiteral(" «") + control.caption.left(40) + QStringLiteral("»");
                track(new QTreeWidgetItem(item, {caption}), Node{Kind::Control, int(d), {}, int(c)},
                      select, selected);
            }
        }
    }
    m_tree->expandAll();
    m_updating = false;
    m_tree->setCurrentItem(selected ? selected : root);
    // Called directly as well, because Qt sends no signal if the item was already current, and the
    // property rows must still be made anew for the changed template.
    showProperties();
}

// Records which part of the template an item stands for and, in passing, notes the item to select.
// An item added without it cannot be told from the root by currentNode.
QTreeWidgetItem* ReportDesigner::track(QTreeWidgetItem* item, const Node& node, const Node& select,
                                       QTreeWidgetItem*& selected) {
    m_nodes[item] = node;
    if (node == select)
        selected = item;
    return item;
}

// Adds the band, then its objects, then its child bands by calling itself. Each child's path is
// the parent's plus its own index: the first child of the band at {1} gets {1, 0}.
void ReportDesigner::addBandItems(QTreeWidgetItem* parent, const ReportBand& band, const Node& node,
                                  const Node& select, QTreeWidgetItem*& selected) {
    QString caption = bandCaption(band.type);
    if (!band.name.isEmpty())
        caption += QStringLiteral(": ") + band.name;
    if (!band.dataset.isEmpty())
        caption += QStringLiteral(" (") + band.dataset + QLatin1Char(')');
    auto* item = track(new QTreeWidgetItem(parent, {caption}), node, select, selected);
    for (size_t o = 0; o < band.objects.size(); ++o)
        track(new QTreeWidgetItem(item, {objectItemText(band.objects[o])}),
              Node{Kind::Object, node.index, node.band, int(o)}, select, selected);
    for (size_t c = 0; c < band.children.size(); ++c) {
        Node n{Kind::Band, node.index, node.band, -1};
        n.band.append(int(c));
        addBandItems(item, band.children[c], n, select, selected);
    }
}

// ---------------------------------------------------------------- properties

std::vector<PropertyRow> ReportDesigner::propertiesOf(const Node& node) {
    switch (node.kind) {
    case Kind::Report:
        return reportProperties(tmpl());
    case Kind::Parameter:
        return parameterProperties(tmpl().parameters[size_t(node.index)]);
    case Kind::Dataset:
        return datasetProperties(tmpl(), tmpl().datasets[size_t(node.index)]);
    case Kind::Page:
        return pageProperties(tmpl().pages[size_t(node.index)]);
    case Kind::Band:
        if (ReportBand* b = bandAt(node))
            return bandProperties(tmpl(), *b);
        break;
    case Kind::Object:
        if (ReportObject* o = objectAt(node))
            return objectProperties(tmpl(), *o);
        break;
    case Kind::Dialog:
        return dialogProperties(tmpl().dialogs[size_t(node.index)]);
    case Kind::Control: {
        ReportDialog& d = tmpl().dialogs[size_t(node.index)];
        return controlProperties(d, d.controls[size_t(node.object)]);
    }
    }
    return {};
}

// Fills the table and the text box for the selected node and replaces the rows kept in m_current,
// whose index is the table row that the edit handler looks up. A part without a long text leaves
// m_textSetter empty, which disables the box and makes insertIntoText refuse.
void ReportDesigner::showProperties() {
    if (m_updating)
        return;
    const Node node = currentNode();
    // The long text (SQL, a text's content) goes to the box under the table, the rest to rows.
    m_current.clear();
    m_textSetter = nullptr;
    m_textLabel->clear();
    QString longText;
    for (PropertyRow& row : propertiesOf(node)) {
        if (row.kind != PropertyRow::Kind::LongText) {
            m_current.push_back(std::move(row));
            continue;
        }
        m_textLabel->setText(row.caption);
        longText = displayText(row);
        // The setter is copied out because the list of rows being walked through ends with the
        // loop.
        m_textSetter = [set = row.set](const QString& v) { set(v); };
    }
    // Filling the widgets sends the same signals as typing does; the flag keeps the values from
    // being written back and the template from being marked as changed.
    m_updating = true;
    m_text->setPlainText(longText);
    m_text->setEnabled(bool(m_textSetter));
    m_props->setRowCount(int(m_current.size()));
    for (size_t i = 0; i < m_current.size(); ++i) {
        auto* caption = new QTableWidgetItem(m_current[i].caption);
        caption->setFlags(Qt::ItemIsEnabled);
        caption->setToolTip(m_current[i].caption);
        auto* value = new QTableWidgetItem(displayText(m_current[i]));
        // A row without a setter is shown but cannot be edited.
        if (!m_current[i].set)
            value->setFlags(Qt::ItemIsEnabled);
        m_props->setItem(int(i), 0, caption);
        m_props->setItem(int(i), 1, value);
    }
    m_updating = false;
    fitPropertyColumns();
    m_checkSql->setEnabled(node.kind == Kind::Dataset);
    const ReportObject* o = objectAt(node);
    m_loadImage->setEnabled(o && o->type == ReportObject::Type::Image);
}

// ---------------------------------------------------------------- pick lists

void ReportDesigner::rebuildPickList() {
    // Rebuilds the list of things that can be inserted into a text. Each usable item keeps its
    // insert text, in square brackets, as user data on column 0, apart from the caption it shows.
    m_pick->clear();
    auto* vars = new QTreeWidgetItem(m_pick, {text("Переменные")});
    // A category entry opens a heading, and the entries after it go under that heading until the
    // next one. Entries before the first category stay directly under the variables.
    QTreeWidgetItem* category = vars;
    for (const ReportVariables::Entry& e : m_engine.variables().entries()) {
        if (e.isCategory()) {
            category = new QTreeWidgetItem(vars, {e.name.trimmed()});
            continue;
        }
        auto* item = new QTreeWidgetItem(category, {e.name});
        item->setData(0, Qt::UserRole, QLatin1Char('[') + e.name + QLatin1Char(']'));
    }
    if (!tmpl().parameters.empty()) {
        auto* params = new QTreeWidgetItem(vars, {text("Параметры отчета")});
        for (const ReportParameter& p : tmpl().parameters) {
            auto* item = new QTreeWidgetItem(params, {p.name});
            item->setData(0, Qt::UserRole, QLatin1Char('[') + p.name + QLatin1Char(']'));
        }
    }
    if (!tmpl().dialogs.empty()) {
        auto* forms = new QTreeWidgetItem(vars, {text("Поля форм ввода")});
        for (const ReportDialog& d : tmpl().dialogs)
            for (const DialogControl& c : d.controls) {
                if (!hasValue(c))
                    continue;
                auto* item = new QTreeWidgetItem(forms, {c.name});
                item->setData(0, Qt::UserRole, QLatin1Char('[') + c.name + QLatin1Char(']'));
            }
    }
    for (const QString& system : Expression::systemValues()) {
        auto* item = new QTreeWidgetItem(vars, {system});
        item->setData(0, Qt::UserRole, QLatin1Char('[') + system + QLatin1Char(']'));
    }

    auto* fields = new QTreeWidgetItem(m_pick, {text("Поля")});
    for (const ReportDataset& d : tmpl().datasets) {
        auto* ds = new QTreeWidgetItem(fields, {d.name});
        // Columns are known only after the dataset's query has run. They are kept under the
        // upper-case name, so a lookup works whatever case the name is written in. With none
        // known, a hint is shown in their place.
        const QStringList columns = m_fields.value(d.name.toUpper());
        if (columns.isEmpty())
            new QTreeWidgetItem(ds, {text("(нажмите «Проверить SQL»)")});
        for (const QString& c : columns) {
            auto* item = new QTreeWidgetItem(ds, {c});
            item->setData(0, Qt::UserRole,
                          QLatin1Char('[') + fieldReference(d.name, c) + QLatin1Char(']'));
        }
    }

    auto* functions = new QTreeWidgetItem(m_pick, {text("Функции")});
    QHash<QString, QTreeWidgetItem*> categories;
    for (const ReportFunction& f : m_engine.functions()) {
        // The reference points into the map, so the heading made for a new category is stored
        // there and found again by the next function of that category.
        QTreeWidgetItem*& cat = categories[f.category];
        if (!cat)
            cat = new QTreeWidgetItem(functions, {f.category});
        // The description holds a sample call and an explanation, split at the first slash. From
        // "F(x)/some text" the item shows F(x) and the tooltip ends with "some text". With no call
        // given, the function's name is shown.
        const QString call = f.description.section(QLatin1Char('/'), 0, 0);
        auto* item = new QTreeWidgetItem(cat, {call.isEmpty() ? f.name : call});
        item->setToolTip(0, f.declaration + QLatin1Char('\n') +
                                f.description.section(QLatin1Char('/'), 1));
        // A function without arguments is inserted as its name with empty parentheses, whatever
        // the description says; others are inserted as the sample call for the user to fill in.
        item->setData(0, Qt::UserRole,
                      QLatin1Char('[') + (f.maxArgs == 0 ? f.name + QStringLiteral("()") : call) +
                          QLatin1Char(']'));
    }
    auto* builtins = new QTreeWidgetItem(functions, {text("Встроенные")});
    for (const QString& b : Expression::builtinFunctions()) {
        auto* item = new QTreeWidgetItem(builtins, {b});
        item->setData(0, Qt::UserRole, QLatin1Char('[') + b + QLatin1Char(']'));
    }
    vars->setExpanded(true);
    fields->setExpanded(true);
    functions->setExpanded(true);
}

void ReportDesigner::insertIntoText(const QString& snippet) {
    if (!m_textSetter || !m_text->isEnabled()) {
        QMessageBox::information(this, text("Вставка"), text("Выберите текстовый объект"));
        return;
    }
    // Replaces the selection or inserts at the cursor. The change sends textChanged, so the
    // snippet reaches the template by the same way as typed text.
    m_text->insertPlainText(snippet);
    m_text->setFocus();
}

// ---------------------------------------------------------------- editing

void ReportDesigner::touched() {
    m_modified = true;
    ++m_generation;
    setWindowModified(true);
    m_status->clearMessage();
    if (m_tabs->currentIndex() == 1 && !m_xml->document()->isModified())
        showXml();
}

// Writes the template out as XML and notes its generation. From here on the text counts as
// unedited and up to date, which is what applyXml and touched compare against.
void ReportDesigner::showXml() {
    const QSignalBlocker block(m_xml);
    m_xml->setPlainText(m_engine.saveTemplate());
    m_xml->document()->setModified(false);
    m_xmlGeneration = m_generation;
}

// With a table 400 wide the names get what they need up to 180, and at least 40 however little
// they need; the value column stretches over the rest.
void ReportDesigner::fitPropertyColumns() {
    // The values keep at least the larger part of the table's width.
    const int room = m_props->viewport()->width();
    m_props->resizeColumnToContents(0);
    const int names = std::min(m_props->columnWidth(0), room * 45 / 100);
    m_props->horizontalHeader()->resizeSection(0, std::max(names, 40));
}

// Only reacts to the resize and passes the event on, so the table still handles it itself.
bool ReportDesigner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_props && event->type() == QEvent::Resize)
        fitPropertyColumns();
    return QDialog::eventFilter(watched, event);
}

void ReportDesigner::changeEvent(QEvent* event) {
    // Whatever title the program gives, it shows a mark while changes are not saved.
    if (event->type() == QEvent::WindowTitleChange && !windowTitle().contains(QLatin1String("[*]")))
        setWindowTitle(windowTitle() + QStringLiteral(" [*]"));
    QDialog::changeEvent(event);
}

// The usual end of an edit to the selected part. With `structure` the tree and pick list are
// rebuilt on the same node, as after a rename; without it only an object's caption is refreshed.
// Code that adds or deletes parts rebuilds the tree itself, because another node has to be
// selected then.
void ReportDesigner::changed(bool structure) {
    touched();
    if (structure) {
        rebuildTree(currentNode());
        rebuildPickList();
    } else if (QTreeWidgetItem* item = m_tree->currentItem()) {
        // Keep the caption of a text object in step with its text.
        const Node n = currentNode();
        if (const ReportObject* o = objectAt(n))
            item->setText(0, objectItemText(*o));
    }
    m_previewTimer->start();
}

// Collects the names of bands at any depth, objects, datasets, parameters, forms and controls into
// one set, so a generated name is new across all these kinds and not just within its own.
QSet<QString> ReportDesigner::usedNames() {
    QSet<QString> names;
    // Held in a std::function because a plain lambda has no name by which to call itself for child
    // bands.
    std::function<void(const ReportBand&)> walk = [&](const ReportBand& b) {
        names.insert(b.name);
        for (const auto& o : b.objects)
            names.insert(o.name);
        for (const auto& c : b.children)
            walk(c);
    };
    for (const auto& p : tmpl().pages)
        for (const auto& b : p.bands)
            walk(b);
    for (const auto& d : tmpl().datasets)
        names.insert(d.name);
    for (const auto& p : tmpl().parameters)
        names.insert(p.name);
    for (const auto& d : tmpl().dialogs) {
        names.insert(d.name);
        for (const auto& c : d.controls)
            names.insert(c.name);
    }
    return names;
}

// Takes the lowest free number, counting from 1: with Band1 and Band3 in use, the next band is
// Band2. A name freed by a deletion can therefore come back.
QString ReportDesigner::uniqueName(const QString& base) {
    const QSet<QString> names = usedNames();
    for (int i = 1;; ++i)
        if (!names.contains(base + QString::number(i)))
            return base + QString::number(i);
}

// Adds a band and selects it. Group headers, group footers and detail bands become children of the
// selected data band; the other types go to the end of a page's list.
void ReportDesigner::addBand(BandType type) {
    Node node = currentNode();
    // An object's node already holds its band's path, so changing the kind is enough to make the
    // selected object stand for its band.
    if (node.kind == Kind::Object)
        node.kind = Kind::Band;
    const int page = node.index >= 0 && node.kind != Kind::Parameter && node.kind != Kind::Dataset
                         ? node.index
                         : 0;
    // Makes sure that there is a page to put the band on, taken from a fresh template.
    if (tmpl().pages.empty())
        tmpl().pages.push_back(newTemplate().pages.front());
    ReportBand band;
    band.type = type;
    band.height = 20;
    band.name = uniqueName(QStringLiteral("Band"));
    // A data band needs a dataset to run over. It starts with the first one, and the user can
    // choose another in the properties.
    if (isDataBand(type)) {
        if (tmpl().datasets.empty()) {
            QMessageBox::information(this, text("Бэнд"), text("Сначала добавьте набор данных"));
            return;
        }
        band.dataset = tmpl().datasets.front().name;
    }
    if (type == BandType::GroupHeader)
        band.condition = QStringLiteral("1");
    const bool nested = type == BandType::GroupHeader || type == BandType::GroupFooter ||
                        type == BandType::DetailData;
    Node select{Kind::Band, page, {}, -1};
    if (nested) {
        ReportBand* parent = node.kind == Kind::Band ? bandAt(node) : nullptr;
        if (!parent || !isDataBand(parent->type)) {
            QMessageBox::information(this, text("Бэнд"),
                                     text("Выберите бэнд данных, в который он будет вложен"));
            return;
        }
        // The length of the path is the depth of the parent, so a parent already at the limit
        // cannot take a child one level further down.
        if (node.band.size() >= kMaxBandNesting) {
            QMessageBox::information(
                this, text("Бэнд"),
                text("Бэнды нельзя вложить глубже %1 уровней").arg(kMaxBandNesting));
            return;
        }
        parent->children.push_back(std::move(band));
        select.band = node.band;
        // The position is read after the band has been added, so the last index is the new band's.
        select.band.append(int(parent->children.size()) - 1);
    } else {
        tmpl().pages[size_t(page)].bands.push_back(std::move(band));
        select.band = {int(tmpl().pages[size_t(page)].bands.size()) - 1};
    }
    touched();
    rebuildTree(select);
    m_previewTimer->start();
}

// Prepares the object completely and adds it to the band only at the end, so a return on the way
// leaves the band as it was. With an object selected, the new one goes into the same band.
void ReportDesigner::addObject(ReportObject::Type type) {
    Node node = currentNode();
    ReportBand* band =
        (node.kind == Kind::Band || node.kind == Kind::Object) ? bandAt(node) : nullptr;
    if (!band) {
        QMessageBox::information(this, objectCaption(type), text("Выберите бэнд для объекта"));
        return;
    }
    ReportObject o;
    o.type = type;
    static const QHash<int, QString> bases = {
        {int(ReportObject::Type::Text), QStringLiteral("Memo")},
        {int(ReportObject::Type::Line), QStringLiteral("Line")},
        {int(ReportObject::Type::Rect), QStringLiteral("Rect")},
        {int(ReportObject::Type::Image), QStringLiteral("Picture")},
        {int(ReportObject::Type::Barcode), QStringLiteral("Barcode")},
        {int(ReportObject::Type::RichText), QStringLiteral("Rich")},
        {int(ReportObject::Type::CheckBox), QStringLiteral("CheckBox")},
        {int(ReportObject::Type::CrossTab), QStringLiteral("Cross")},
        {int(ReportObject::Type::Chart), QStringLiteral("Chart")}};
    o.name = uniqueName(bases.value(int(type)));
    // A line starts flat, 100 wide and 0 high, and other types as a box of 100 by 20; the cases
    // below give some types a size that suits them better.
    o.geometry = type == ReportObject::Type::Line ? QRectF(0, 0, 100, 0) : QRectF(0, 0, 100, 20);
    switch (type) {
    case ReportObject::Type::Text:
        o.text = text("Текст");
        break;
    case ReportObject::Type::RichText:
        o.text = text("<b>Текст</b>");
        o.geometry.setWidth(200);
        break;
    case ReportObject::Type::Barcode:
        o.kind = QStringLiteral("code128");
        o.text = QStringLiteral("12345678");
        o.geometry = QRectF(0, 0, 160, 50);
        break;
    case ReportObject::Type::CheckBox:
        o.condition = QStringLiteral("true");
        o.geometry = QRectF(0, 0, 16, 16);
        break;
    case ReportObject::Type::CrossTab:
    case ReportObject::Type::Chart: {
        if (tmpl().datasets.empty()) {
            QMessageBox::information(this, objectCaption(type),
                                     text("Сначала добавьте набор данных"));
            return;
        }
        // The first column of the first dataset as rows, counted.
        const ReportDataset& d = tmpl().datasets.front();
        QString error;
        // May run the dataset's query, if its columns are not known yet. A cross table or chart
        // needs at least one column to start with, so a failed query means that no object is
        // added.
        const QStringList columns = datasetFields(d.name, &error);
        if (columns.isEmpty()) {
            QMessageBox::warning(
                this, objectCaption(type),
                text("Не удалось прочитать поля набора данных «%1»: %2").arg(d.name, error));
            return;
        }
        o.dataset = d.name;
        o.rows = fieldReference(d.name, columns.front());
        o.function = QStringLiteral("count");
        if (type == ReportObject::Type::Chart) {
            o.kind = QStringLiteral("bar");
            o.geometry = QRectF(0, 0, 300, 200);
        }
        break;
    }
    default:
        break;
    }
    band->objects.push_back(std::move(o));
    Node select{Kind::Object, node.index, node.band, int(band->objects.size()) - 1};
    touched();
    rebuildTree(select);
    m_previewTimer->start();
}

// The new query still lacks its table name, so no preview is started here; the next edit of the
// SQL does that through changed().
void ReportDesigner::addDataset() {
    ReportDataset d;
    d.name = uniqueName(QStringLiteral("Data"));
    d.sql = QStringLiteral("select * from ");
    tmpl().datasets.push_back(d);
    touched();
    rebuildTree(Node{Kind::Dataset, int(tmpl().datasets.size()) - 1, {}, -1});
    rebuildPickList();
}

void ReportDesigner::addParameter() {
    ReportParameter p;
    p.name = uniqueName(QStringLiteral("Param"));
    tmpl().parameters.push_back(p);
    touched();
    rebuildTree(Node{Kind::Parameter, int(tmpl().parameters.size()) - 1, {}, -1});
    rebuildPickList();
}

// Selects the new form, so controls chosen from the menu right afterwards go into it.
void ReportDesigner::addDialog() {
    ReportDialog d;
    d.name = uniqueName(QStringLiteral("Form"));
    d.caption = text("Параметры отчета");
    tmpl().dialogs.push_back(d);
    touched();
    rebuildTree(Node{Kind::Dialog, int(tmpl().dialogs.size()) - 1, {}, -1});
}

// A node of a form and one of a control both hold the form's index, so with a control selected the
// new one is added to the same form.
void ReportDesigner::addControl(DialogControl::Type type) {
    const Node node = currentNode();
    if ((node.kind != Kind::Dialog && node.kind != Kind::Control) || node.index < 0 ||
        node.index >= int(tmpl().dialogs.size())) {
        QMessageBox::information(this, controlCaption(type), text("Выберите форму ввода"));
        return;
    }
    ReportDialog& dialog = tmpl().dialogs[size_t(node.index)];
    DialogControl c;
    c.type = type;
    static const QHash<int, QString> bases = {
        {int(DialogControl::Type::Edit), QStringLiteral("Edit")},
        {int(DialogControl::Type::Combo), QStringLiteral("Combo")},
        {int(DialogControl::Type::Date), QStringLiteral("Date")},
        {int(DialogControl::Type::Check), QStringLiteral("Check")}};
    // A label gets only a caption and no name. The other types get a name that is not yet in use,
    // by which expressions can refer to their value.
    if (type == DialogControl::Type::Label) {
        c.caption = text("Надпись");
    } else {
        QSet<QString> names = usedNames();
        for (const ReportDialog& d : tmpl().dialogs)
            for (const DialogControl& other : d.controls)
                names.insert(other.name);
        for (int i = 1; c.name.isEmpty(); ++i)
            if (!names.contains(bases.value(int(type)) + QString::number(i)))
                c.name = bases.value(int(type)) + QString::number(i);
        c.caption = controlCaption(type);
    }
    if (type == DialogControl::Type::Date)
        c.defaultValue = QStringLiteral("Date()");
    dialog.controls.push_back(c);
    touched();
    rebuildTree(Node{Kind::Control, node.index, {}, int(dialog.controls.size()) - 1});
    rebuildPickList();
}

// Asks first, then removes the selected part and moves the selection to what contained it: an
// object's or nested band's parent band, a top band's page, a control's form. For the other kinds
// it goes back to the root. The root itself and the last remaining page cannot be deleted.
void ReportDesigner::deleteSelected() {
    const Node node = currentNode();
    if (node.kind == Kind::Report || (node.kind == Kind::Page && tmpl().pages.size() < 2))
        return;
    if (QMessageBox::question(this, text("Удаление"), text("Удалить?")) != QMessageBox::Yes)
        return;
    Node select{};
    switch (node.kind) {
    case Kind::Parameter:
        tmpl().parameters.erase(tmpl().parameters.begin() + node.index);
        break;
    case Kind::Dataset: {
        const QString name = tmpl().datasets[size_t(node.index)].name;
        // Looks for a band that uses the dataset, going down through child bands. Names are
        // compared without regard to case, here and for the master of other datasets. If one is
        // found, nothing is deleted.
        std::function<bool(const std::vector<ReportBand>&)> used =
            [&](const std::vector<ReportBand>& bands) {
                for (const auto& b : bands)
                    if (b.dataset.compare(name, Qt::CaseInsensitive) == 0 || used(b.children))
                        return true;
                return false;
            };
        bool inUse = false;
        for (const auto& p : tmpl().pages)
            inUse = inUse || used(p.bands);
        for (const auto& d : tmpl().datasets)
            inUse = inUse || d.master.compare(name, Qt::CaseInsensitive) == 0;
        if (inUse) {
            QMessageBox::warning(
                this, text("Удаление"),
                text("Набор данных «%1» используется бэндами или другими наборами").arg(name));
            return;
        }
        tmpl().datasets.erase(tmpl().datasets.begin() + node.index);
        break;
    }
    case Kind::Page:
        tmpl().pages.erase(tmpl().pages.begin() + node.index);
        break;
    case Kind::Band: {
        Node parent = node;
        // Splits the path into the parent and the position in its list. For {0, 2} the third child
        // of band {0} goes and {0} is selected; for {3} the fourth band of the page goes and the
        // page is selected.
        const int last = parent.band.takeLast();
        std::vector<ReportBand>& list = parent.band.isEmpty()
                                            ? tmpl().pages[size_t(node.index)].bands
                                            : bandAt(parent)->children;
        list.erase(list.begin() + last);
        select = parent.band.isEmpty() ? Node{Kind::Page, node.index, {}, -1}
                                       : Node{Kind::Band, node.index, parent.band, -1};
        break;
    }
    case Kind::Object: {
        ReportBand* band = bandAt(node);
        band->objects.erase(band->objects.begin() + node.object);
        select = Node{Kind::Band, node.index, node.band, -1};
        break;
    }
    case Kind::Dialog:
        tmpl().dialogs.erase(tmpl().dialogs.begin() + node.index);
        break;
    case Kind::Control: {
        auto& controls = tmpl().dialogs[size_t(node.index)].controls;
        controls.erase(controls.begin() + node.object);
        select = Node{Kind::Dialog, node.index, {}, -1};
        break;
    }
    case Kind::Report:
        break;
    }
    // Until rebuildTree has run, the property rows and nodes still refer to the list as it was
    // before the deletion, so nothing may use them in between.
    touched();
    rebuildTree(select);
    rebuildPickList();
    m_previewTimer->start();
}

// Answers from the columns already known and runs the query only when there are none. An empty
// result always comes with a reason in `error`, which must point to a string: either the query's
// own message or the note that it gave no fields.
QStringList ReportDesigner::datasetFields(const QString& name, QString* error) {
    const QStringList known = m_fields.value(name.toUpper());
    if (!known.isEmpty())
        return known;
    try {
        const QStringList columns = m_engine.checkDataset(name).columns;
        if (columns.isEmpty())
            *error = text("запрос не вернул ни одного поля");
        m_fields.insert(name.toUpper(), columns);
        rebuildPickList();
        return columns;
    } catch (const ReportError& e) {
        *error = e.message();
        return {};
    }
}

// Runs the query every time, unlike datasetFields, so this is how the field list catches up after
// the SQL has been changed.
void ReportDesigner::checkSql() {
    const Node node = currentNode();
    if (node.kind != Kind::Dataset)
        return;
    const QString name = tmpl().datasets[size_t(node.index)].name;
    try {
        const QueryResult r = m_engine.checkDataset(name);
        m_fields.insert(name.toUpper(), r.columns);
        rebuildPickList();
        QMessageBox::information(
            this, text("Проверка SQL"),
            text("Запрос выполнен. Поля: %1").arg(r.columns.join(QStringLiteral(", "))));
    } catch (const ReportError& e) {
        QMessageBox::warning(this, text("Проверка SQL"), e.message());
    }
}

// Reads the edited XML into the engine. True means the text is settled, either applied or dropped
// by the user, and the caller may leave the tab or save; false means it must stay in front with
// its edits.
bool ReportDesigner::applyXml() {
    if (m_xml->document()->isModified() && m_xmlGeneration != m_generation) {
        // The template changed under the text being edited (an object added from the tool bar):
        // applying the text would drop that change unseen.
        QMessageBox box(QMessageBox::Question, text("XML"),
                        text("После того как был показан этот XML, шаблон изменился (например, "
                             "добавлен объект), а в тексте этих изменений нет. Если применить "
                             "XML, они пропадут."),
                        QMessageBox::NoButton, this);
        QPushButton* apply = box.addButton(text("Применить XML"), QMessageBox::DestructiveRole);
        QPushButton* drop = box.addButton(text("Отбросить правку XML"), QMessageBox::ResetRole);
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        // Dropping the edit shows the current template again and counts as success, as nothing is
        // left to apply.
        if (box.clickedButton() == drop) {
            showXml();
            return true;
        }
        // Cancel and closing the box both end here, with the text and the template unchanged.
        if (box.clickedButton() != apply)
            return false;
    }
    try {
        m_engine.loadTemplate(m_xml->toPlainText());
    } catch (const ReportError& e) {
        QMessageBox::warning(this, text("XML"), e.message());
        return false;
    }
    // Comes before the text is marked as unedited: touched() would otherwise write the XML anew
    // over what the user typed. The generation is noted afterwards, because touched() raises it;
    // an older number would bring up the question above at the next edit.
    touched();
    m_xml->document()->setModified(false);
    m_xmlGeneration = m_generation;
    // The loaded template may have quite different parts, so the selection starts again at the
    // root.
    rebuildTree(Node{});
    rebuildPickList();
    refreshPreview();
    return true;
}

// Prepares the report with default parameter values and shows it. The timer is stopped first, so a
// direct call also takes the place of a pending one. If the report cannot be prepared, the message
// appears and the last good document stays in view, since setDocument is not reached.
void ReportDesigner::refreshPreview() {
    m_previewTimer->stop();
    try {
        m_preview->setDocument(m_engine.prepare(m_engine.defaultParameterValues()));
        m_previewMessage->clear();
        m_previewMessage->hide();
    } catch (const ReportError& e) {
        m_previewMessage->setText(e.message());
        m_previewMessage->show();
    }
}

// ---------------------------------------------------------------- open, save, close

bool ReportDesigner::openReport() {
    if (!m_load)
        return false;
    try {
        if (!m_load(m_engine))
            return false;
    } catch (const std::exception& e) {
        QMessageBox::critical(this, text("Открытие отчета"), QString::fromUtf8(e.what()));
        return false;
    }
    reload();
    return true;
}

// XML being edited is applied first, so what is saved is what the user sees; if it cannot be
// applied, nothing is saved. The changed marks go only after the save function has returned true,
// so after a failure the window still asks on closing.
bool ReportDesigner::saveReport() {
    if (!m_save)
        return false;
    if (m_tabs->currentIndex() == 1 && m_xml->document()->isModified() && !applyXml())
        return false;
    try {
        if (!m_save(m_engine.saveTemplate()))
            return false;
    } catch (const std::exception& e) {
        QMessageBox::critical(this, text("Сохранение отчета"), QString::fromUtf8(e.what()));
        return false;
    }
    m_modified = false;
    setWindowModified(false);
    m_status->showMessage(
        text("Отчет сохранен в %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    return true;
}

// Accepting, rejecting and closing the window all come through here, so this is the one place to
// ask about unsaved changes. Returning without calling the base class keeps the window open: on
// Cancel, and when the save asked for did not succeed. Without a save function there is no
// question.
void ReportDesigner::done(int result) {
    // XML typed on its tab and not applied yet counts as a change too.
    const bool xmlEdited = m_tabs->currentIndex() == 1 && m_xml->document()->isModified();
    if ((m_modified || xmlEdited) && m_save) {
        const auto answer =
            QMessageBox::question(this, windowTitle(), text("Сохранить изменения в отчете?"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes && !saveReport())
            return;
    }
    QDialog::done(result);
}

} // namespace brindova::report
