#include "shell/UMainIcons.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

struct IconDef {
    const char* name;
    QRgb colour;
    const char* mark;
};

constexpr QRgb kSpr = 0x2F6FB5;
constexpr QRgb kJurn = 0x2E8B57;
constexpr QRgb kAdm = 0xC0602A;
constexpr QRgb kHelp = 0x7A4FA8;
constexpr QRgb kCmd = 0x4F6D8A;

constexpr IconDef kIcons[] = {
    {"ASprUsers", kSpr, "Пл"},
    {"ASprTov", kSpr, "ТУ"},
    {"ASprEquipments", kSpr, "Об"},
    {"ASprKabs", kSpr, "Кб"},
    {"ASprPrice", kSpr, "ПЛ"},
    {"ASprPred", kSpr, "Кт"},
    {"AStat", kSpr, "Ст"},
    {"ASprSmens", kSpr, "См"},
    {"ASprKassa", kSpr, "Кс"},
    {"ASprReports", kSpr, "От"},
    {"AJurnReserv", kJurn, "Пр"},
    {"AJurnKassa", kJurn, "Кс"},
    {"ARegKassa", kJurn, "РК"},
    {"AAdmChangeUser", kAdm, "СП"},
    {"AAdmChangeDB", kAdm, "СБ"},
    {"AAdmBackupDB", kAdm, "РК"},
    {"AAdmRestoreDB", kAdm, "ВК"},
    {"AAdmMonitor", kAdm, "ДП"},
    {"AAdmProgProperty", kAdm, "Нс"},
    {"AHelp", kHelp, "?"},
    {"AAbout", kHelp, "i"},
    {"add", kCmd, "+"},
    {"edit", kCmd, "…"},
    {"delete", 0xB03A3A, "−"},
    {"copy", kCmd, "⧉"},
    {"refresh", kCmd, "↻"},
    {"close", 0x707070, "×"},
    {"print", kCmd, "П"},
    {"help", kHelp, "?"},
    {"filter", kCmd, "Ф"},
    {"app", 0x1E5A8C, "Б"},
    {"favourite", 0xD9A400, "★"},
};

QPixmap tile(int size, const QColor& colour, const QString& mark) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = size / 5.0;
    p.setPen(QPen(colour.darker(130), size >= 32 ? 1.5 : 1.0));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), r, r);
    QFont f;
    f.setBold(true);
    f.setPixelSize(mark.size() > 1 ? size * 9 / 20 : size * 13 / 20);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, mark);
    return pm;
}

} // namespace

QIcon MainIcon(const QString& name) {
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    QColor colour(0x808080);
    QString mark = name.left(1).toUpper();
    for (const IconDef& s : kIcons)
        if (name == QLatin1String(s.name)) {
            colour = QColor::fromRgb(s.colour);
            mark = QString::fromUtf8(s.mark);
            break;
        }
    QIcon icon;
    icon.addPixmap(tile(16, colour, mark));
    icon.addPixmap(tile(32, colour, mark));
    cache.insert(name, icon);
    return icon;
}
