#pragma once

#include <QIcon>
#include <QString>

// The program's image lists: icons drawn by the program itself (a coloured tile with a short
// mark), each at 16 and 32 pixels, so toolbars (16) and ribbon buttons (32) share one name.
//
// Names: the main window's action names ("ASprUsers", ...) and the list windows' common
// commands: "add", "edit", "delete", "copy", "refresh", "close", "print", "help", "filter",
// "app" (the program), "favourite" (a favourite report
// template in the print menus). An unknown name gives a grey tile with its first letter.
QIcon MainIcon(const QString& name);
