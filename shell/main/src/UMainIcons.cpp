/*
 * Supplies an icon for each name in a fixed table, from the icon theme where it has one and
 * otherwise as a drawn tile with a short mark. MainIcon is the usual way in: it looks in its
 * cache, then in the theme, then falls back to MainIconTile, and stores the result. The other
 * functions expose the steps separately. Pixmaps and the unguarded static cache tie this code to
 * the GUI thread.
 */
#include "shell/UMainIcons.h"

#include "shell/UProgramLook.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

// The strings are literals; mark is UTF-8 and must be decoded as such, while name and theme are
// plain Latin-1.
struct IconDef {
    const char* name;
    const char* theme; // the icon of the theme
    QRgb colour;       // the program's own tile, when the theme lacks the icon
    const char* mark;
};

// Tile colours by group, written as RRGGBB without alpha. QColor::fromRgb ignores the alpha byte,
// so the zero there still gives an opaque tile.
constexpr QRgb kSpr = 0x2F6FB5;
constexpr QRgb kJurn = 0x2E8B57;
constexpr QRgb kAdm = 0xC0602A;
constexpr QRgb kHelp = 0x7A4FA8;
constexpr QRgb kCmd = 0x4F6D8A;

// One icon per action: no two names share a theme icon or a tile.
constexpr IconDef kIcons[] = {
    {"ASprUsers", "system-users", kSpr, "Пл"},
    {"ASprTov", "package", kSpr, "ТУ"},
    {"ASprEquipments", "computer", kSpr, "Об"},
    {"ASprKabs", "view-grid", kSpr, "Кб"},
    {"ASprPrice", "tag", kSpr, "ПЛ"},
    {"ASprPred", "x-office-address-book", kSpr, "Кт"},
    {"AStat", "view-financial-category", kSpr, "Ст"},
    {"ASprSmens", "view-calendar-day", kSpr, "См"},
    {"ASprKassa", "wallet-open", kSpr, "Кс"},
    {"ASprReports", "office-report", kSpr, "От"},
    {"AJurnReserv", "view-calendar-list", kJurn, "Пр"},
    {"AJurnKassa", "view-financial-account-cash", kJurn, "КД"},
    {"ARegKassa", "view-financial-list", kJurn, "РК"},
    {"AAdmChangeUser", "system-switch-user", kAdm, "СП"},
    {"AAdmChangeDB", "network-server-database", kAdm, "СБ"},
    {"AAdmBackupDB", "archive-insert", kAdm, "Рз"},
    {"AAdmRestoreDB", "archive-extract", kAdm, "ВК"},
    {"AAdmMonitor", "view-history", kAdm, "ДП"},
    {"AAdmProgProperty", "configure", kAdm, "Нс"},
    {"AHelp", "help-contents", kHelp, "?"},
    {"AAbout", "help-about", kHelp, "i"},
    {"add", "list-add", kCmd, "+"},
    {"edit", "document-edit", kCmd, "…"},
    {"delete", "edit-delete", 0xB03A3A, "−"},
    {"copy", "edit-copy", kCmd, "⧉"},
    {"refresh", "view-refresh", kCmd, "↻"},
    {"close", "window-close", 0x707070, "×"},
    {"print", "document-print", kCmd, "П"},
    {"help", "help-contextual", kHelp, "¿"},
    {"filter", "view-filter", kCmd, "Ф"},
    {"app", "applications-office", 0x1E5A8C, "Б"},
    {"favourite", "favorite", 0xD9A400, "★"},
};

const IconDef* findIcon(const QString& name) {
    for (const IconDef& d : kIcons)
        if (name == QLatin1String(d.name))
            return &d;
    return nullptr;
}

QPixmap tile(int size, const QColor& colour, const QString& mark) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The corner radius grows with the tile: 3.2 at 16 pixels, 6.4 at 32.
    const qreal r = size / 5.0;
    p.setPen(QPen(colour.darker(130), size >= 32 ? 1.5 : 1.0));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), r, r);
    QFont f;
    f.setBold(true);
    // A single character gets a larger font than a pair, which has to share the width. At 16
    // pixels the integer division gives 10 against 7, at 32 it gives 20 against 14.
    f.setPixelSize(mark.size() > 1 ? size * 9 / 20 : size * 13 / 20);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, mark);
    return pm;
}

} // namespace

QStringList MainIconNames() {
    QStringList names;
    for (const IconDef& d : kIcons)
        names << QString::fromLatin1(d.name);
    return names;
}

// Gives a null string for an unknown name, which MainIcon takes as a reason to skip the theme.
QString MainIconThemeName(const QString& name) {
    const IconDef* d = findIcon(name);
    return d ? QString::fromLatin1(d->theme) : QString();
}

// An unknown name still gets a tile: grey, with its first letter in upper case, so "save" shows
// "S". An empty name gives a blank tile.
QIcon MainIconTile(const QString& name) {
    const IconDef* d = findIcon(name);
    const QColor colour = d ? QColor::fromRgb(d->colour) : QColor(0x808080);
    const QString mark = d ? QString::fromUtf8(d->mark) : name.left(1).toUpper();
    QIcon icon;
    // Both sizes are drawn separately, because the font and the outline are chosen per size and do
    // not come from scaling.
    icon.addPixmap(tile(16, colour, mark));
    icon.addPixmap(tile(32, colour, mark));
    return icon;
}

QIcon MainIcon(const QString& name) {
    // Lives as long as the program. A name once stored keeps its icon, even if the theme changes
    // later.
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    // Runs before the lookup in the theme below, and only for names that are not cached yet.
    UseProgramIconTheme();
    const QString themed = MainIconThemeName(name);
    QIcon icon = themed.isEmpty() ? QIcon() : QIcon::fromTheme(themed);
    if (icon.isNull())
        icon = MainIconTile(name);
    cache.insert(name, icon);
    return icon;
}
