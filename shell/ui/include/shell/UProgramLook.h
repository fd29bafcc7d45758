#pragma once

#include <QObject>
#include <QProxyStyle>
#include <QString>

class QFileDialog;
class QMessageBox;

// One look for every window of the program, its start-up dialogs and Qt's own dialogs and
// message boxes alike.

// The program's icons come from the Breeze theme it ships with, whatever the desktop's theme:
// the ribbon, the tool bars, the dialogs' buttons and the message boxes draw from one set.
// Where Breeze is not installed the desktop's theme stays, Breeze standing behind it.
void UseProgramIconTheme();

// The application's style with the program's icons for message boxes and dialog buttons.
class TProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap sp, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// A message box's title fits its title bar: the box is widened for it, and a title too long for
// any box becomes short with its detail in the text. A title that ends with the text's first
// line keeps only what comes before it; any other goes to the head of the text, the program's
// name taking its place. Done once per box, before it is first shown.
void FitMessageBox(QMessageBox& box);
// How wide a message box may grow for its title before the title is made short.
inline constexpr int kMessageBoxTitleLimit = 520;

// Qt's own file dialog shows sizes, kinds and dates whole: those columns take the width their
// texts need (as the folder's files arrive) and the names the rest, in a dialog wide enough for
// both where the screen allows. Done once per dialog, before it is first shown.
void FitFileDialog(QFileDialog& dialog);
// The width a file dialog takes at least.
inline constexpr int kFileDialogWidth = 860;

// Installs the look for the application's life (the program's main creates it first thing):
// the icon theme and style above, and for every dialog and message box before it shows its
// title bar's buttons (SetDialogTitleButtons), its title (FitMessageBox), its columns
// (FitFileDialog) and its place within the screen (FitToScreen). Uninstalled when destroyed; the
// icons stay.
class TProgramLook : public QObject {
public:
    TProgramLook();
    ~TProgramLook() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
