#include "report/ui/ReportDesigner.h"

#include "report/Expression.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ReportText.h"
#include "report/ui/ReportPreview.h"

#include <QAction>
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
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brindova::report {

namespace {

QString bandCaption(BandType t) {
    switch (t) {
    case BandType::ReportTitle:
        return text("Заголовок отчета");
    case BandType::PageHeader:
        return text("Заголовок страницы");
    case BandType::ColumnHeader:
        return text("Заголовок колонок");
    case BandType::MasterData:
        return text("Данные");
    case BandType::DetailData:
        return text("Подчиненные данные");
    case BandType::GroupHeader:
        return text("Заголовок группы");
    case BandType::GroupFooter:
        return text("Подвал группы");
    case BandType::Summary:
        return text("Итоги отчета");
    case BandType::PageFooter:
        return text("Подвал страницы");
    }
    return {};
}

QString objectCaption(ReportObject::Type t) {
    switch (t) {
    case ReportObject::Type::Text:
        return text("Текст");
    case ReportObject::Type::Line:
        return text("Линия");
    case ReportObject::Type::Rect:
        return text("Прямоугольник");
    case ReportObject::Type::Image:
        return text("Рисунок");
    }
    return {};
}

QString num(double v) {
    return QString::number(v, 'g', 10);
}

double toNum(const QString& s) {
    bool ok = false;
    double v = QString(s).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok)
        throw ReportError(text("«%1» не является числом").arg(s));
    return v;
}

double toNonNegative(const QString& s) {
    const double v = toNum(s);
    if (v < 0)
        throw ReportError(text("Значение не может быть отрицательным"));
    return v;
}

bool toFlag(const QString& s) {
    const QString v = s.trimmed().toLower();
    if (v == QLatin1String("да") || v == QLatin1String("true") || v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("нет") || v == QLatin1String("false") || v == QLatin1String("0"))
        return false;
    throw ReportError(text("Ожидается «да» или «нет»"));
}
QString flag(bool v) {
    return v ? text("да") : text("нет");
}

QColor toColor(const QString& s) {
    if (s.trimmed().isEmpty())
        return QColor();
    const QColor c = QColor::fromString(s.trimmed());
    if (!c.isValid())
        throw ReportError(text("Неверный цвет «%1»").arg(s));
    return c;
}
QString colorText(const QColor& c) {
    return c.isValid() ? c.name() : QString();
}

QString frameText(int f) {
    if (f == int(Frame::All))
        return QStringLiteral("all");
    QStringList s;
    if (f & int(Frame::Left))
        s << QStringLiteral("left");
    if (f & int(Frame::Top))
        s << QStringLiteral("top");
    if (f & int(Frame::Right))
        s << QStringLiteral("right");
    if (f & int(Frame::Bottom))
        s << QStringLiteral("bottom");
    return s.join(QLatin1Char(','));
}

int toFrame(const QString& sides) {
    int f = 0;
    for (const QString& part : sides.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (p == QLatin1String("all"))
            f |= int(Frame::All);
        else if (p == QLatin1String("left"))
            f |= int(Frame::Left);
        else if (p == QLatin1String("top"))
            f |= int(Frame::Top);
        else if (p == QLatin1String("right"))
            f |= int(Frame::Right);
        else if (p == QLatin1String("bottom"))
            f |= int(Frame::Bottom);
        else
            throw ReportError(text("Сторона рамки: all, left, top, right или bottom"));
    }
    return f;
}

bool isPlainName(const QString& s) {
    if (s.isEmpty() || !(s[0].isLetter() || s[0] == QLatin1Char('_')))
        return false;
    for (QChar c : s)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return false;
    return true;
}

} // namespace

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
    toolBar->addAction(text("Набор данных"), this, &ReportDesigner::addDataset);
    toolBar->addAction(text("Параметр"), this, &ReportDesigner::addParameter);
    toolBar->addAction(text("Удалить"), this, &ReportDesigner::deleteSelected);
    toolBar->addSeparator();
    m_checkSql = toolBar->addAction(text("Проверить SQL"), this, &ReportDesigner::checkSql);
    m_loadImage = toolBar->addAction(text("Загрузить рисунок…"), this, [this] {
        ReportObject* o = objectAt(currentNode());
        if (!o || o->type != ReportObject::Type::Image)
            return;
        const QString file = QFileDialog::getOpenFileName(
            this, text("Рисунок"), QString(), text("Рисунки (*.png *.jpg *.jpeg *.bmp)"));
        if (file.isEmpty())
            return;
        QFile f(file);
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
    m_props->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_props->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_props->setWordWrap(false);
    m_props->verticalHeader()->hide();
    connect(m_props, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_updating || item->column() != 1)
            return;
        const size_t row = size_t(item->row());
        if (row >= m_current.size() || !m_current[row].set)
            return;
        try {
            m_current[row].set(item->text());
            changed(m_current[row].caption == text("Имя"));
        } catch (const ReportError& e) {
            QMessageBox::warning(this, text("Свойство"), e.message());
            showProperties();
        }
    });
    m_textLabel = new QLabel(this);
    m_text = new QPlainTextEdit(this);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_updating || !m_textSetter)
            return;
        m_textSetter(m_text->toPlainText());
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
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            const QSignalBlocker block(m_xml);
            m_xml->setPlainText(m_engine.saveTemplate());
            m_xml->document()->setModified(false);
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
    main->setSizes({360, 560, 700});
    // Long names scroll sideways instead of being cut off.
    for (QTreeWidget* t : {m_tree, m_pick}) {
        t->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        t->header()->setStretchLastSection(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(main, 1);

    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(400);
    connect(m_previewTimer, &QTimer::timeout, this, &ReportDesigner::refreshPreview);

    resize(1620, 900);
    reload();
}

ReportTemplate& ReportDesigner::tmpl() {
    return m_engine.reportTemplate();
}

void ReportDesigner::reload() {
    m_fields.clear();
    rebuildTree(Node{});
    rebuildPickList();
    if (m_tabs->currentIndex() == 1)
        m_xml->setPlainText(m_engine.saveTemplate());
    m_modified = false;
    refreshPreview();
}

// ---------------------------------------------------------------- nodes

ReportBand* ReportDesigner::bandAt(const Node& node) {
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

ReportObject* ReportDesigner::objectAt(const Node& node) {
    if (node.kind != Kind::Object)
        return nullptr;
    ReportBand* band = bandAt(node);
    if (!band || node.object < 0 || node.object >= int(band->objects.size()))
        return nullptr;
    return &band->objects[size_t(node.object)];
}

ReportDesigner::Node ReportDesigner::currentNode() const {
    const auto it = m_nodes.find(m_tree->currentItem());
    return it == m_nodes.end() ? Node{} : it->second;
}

void ReportDesigner::rebuildTree(const Node& select) {
    m_updating = true;
    m_tree->clear();
    m_nodes.clear();
    QTreeWidgetItem* selected = nullptr;
    auto same = [](const Node& a, const Node& b) {
        return a.kind == b.kind && a.index == b.index && a.band == b.band && a.object == b.object;
    };
    auto* root = new QTreeWidgetItem(m_tree, {text("Отчет")});
    m_nodes[root] = Node{};
    if (same(select, Node{}))
        selected = root;
    auto* params = new QTreeWidgetItem(root, {text("Параметры")});
    for (size_t i = 0; i < tmpl().parameters.size(); ++i) {
        auto* item = new QTreeWidgetItem(params, {tmpl().parameters[i].name});
        const Node n{Kind::Parameter, int(i), {}, -1};
        m_nodes[item] = n;
        if (same(n, select))
            selected = item;
    }
    auto* datasets = new QTreeWidgetItem(root, {text("Наборы данных")});
    for (size_t i = 0; i < tmpl().datasets.size(); ++i) {
        auto* item = new QTreeWidgetItem(datasets, {tmpl().datasets[i].name});
        const Node n{Kind::Dataset, int(i), {}, -1};
        m_nodes[item] = n;
        if (same(n, select))
            selected = item;
    }
    for (size_t p = 0; p < tmpl().pages.size(); ++p) {
        const ReportPage& page = tmpl().pages[p];
        auto* item = new QTreeWidgetItem(
            root,
            {text("Страница %1").arg(page.name.isEmpty() ? QString::number(p + 1) : page.name)});
        const Node n{Kind::Page, int(p), {}, -1};
        m_nodes[item] = n;
        if (same(n, select))
            selected = item;
        for (size_t b = 0; b < page.bands.size(); ++b)
            addBandItems(item, page.bands[b], Node{Kind::Band, int(p), {int(b)}, -1}, select,
                         selected);
    }
    m_tree->expandAll();
    m_updating = false;
    m_tree->setCurrentItem(selected ? selected : root);
    showProperties();
}

void ReportDesigner::addBandItems(QTreeWidgetItem* parent, const ReportBand& band, const Node& node,
                                  const Node& select, QTreeWidgetItem*& selected) {
    QString caption = bandCaption(band.type);
    if (!band.name.isEmpty())
        caption += QStringLiteral(": ") + band.name;
    if (!band.dataset.isEmpty())
        caption += QStringLiteral(" (") + band.dataset + QLatin1Char(')');
    auto* item = new QTreeWidgetItem(parent, {caption});
    m_nodes[item] = node;
    auto same = [](const Node& a, const Node& b) {
        return a.kind == b.kind && a.index == b.index && a.band == b.band && a.object == b.object;
    };
    if (same(node, select))
        selected = item;
    for (size_t o = 0; o < band.objects.size(); ++o) {
        const ReportObject& obj = band.objects[o];
        QString text = objectCaption(obj.type);
        if (!obj.name.isEmpty())
            text += QStringLiteral(": ") + obj.name;
        if (obj.type == ReportObject::Type::Text && !obj.text.isEmpty())
            text += QStringLiteral(" «") + obj.text.left(40).simplified() + QStringLiteral("»");
        auto* child = new QTreeWidgetItem(item, {text});
        const Node n{Kind::Object, node.index, node.band, int(o)};
        m_nodes[child] = n;
        if (same(n, select))
            selected = child;
    }
    for (size_t c = 0; c < band.children.size(); ++c) {
        Node n{Kind::Band, node.index, node.band, -1};
        n.band.append(int(c));
        addBandItems(item, band.children[c], n, select, selected);
    }
}

// ---------------------------------------------------------------- properties

std::vector<ReportDesigner::Property> ReportDesigner::propertiesOf(const Node& node) {
    std::vector<Property> out;
    m_textSetter = nullptr;
    m_textLabel->clear();
    QString longText;
    switch (node.kind) {
    case Kind::Report:
        out.push_back({text("Версия формата"), QString::number(tmpl().version), nullptr});
        break;
    case Kind::Parameter: {
        ReportParameter* p = &tmpl().parameters[size_t(node.index)];
        out.push_back({text("Имя"), p->name, [p](const QString& v) {
                           if (!isPlainName(v))
                               throw ReportError(text("Имя: буквы, цифры и «_»"));
                           p->name = v;
                       }});
        out.push_back({text("Заголовок"), p->caption, [p](const QString& v) { p->caption = v; }});
        out.push_back({text("Тип (string, integer, number, date, datetime, boolean)"), p->type,
                       [p](const QString& v) {
                           static const QStringList types = {
                               QStringLiteral("string"),   QStringLiteral("integer"),
                               QStringLiteral("number"),   QStringLiteral("date"),
                               QStringLiteral("datetime"), QStringLiteral("boolean")};
                           if (!types.contains(v.trimmed()))
                               throw ReportError(text("Неизвестный тип «%1»").arg(v));
                           p->type = v.trimmed();
                       }});
        out.push_back({text("Значение по умолчанию (выражение)"), p->defaultValue,
                       [p](const QString& v) { p->defaultValue = v; }});
        break;
    }
    case Kind::Dataset: {
        ReportDataset* d = &tmpl().datasets[size_t(node.index)];
        out.push_back({text("Имя"), d->name, [this, d](const QString& v) {
                           if (!isPlainName(v))
                               throw ReportError(text("Имя: буквы, цифры и «_»"));
                           if (const ReportDataset* other = tmpl().dataset(v); other && other != d)
                               throw ReportError(text("Набор «%1» уже есть").arg(v));
                           d->name = v;
                       }});
        out.push_back({text("Главный набор"), d->master, [this, d](const QString& v) {
                           if (!v.isEmpty() &&
                               (!tmpl().dataset(v) || v.compare(d->name, Qt::CaseInsensitive) == 0))
                               throw ReportError(text("Нет набора данных «%1»").arg(v));
                           d->master = v;
                       }});
        QStringList params;
        for (const DatasetParam& p : d->params)
            params << p.name + QLatin1Char('=') + p.expression;
        out.push_back(
            {text("Параметры (ИМЯ=выражение; …)"), params.join(QStringLiteral("; ")),
             [d](const QString& v) {
                 std::vector<DatasetParam> list;
                 for (const QString& part : v.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                     const qsizetype eq = part.indexOf(QLatin1Char('='));
                     if (eq <= 0)
                         throw ReportError(text("Параметр записывается как ИМЯ=выражение"));
                     list.push_back({part.left(eq).trimmed(), part.mid(eq + 1).trimmed()});
                 }
                 d->params = list;
             }});
        m_textLabel->setText(text("SQL (значения передаются параметрами :ИМЯ):"));
        longText = d->sql;
        m_textSetter = [d](const QString& v) { d->sql = v; };
        break;
    }
    case Kind::Page: {
        ReportPage* p = &tmpl().pages[size_t(node.index)];
        out.push_back({text("Имя"), p->name, [p](const QString& v) { p->name = v; }});
        auto paper = [p](double ReportPage::*field) {
            return [p, field](const QString& v) {
                const double x = toNum(v);
                if (x <= 0 || x > 5000)
                    throw ReportError(text("Неверный размер"));
                p->*field = x;
            };
        };
        out.push_back(
            {text("Ширина бумаги, мм"), num(p->paperWidth), paper(&ReportPage::paperWidth)});
        out.push_back(
            {text("Высота бумаги, мм"), num(p->paperHeight), paper(&ReportPage::paperHeight)});
        out.push_back({text("Альбомная"), flag(p->landscape),
                       [p](const QString& v) { p->landscape = toFlag(v); }});
        auto margin = [p](double ReportPage::*field) {
            return [p, field](const QString& v) {
                const double old = p->*field;
                p->*field = toNonNegative(v);
                if (p->marginLeft + p->marginRight >= p->widthMm() ||
                    p->marginTop + p->marginBottom >= p->heightMm()) {
                    p->*field = old;
                    throw ReportError(text("Поля больше страницы"));
                }
            };
        };
        out.push_back(
            {text("Поле слева, мм"), num(p->marginLeft), margin(&ReportPage::marginLeft)});
        out.push_back({text("Поле сверху, мм"), num(p->marginTop), margin(&ReportPage::marginTop)});
        out.push_back(
            {text("Поле справа, мм"), num(p->marginRight), margin(&ReportPage::marginRight)});
        out.push_back(
            {text("Поле снизу, мм"), num(p->marginBottom), margin(&ReportPage::marginBottom)});
        break;
    }
    case Kind::Band: {
        ReportBand* b = bandAt(node);
        if (!b)
            break;
        out.push_back({text("Тип"), bandCaption(b->type), nullptr});
        out.push_back({text("Имя"), b->name, [b](const QString& v) { b->name = v; }});
        out.push_back({text("Высота"), num(b->height),
                       [b](const QString& v) { b->height = toNonNegative(v); }});
        if (isDataBand(b->type))
            out.push_back({text("Набор данных"), b->dataset, [this, b](const QString& v) {
                               if (!tmpl().dataset(v))
                                   throw ReportError(text("Нет набора данных «%1»").arg(v));
                               b->dataset = v;
                           }});
        if (b->type == BandType::GroupHeader)
            out.push_back({text("Условие группы"), b->condition, [b](const QString& v) {
                               if (v.trimmed().isEmpty())
                                   throw ReportError(text("У группы должно быть условие"));
                               b->condition = v;
                           }});
        break;
    }
    case Kind::Object: {
        ReportObject* o = objectAt(node);
        if (!o)
            break;
        out.push_back({text("Вид"), objectCaption(o->type), nullptr});
        out.push_back({text("Имя"), o->name, [o](const QString& v) { o->name = v; }});
        out.push_back({text("Слева"), num(o->geometry.left()),
                       [o](const QString& v) { o->geometry.moveLeft(toNum(v)); }});
        out.push_back({text("Сверху"), num(o->geometry.top()),
                       [o](const QString& v) { o->geometry.moveTop(toNum(v)); }});
        const bool line = o->type == ReportObject::Type::Line;
        out.push_back({text("Ширина"), num(o->geometry.width()), [o, line](const QString& v) {
                           o->geometry.setWidth(line ? toNum(v) : toNonNegative(v));
                       }});
        out.push_back({text("Высота"), num(o->geometry.height()), [o, line](const QString& v) {
                           o->geometry.setHeight(line ? toNum(v) : toNonNegative(v));
                       }});
        if (o->type == ReportObject::Type::Text) {
            out.push_back({text("Шрифт"), o->font.family,
                           [o](const QString& v) { o->font.family = v.trimmed(); }});
            out.push_back({text("Размер шрифта"), num(o->font.size), [o](const QString& v) {
                               const double s = toNum(v);
                               if (s <= 0 || s > 500)
                                   throw ReportError(text("Неверный размер шрифта"));
                               o->font.size = s;
                           }});
            out.push_back({text("Жирный"), flag(o->font.bold),
                           [o](const QString& v) { o->font.bold = toFlag(v); }});
            out.push_back({text("Курсив"), flag(o->font.italic),
                           [o](const QString& v) { o->font.italic = toFlag(v); }});
            out.push_back({text("Подчеркнутый"), flag(o->font.underline),
                           [o](const QString& v) { o->font.underline = toFlag(v); }});
            const Qt::Alignment h = o->alignment & Qt::AlignHorizontal_Mask;
            const Qt::Alignment va = o->alignment & Qt::AlignVertical_Mask;
            out.push_back({text("Выравнивание (left, center, right)"),
                           h == Qt::AlignHCenter ? QStringLiteral("center")
                           : h == Qt::AlignRight ? QStringLiteral("right")
                                                 : QStringLiteral("left"),
                           [o](const QString& v) {
                               const Qt::Alignment keep = o->alignment & Qt::AlignVertical_Mask;
                               if (v == QLatin1String("left"))
                                   o->alignment = keep | Qt::AlignLeft;
                               else if (v == QLatin1String("center"))
                                   o->alignment = keep | Qt::AlignHCenter;
                               else if (v == QLatin1String("right"))
                                   o->alignment = keep | Qt::AlignRight;
                               else
                                   throw ReportError(text("Ожидается left, center или right"));
                           }});
            out.push_back({text("По вертикали (top, center, bottom)"),
                           va == Qt::AlignVCenter  ? QStringLiteral("center")
                           : va == Qt::AlignBottom ? QStringLiteral("bottom")
                                                   : QStringLiteral("top"),
                           [o](const QString& v) {
                               const Qt::Alignment keep = o->alignment & Qt::AlignHorizontal_Mask;
                               if (v == QLatin1String("top"))
                                   o->alignment = keep | Qt::AlignTop;
                               else if (v == QLatin1String("center"))
                                   o->alignment = keep | Qt::AlignVCenter;
                               else if (v == QLatin1String("bottom"))
                                   o->alignment = keep | Qt::AlignBottom;
                               else
                                   throw ReportError(text("Ожидается top, center или bottom"));
                           }});
            out.push_back({text("Перенос слов"), flag(o->wordWrap),
                           [o](const QString& v) { o->wordWrap = toFlag(v); }});
            out.push_back({text("Автовысота"), flag(o->autoHeight),
                           [o](const QString& v) { o->autoHeight = toFlag(v); }});
            out.push_back({text("Выражения в [ ]"), flag(o->expressions),
                           [o](const QString& v) { o->expressions = toFlag(v); }});
            out.push_back(
                {text("Вид формата (number, date)"), o->formatKind, [o](const QString& v) {
                     const QString k = v.trimmed();
                     if (!k.isEmpty() && k != QLatin1String("number") && k != QLatin1String("date"))
                         throw ReportError(text("Ожидается number, date или пусто"));
                     o->formatKind = k;
                 }});
            out.push_back({text("Формат (#,##0.00; dd.mm.yyyy)"), o->format,
                           [o](const QString& v) { o->format = v; }});
            out.push_back({text("Цвет текста"), colorText(o->textColor), [o](const QString& v) {
                               const QColor c = toColor(v);
                               o->textColor = c.isValid() ? c : QColor(Qt::black);
                           }});
            m_textLabel->setText(text("Текст (выражения в квадратных скобках):"));
            longText = o->text;
            m_textSetter = [o](const QString& v) { o->text = v; };
        }
        if (o->type != ReportObject::Type::Line)
            out.push_back({text("Рамка (all, left, top, right, bottom)"), frameText(o->frame),
                           [o](const QString& v) { o->frame = toFrame(v); }});
        out.push_back({text("Толщина линии"), num(o->frameWidth),
                       [o](const QString& v) { o->frameWidth = toNonNegative(v); }});
        out.push_back({text("Цвет линии"), colorText(o->frameColor), [o](const QString& v) {
                           const QColor c = toColor(v);
                           o->frameColor = c.isValid() ? c : QColor(Qt::black);
                       }});
        if (o->type != ReportObject::Type::Line)
            out.push_back({text("Заливка"), colorText(o->fillColor),
                           [o](const QString& v) { o->fillColor = toColor(v); }});
        break;
    }
    }
    m_updating = true;
    m_text->setPlainText(longText);
    m_text->setEnabled(bool(m_textSetter));
    m_updating = false;
    return out;
}

void ReportDesigner::showProperties() {
    if (m_updating)
        return;
    const Node node = currentNode();
    m_current = propertiesOf(node);
    m_updating = true;
    m_props->setRowCount(int(m_current.size()));
    for (size_t i = 0; i < m_current.size(); ++i) {
        auto* caption = new QTableWidgetItem(m_current[i].caption);
        caption->setFlags(Qt::ItemIsEnabled);
        auto* value = new QTableWidgetItem(m_current[i].value);
        if (!m_current[i].set)
            value->setFlags(Qt::ItemIsEnabled);
        m_props->setItem(int(i), 0, caption);
        m_props->setItem(int(i), 1, value);
    }
    m_updating = false;
    m_checkSql->setEnabled(node.kind == Kind::Dataset);
    const ReportObject* o = objectAt(node);
    m_loadImage->setEnabled(o && o->type == ReportObject::Type::Image);
}

// ---------------------------------------------------------------- pick lists

void ReportDesigner::rebuildPickList() {
    m_pick->clear();
    auto* vars = new QTreeWidgetItem(m_pick, {text("Переменные")});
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
    for (const QString& system : Expression::systemValues()) {
        auto* item = new QTreeWidgetItem(vars, {system});
        item->setData(0, Qt::UserRole, QLatin1Char('[') + system + QLatin1Char(']'));
    }

    auto* fields = new QTreeWidgetItem(m_pick, {text("Поля")});
    for (const ReportDataset& d : tmpl().datasets) {
        auto* ds = new QTreeWidgetItem(fields, {d.name});
        const QStringList columns = m_fields.value(d.name.toUpper());
        if (columns.isEmpty())
            new QTreeWidgetItem(ds, {text("(нажмите «Проверить SQL»)")});
        for (const QString& c : columns) {
            auto* item = new QTreeWidgetItem(ds, {c});
            item->setData(0, Qt::UserRole,
                          isPlainName(c) ? QStringLiteral("[%1.%2]").arg(d.name, c)
                                         : QStringLiteral("[<%1.\"%2\">]").arg(d.name, c));
        }
    }

    auto* functions = new QTreeWidgetItem(m_pick, {text("Функции")});
    QHash<QString, QTreeWidgetItem*> categories;
    for (const ReportFunction& f : m_engine.functions()) {
        QTreeWidgetItem*& cat = categories[f.category];
        if (!cat)
            cat = new QTreeWidgetItem(functions, {f.category});
        const QString call = f.description.section(QLatin1Char('/'), 0, 0);
        auto* item = new QTreeWidgetItem(cat, {call.isEmpty() ? f.name : call});
        item->setToolTip(0, f.declaration + QLatin1Char('\n') +
                                f.description.section(QLatin1Char('/'), 1));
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
    m_text->insertPlainText(snippet);
    m_text->setFocus();
}

// ---------------------------------------------------------------- editing

void ReportDesigner::changed(bool structure) {
    m_modified = true;
    if (structure) {
        rebuildTree(currentNode());
        rebuildPickList();
    } else if (QTreeWidgetItem* item = m_tree->currentItem()) {
        // Keep the caption of a text object in step with its text.
        const Node n = currentNode();
        if (const ReportObject* o = objectAt(n)) {
            QString text = objectCaption(o->type);
            if (!o->name.isEmpty())
                text += QStringLiteral(": ") + o->name;
            if (o->type == ReportObject::Type::Text && !o->text.isEmpty())
                text += QStringLiteral(" «") + o->text.left(40).simplified() + QStringLiteral("»");
            item->setText(0, text);
        }
    }
    m_previewTimer->start();
}

QSet<QString> ReportDesigner::usedNames() {
    QSet<QString> names;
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
    return names;
}

QString ReportDesigner::uniqueName(const QString& base) {
    const QSet<QString> names = usedNames();
    for (int i = 1;; ++i)
        if (!names.contains(base + QString::number(i)))
            return base + QString::number(i);
}

void ReportDesigner::addBand(BandType type) {
    Node node = currentNode();
    if (node.kind == Kind::Object)
        node.kind = Kind::Band;
    const int page = node.index >= 0 && node.kind != Kind::Parameter && node.kind != Kind::Dataset
                         ? node.index
                         : 0;
    if (tmpl().pages.empty())
        tmpl().pages.push_back(newTemplate().pages.front());
    ReportBand band;
    band.type = type;
    band.height = 20;
    band.name = uniqueName(QStringLiteral("Band"));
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
        parent->children.push_back(std::move(band));
        select.band = node.band;
        select.band.append(int(parent->children.size()) - 1);
    } else {
        tmpl().pages[size_t(page)].bands.push_back(std::move(band));
        select.band = {int(tmpl().pages[size_t(page)].bands.size()) - 1};
    }
    m_modified = true;
    rebuildTree(select);
    m_previewTimer->start();
}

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
        {int(ReportObject::Type::Image), QStringLiteral("Picture")}};
    o.name = uniqueName(bases.value(int(type)));
    o.geometry = type == ReportObject::Type::Line ? QRectF(0, 0, 100, 0) : QRectF(0, 0, 100, 20);
    if (type == ReportObject::Type::Text)
        o.text = text("Текст");
    band->objects.push_back(std::move(o));
    Node select{Kind::Object, node.index, node.band, int(band->objects.size()) - 1};
    m_modified = true;
    rebuildTree(select);
    m_previewTimer->start();
}

