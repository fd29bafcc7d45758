/*
 * Manages the report templates: a list with editing, design, running, import and export, a dialog
 * for choosing a shift, and the template's card. The list's own actions run through one guarded
 * wrapper that shows failures in the window. Designing, running and the questions put to the user
 * are replaceable callbacks; the constructor sets the dialogs, while design and run do nothing
 * until somebody assigns them. The shift dialog is used when a template of the shifts is run from
 * the list, since its shift must be handed over before the report starts.
 */
#include "operations/ui/UReports.h"

#include "fb/FbKeys.h"
#include "operations/ReportExchange.h"
#include "operations/ReportForms.h"
#include "operations/ui/ListParts.h"
#include "shell/CurrentSmena.h"
#include "shell/ErrorReport.h"
#include "shell/UTQConvert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

const QString kFilter = QStringLiteral("Отчет (*.mer)");

QString programVersion() {
    return GetFileVersion(QCoreApplication::applicationFilePath());
}

// Place of FORM_NAME among the columns given in the constructor, counted from 0; it must be
// changed together with their order.
constexpr int kNameColumn = 1;

} // namespace

TFrmReports::TFrmReports(FbConnection& conn, const TUserSession& session, QWidget* parent)
    : TListForm(
          conn, ReportFormListDefinition(),
          {NumberColumn("IDX", "Порядок"),
           TextColumn("FORM_NAME", "Наименование"),
           {QStringLiteral("FORM_TIP"), QStringLiteral("Тип отчета"),
            Qt::AlignLeft | Qt::AlignVCenter,
            [](const FbValue& v) { return ReportKindCaption(v.toInt()); }},
           {QStringLiteral("IS_FAV"), QStringLiteral("Избран"), Qt::AlignCenter,
            [](const FbValue& v) { return v.toInt() == 1 ? QStringLiteral("✓") : QString(); }},
           NumberColumn("USER_LEVEL", "Уровень доступа"),
           TextColumn("KOMMENT", "Комментарий")},
          parent),
      m_session(session) {
    // The tab strip titles the tab "Отчеты"; messages of the window use this caption until then.
    setWindowTitle(QStringLiteral("Менеджер отчетов"));
    controller().userHasRight = UserRights(session.User_Law);
    dropAction(ACopy);
    dropAction(ARefresh);
    for (QAction* a : {AAdd, ADel, AMod})
        a->setShortcut(QKeySequence());
    // A second name for the same action, not a new one: whatever is done to AClose also happens to
    // ACancel.
    AClose = ACancel;

    // Makes an action whose handler always runs inside guardedRun. The shortcut is limited to this
    // window and its children, so the same keys can serve another window.
    auto make = [this](const char* text, QKeySequence key, std::function<void()> handler) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        connect(a, &QAction::triggered, this, [this, handler] { guardedRun(handler); });
        // Being added to the window itself, the action keeps its shortcut working without
        // depending on a toolbar button.
        addAction(a);
        return a;
    };
    // The designer stores what it designs into the template: the list's edit right, checked
    // here whatever the button's state.
    ADesign = make("Дизайн", {}, [this] {
        if (controller().hasCurrentRow() && designReport && controller().mayEdit())
            designReport(dataset());
    });
    ARun = make("Запустить", {}, [this] {
        if (!controller().hasCurrentRow() || !runReport)
            return;
        // Run from the list a template of the shifts has no shift of its own: it is asked for.
        if (dataset().field(QStringLiteral("FORM_TIP")).toInt() == kReportKindShifts) {
            // No callback and a cancelled dialog both give an empty answer, and then the report is
            // not run at all.
            const std::optional<int> smena = askSmena ? askSmena() : std::nullopt;
            if (!smena)
                return;
            // The shift has to be handed over before runReport, which receives nothing but the
            // dataset.
            if (setPrintSmena)
                setPrintSmena(*smena);
        }
        runReport(dataset());
    });
    ALoad = make("Импорт", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { importFiles(); });
    ASave = make("Экспорт", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { exportSelected(); });

    toolBar()->clear();
    for (QAction* a : {AAdd, ADel, AMod, ADesign, ARun, ALoad, ASave, AHelp, AClose})
        toolBar()->addAction(a);

    // Lets several rows be selected, which is what the export into a folder relies on.
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid()->installEventFilter(this);

    // Starting values of a new template, set before its card opens; without them the numeric
    // fields would have no value of their own.
    controller().onNewRecord = [](FbDataset& d) {
        d.setField("IDX", 0);
        d.setField("IS_FAV", 0);
        d.setField("FORM_NAME", QStringLiteral("Новый отчет"));
        d.setField("FORM_TIP", 0);
        d.setField("USER_LEVEL", 0);
    };
    controller().deleteQuestion = [](FbDataset&) { return QStringLiteral("Удалить отчет?"); };

    // The file dialogs open in the user's home folder, not in the program's working folder.
    askExportFile = [this](const QString& proposed) {
        const QString file = QDir::home().filePath(proposed);
        QFileDialog dialog(this, QStringLiteral("Экспорт отчета"), file, kFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an ending gets one: "sales" is saved as "sales.mer".
        dialog.setDefaultSuffix(QStringLiteral("mer"));
        dialog.selectFile(file);
        // A cancelled dialog answers with an empty string, which exportSelected takes as the sign
        // to stop.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    askExportFolder = [this](int count) {
        return QFileDialog::getExistingDirectory(
            this, QStringLiteral("Выберите папку для сохранения %1 отчетов").arg(count),
            QDir::homePath());
    };
    askSmena = [this] { return TFrmSelectSmena::Ask(dataset().connection(), this); };
    askImportFiles = [this] {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("Импорт отчетов"),
                                             QDir::homePath(), kFilter);
    };
}

