#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// The program's image lists: each action's icon from the Breeze icon theme, at every size the
// ribbon (32) and the tool bars (16) ask for. Where the theme is not installed, or lacks an
// icon, the program draws its own tile (a coloured square with a short mark) instead.
//
// Names: the main window's action names ("ASprUsers", ...) and the list windows' common
// commands: "add", "edit", "delete", "copy", "refresh", "close", "print", "help", "filter",
// "app" (the program), "favourite" (a favourite report template in the print menus). An unknown
// name gives a grey tile with its first letter.
QIcon MainIcon(const QString& name);
// Every name the program has an icon of, and the theme icon it takes for one (empty when
// unknown).
QStringList MainIconNames();
QString MainIconThemeName(const QString& name);
// The program's own tile for the name.
QIcon MainIconTile(const QString& name);
