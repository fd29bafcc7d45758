#pragma once

// Makes the texts the program does not word itself Russian: Qt's own (message box buttons, the
// file, colour, font and print dialogs, edit menus, calendars; the Russian locale when the
// system gives none, the file dialogs' dates and sizes then written in it too), read from the
// program's folder "translations" or else from Qt's, and the grids' (empty view, header menu),
// the latter from the string dictionary. Run once, right after the application object is made and
// before any window; what it sets lasts until the program ends.
void LocalizePacks();
