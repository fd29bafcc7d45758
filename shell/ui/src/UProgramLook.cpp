#include "shell/UProgramLook.h"

#include "shell/StringDictionary.h"
#include "shell/UMyForm.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

void UseProgramIconTheme() {
    static const bool done = [] {
        // Platforms without a desktop theme (offscreen, say) look only into the resources.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& dir :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory))
            if (!paths.contains(dir))
                paths << dir;
        QIcon::setThemeSearchPaths(paths);
        const QString breeze = QStringLiteral("breeze");
        bool installed = false;
        for (const QString& dir : paths)
            installed = installed || QFile::exists(dir + QStringLiteral("/breeze/index.theme"));
        if (installed)
            QIcon::setThemeName(breeze);
        else
            QIcon::setFallbackThemeName(breeze);
        return true;
    }();
    (void)done;
}

namespace {

// The theme icon a message box or a dialog button of that kind shows (empty for other kinds).
QString programStandardIconName(QStyle::StandardPixmap sp) {
    switch (sp) {
    case QStyle::SP_MessageBoxInformation:
        return QStringLiteral("dialog-information");
    case QStyle::SP_MessageBoxWarning:
        return QStringLiteral("dialog-warning");
    case QStyle::SP_MessageBoxCritical:
        return QStringLiteral("dialog-error");
    case QStyle::SP_MessageBoxQuestion:
        return QStringLiteral("dialog-question");
    case QStyle::SP_DialogOkButton:
    case QStyle::SP_DialogYesButton:
        return QStringLiteral("dialog-ok");
    case QStyle::SP_DialogCancelButton:
    case QStyle::SP_DialogNoButton:
        return QStringLiteral("dialog-cancel");
    case QStyle::SP_DialogApplyButton:
        return QStringLiteral("dialog-ok-apply");
    case QStyle::SP_DialogCloseButton:
        return QStringLiteral("window-close");
    case QStyle::SP_DialogSaveButton:
        return QStringLiteral("document-save");
    case QStyle::SP_DialogOpenButton:
        return QStringLiteral("folder-open");
    case QStyle::SP_DialogDiscardButton:
        return QStringLiteral("edit-delete");
    case QStyle::SP_DialogResetButton:
        return QStringLiteral("edit-clear");
    case QStyle::SP_DialogHelpButton:
        return QStringLiteral("help-contents");
    case QStyle::SP_DialogRetryButton:
        return QStringLiteral("view-refresh");
    default:
        return {};
    }
}

} // namespace

QIcon TProgramStyle::standardIcon(StandardPixmap sp, const QStyleOption* option,
                                  const QWidget* widget) const {
    // Qt takes these from the theme only on some platforms and only once a theme is set; the
    // program always does, so that the start-up dialogs look as the later ones.
    const QString name = programStandardIconName(sp);
    if (!name.isEmpty()) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return QProxyStyle::standardIcon(sp, option, widget);
}

void FitMessageBox(QMessageBox& box) {
    static const char* const kFitted = "brindovaTitleFitted";
    if (box.property(kFitted).toBool())
        return;
    box.setProperty(kFitted, true);
    const QString title = box.windowTitle();
    QString shortTitle = title;
    if (TitleBarWidth(title) > kMessageBoxTitleLimit) {
        // "Ошибка подключения к базе <reason>" over a text beginning with the reason: the reason
        // is said below already.
        const QString text = box.text();
        const QString first = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!first.isEmpty() && title.size() > first.size() && title.endsWith(first))
            shortTitle = title.left(title.size() - first.size()).trimmed();
        if (shortTitle == title || TitleBarWidth(shortTitle) > kMessageBoxTitleLimit) {
            shortTitle = Dict::ProgramName;
            const bool rich = box.textFormat() == Qt::RichText ||
                              (box.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
            box.setText(rich ? title.toHtmlEscaped() + QStringLiteral("<br>") + text
                             : title + QLatin1Char('\n') + text);
        }
        box.setWindowTitle(shortTitle);
    }
    // The box takes the width of its title bar; it sizes itself from its layout when shown.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins m = grid->contentsMargins();
        const int width = TitleBarWidth(shortTitle) - m.left() - m.right();
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
    }
}

void FitFileDialog(QFileDialog& dialog) {
    static const char* const kFitted = "brindovaColumnsFitted";
    if (dialog.property(kFitted).toBool())
        return;
    dialog.setProperty(kFitted, true);
    // Qt's own dialog has the detail view; a desktop's native one has none and is left alone.
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView* h = details->header();
    h->setStretchLastSection(false);
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < h->count(); ++c)
        h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    if (dialog.width() < kFileDialogWidth)
        dialog.resize(kFileDialogWidth, dialog.height());
}

TProgramLook::TProgramLook() {
    UseProgramIconTheme();
    if (!dynamic_cast<TProgramStyle*>(QApplication::style()))
        QApplication::setStyle(
            new TProgramStyle(QStyleFactory::create(QApplication::style()->name())));
    qApp->installEventFilter(this);
}

TProgramLook::~TProgramLook() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TProgramLook::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    if ((type != QEvent::Polish && type != QEvent::Show) || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // Windows and dialogs; menus, tool tips and pop-ups place themselves.
    const Qt::WindowType kind = w->windowType();
    if (!w->isWindow() || (kind != Qt::Window && kind != Qt::Dialog))
        return false;
    auto* dialog = qobject_cast<QDialog*>(w);
    if (type == QEvent::Polish) {
        // Before the window is shown, so that the window manager knows it from the start.
        if (dialog && !w->isVisible())
            SetDialogTitleButtons(w);
        return false;
    }
    if (static_cast<QShowEvent*>(e)->spontaneous())
        return false;
    if (auto* box = qobject_cast<QMessageBox*>(w))
        FitMessageBox(*box);
    if (auto* files = qobject_cast<QFileDialog*>(w))
        FitFileDialog(*files);
    // A window takes its size and place in its own show handler (a dialog over its parent),
    // which runs after this one: it is fitted once that is done.
    QTimer::singleShot(0, w, [w] { FitToScreen(w); });
    return false;
}