// Runs a handler so that its failure becomes a message in this window, under this window's title.
void TFrmReports::guardedRun(const std::function<void()>& f) {
    RunGuarded(f, windowTitle(), [this](const QString& text) { showError(text); });
}

void TFrmReports::SetUserLaw() {
    // Running and exporting are not in the list below, so this right does not decide about them.
    // Design and import also ask the controller when they run.
    const bool edit = m_session.User_Law[Law::ReportsEdit];
    for (QAction* a : {AAdd, ADel, AMod, ADesign, ALoad})
        a->setEnabled(edit);
}

void TFrmReports::FormClose() {
    // The base closes first, and the report is released after that.
    TListForm::FormClose();
    if (releaseReport)
        releaseReport();
}

// The mode is ignored: adding and changing use the same card with the same editors.
bool TFrmReports::ShowCard(TListController::CardMode) {
    TFrmEReports card(dataset(), this);
    return card.exec() == QDialog::Accepted;
}

bool TFrmReports::eventFilter(QObject* watched, QEvent* event) {
    // Typing in the list searches the names, whichever column was clicked last.
    if (watched == grid() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Shift is not excluded, so capital letters count as typing, while Ctrl+O or an Alt
        // combination does not.
        const bool typing = !text.isEmpty() && text.at(0).isPrint() &&
                            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const QModelIndex cur = grid()->currentIndex();
        // NoUpdate moves just the current cell and keeps the selected rows. The key itself goes on
        // to the base filter below, by which time the name column is current.
        if (typing && cur.isValid() && cur.column() != kNameColumn)
            grid()->selectionModel()->setCurrentIndex(cur.siblingAtColumn(kNameColumn),
                                                      QItemSelectionModel::NoUpdate);
    }
    return TListForm::eventFilter(watched, event);
}

// Gives the ID_FORM of each selected row. The view counts rows in its own way, so every row number
// is translated by sourceRow before the dataset is read.
QList<int> TFrmReports::SelectedIds() {
    QList<int> ids;
    const int key = dataset().fieldIndex(QStringLiteral("ID_FORM"));
    for (const QModelIndex& i : grid()->selectionModel()->selectedRows())
        ids << dataset().value(grid()->sourceRow(i.row()), key).toInt();
    return ids;
}

void TFrmReports::exportSelected() {
    if (!controller().hasCurrentRow())
        return;
    const QList<int> ids = SelectedIds();
    // With no row or one row selected, the current row is exported into a single file. From two
    // rows on, the user chooses a folder and the selection is exported.
    if (ids.size() < 2) {
        // The name as it stands, but for the one character no file name can hold here.
        QString proposed = dataset().field(QStringLiteral("FORM_NAME")).toString();
        // A slash would be read as a folder separator: "Приход/расход" is proposed as
        // "Приход-расход".
        proposed.replace(QLatin1Char('/'), QLatin1Char('-'));
        const QString file = askExportFile ? askExportFile(proposed) : QString();
        if (file.isEmpty())
            return;
        ExportReportToFile(dataset().connection(),
                           dataset().field(QStringLiteral("ID_FORM")).toInt(), file,
                           programVersion());
        return;
    }
    const QString folder = askExportFolder ? askExportFolder(int(ids.size())) : QString();
    if (folder.isEmpty())
        return;
    ExportReportsToFolder(dataset().connection(), ids, folder, programVersion());
}