void ReportDesigner::addDataset() {
    ReportDataset d;
    d.name = uniqueName(QStringLiteral("Data"));
    d.sql = QStringLiteral("select * from ");
    tmpl().datasets.push_back(d);
    m_modified = true;
    rebuildTree(Node{Kind::Dataset, int(tmpl().datasets.size()) - 1, {}, -1});
    rebuildPickList();
}

void ReportDesigner::addParameter() {
    ReportParameter p;
    p.name = uniqueName(QStringLiteral("Param"));
    tmpl().parameters.push_back(p);
    m_modified = true;
    rebuildTree(Node{Kind::Parameter, int(tmpl().parameters.size()) - 1, {}, -1});
    rebuildPickList();
}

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
    case Kind::Report:
        break;
    }
    m_modified = true;
    rebuildTree(select);
    rebuildPickList();
    m_previewTimer->start();
}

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

bool ReportDesigner::applyXml() {
    try {
        m_engine.loadTemplate(m_xml->toPlainText());
    } catch (const ReportError& e) {
        QMessageBox::warning(this, text("XML"), e.message());
        return false;
    }
    m_xml->document()->setModified(false);
    m_modified = true;
    rebuildTree(Node{});
    rebuildPickList();
    refreshPreview();
    return true;
}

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
    return true;
}

void ReportDesigner::done(int result) {
    if (m_modified && m_save) {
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