void TFrmReports::importFiles() {
    // The right is checked here as well as on the button, so a call that does not come through the
    // action is refused too.
    if (!controller().mayEdit())
        return;
    const QStringList files = askImportFiles ? askImportFiles() : QStringList();
    if (files.isEmpty())
        return;
    ImportReportFiles(controller(), files);
}

// --- TFrmSelectSmena ----------------------------------------------------------------------------

TFrmSelectSmena::TFrmSelectSmena(const std::vector<ShiftInfo>& shifts, int current, QWidget* parent)
    : TMyForm<QDialog>(parent) {
    setWindowTitle(QStringLiteral("Выбор смены"));
    setFixedContent(true);
    auto* form = new QFormLayout(this);
    CmbSmena = new QComboBox;
    CmbSmena->setObjectName(QStringLiteral("CmbSmena"));
    for (const ShiftInfo& s : shifts)
        CmbSmena->addItem(SmenaLine(s.id, s.begin, s.sotrName), s.id);
    // findData answers -1 for a shift that is not listed, and max turns that into 0, the first
    // entry. With shifts 57 and 56 listed and 58 asked for, the dialog starts on 57.
    CmbSmena->setCurrentIndex(std::max(0, CmbSmena->findData(current)));
    form->addRow(QStringLiteral("Смена"), CmbSmena);
    AddCardButtons(*this, *form);
}

int TFrmSelectSmena::chosen() const {
    // An empty list would give 0 here; Ask does not open the dialog without shifts.
    return CmbSmena->currentData().toInt();
}

// Answers with the chosen shift's number, or with nothing when there are no shifts or the user
// cancels. Callers must tell "nothing" from a number, as the run action does.
std::optional<int> TFrmSelectSmena::Ask(FbConnection& conn, QWidget* parent) {
    const std::vector<ShiftInfo> shifts = ReadShifts(conn);
    if (shifts.empty()) {
        QMessageBox::information(parent, QStringLiteral("Выбор смены"),
                                 QString::fromUtf8(kNoShifts));
        return std::nullopt;
    }
    // The generator's current value is the shift proposed at first.
    TFrmSelectSmena dlg(shifts, fbGetGenValue(conn, QStringLiteral("GEN_ID_SMENA")), parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.chosen();
}

// --- TFrmEReports ------------------------------------------------------------------------------

TFrmEReports::TFrmEReports(FbDataset& dataset, QWidget* parent) : TCardForm(dataset, parent) {
    m_plain = true;
    setWindowTitle(QStringLiteral("Отчет"));
    auto* form = new QFormLayout(this);
    EIdx = new QSpinBox;
    EIdx->setRange(-999999, 999999);
    EName = new QLineEdit;
    EName->setMaxLength(250);
    CmbTip = new QComboBox;
    // The caption is what the user sees; the kind's number travels with it as the entry's data.
    for (const auto& [kind, caption] : ReportKindCardItems())
        CmbTip->addItem(caption, kind);
    ELevel = new QSpinBox;
    ELevel->setRange(0, 999999);
    EKomment = new QPlainTextEdit;
    // Tab moves on to the next editor instead of putting a tab character into the comment.
    EKomment->setTabChangesFocus(true);
    CbFav = new QCheckBox(QStringLiteral("Избран"));
    form->addRow(QStringLiteral("Порядок"), EIdx);
    form->addRow(QStringLiteral("Наименование"), EName);
    form->addRow(QStringLiteral("Тип отчета"), CmbTip);
    form->addRow(QStringLiteral("Уровень доступа"), ELevel);
    form->addRow(QStringLiteral("Комментарий"), EKomment);
    // The empty label keeps the check box in line with the editors above, since it carries its own
    // caption.
    form->addRow(QString(), CbFav);
    // Each editor is tied to its field by name, so the names must match those of the list's
    // dataset.
    bind(EIdx, QStringLiteral("IDX"));
    bind(EName, QStringLiteral("FORM_NAME"));
    bind(CmbTip, QStringLiteral("FORM_TIP"));
    bind(ELevel, QStringLiteral("USER_LEVEL"));
    bind(EKomment, QStringLiteral("KOMMENT"));
    bind(CbFav, QStringLiteral("IS_FAV"));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(box);
    setMinimumWidth(480);
}
