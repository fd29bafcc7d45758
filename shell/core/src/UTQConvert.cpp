/*
 * Converts between variants, texts, numbers and dates, answering bad input with a plain value such
 * as 0, an empty text or a null date instead of an exception. The conversions from a variant to a
 * whole number share toInt64Checked, which reports failure by its result so that each caller can
 * choose its own substitute. Some texts have a fixed form, while times, short dates and the
 * decimal sign on reading follow the locale. The program's version sits in a marker inside the
 * binary: GetFileVersion searches a file for it, and ProgramVersionText reads it from memory.
 */
#include "shell/UTQConvert.h"

#include "BrindovaVersion.h"

#include <QByteArrayView>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

// Kept in every binary that links the conversions, so GetFileVersion finds the program's
// version in its own file.
[[gnu::used]] const char kFileVersionMarker[] = BRINDOVA_FILE_VERSION_MARKER;

// The marker is read as this edge byte, the tag, the version text and the edge byte again.
constexpr char kMarkerEdge = '\x01';
constexpr QByteArrayView kMarkerTag = "BRINDOVA-FILEVERSION:";

// The value in out counts only when the result is true.
bool toInt64Checked(const QVariant& v, qint64& out) {
    if (!v.isValid() || v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        out = v.toBool() ? 1 : 0;
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        out = v.toLongLong();
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        qulonglong u = v.toULongLong();
        // A larger number would turn negative in the cast below.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        out = qint64(u);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // So 2.5 gives 2 and 3.5 gives 4.
        double d = std::nearbyint(v.toDouble()); // half to even, as variants round
        // The bound lies just under the limit of 64 bits, about 9.22e18, so the cast cannot
        // overflow.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return false;
        out = qint64(d);
        return true;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        QString t = v.toString().trimmed();
        bool ok = false;
        // Whole numbers are tried first because a double would lose the last digits of long ones.
        out = t.toLongLong(&ok);
        if (ok)
            return true;
        if (t.isEmpty())
            return false;
        bool fok = false;
        // Comma and dot both serve as the decimal sign: "2,5" is read as 2.5 and then rounded to
        // 2.
        double d = QLocale::c().toDouble(QString(t).replace(u',', u'.'), &fok);
        if (!fok)
            return false;
        return toInt64Checked(std::nearbyint(d), out);
    }
    default:
        return false;
    }
}

} // namespace

// A number outside the range of int gives 0 and is not cut to its low bits.
int SafeVarToInt(const QVariant& value) {
    qint64 n = 0;
    if (!toInt64Checked(value, n) || n < std::numeric_limits<int>::min() ||
        n > std::numeric_limits<int>::max())
        return 0;
    return int(n);
}

QString IntToStrSafe(int value) {
    return QString::number(value);
}

QString FloatToStrDot(double value) {
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    // Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 gives "0.3".
    QString s = QString::number(value, 'g', 15);
    qsizetype e = s.indexOf(u'e');
    if (e < 0)
        return s;
    // Exponent as "E20" / "E-7": no plus sign, no leading zeros.
    QString mant = s.left(e);
    // The conversion drops the sign and zeros: "1e+20" becomes "1E20".
    int exp = s.mid(e + 1).toInt();
    return mant + u'E' + QString::number(exp);
}

QString DateToStrDMY(const QDateTime& value) {
    return value.isValid() ? DateToStrDMY(value.date()) : QString();
}

QString DateToStrDMY(const QDate& value) {
    return value.isValid() ? value.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString LongTimeFormat() {
    // Matches the time zone part of a format: "HH:mm:ss t" becomes "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    const QString f = QLocale().timeFormat(QLocale::LongFormat).remove(zone).trimmed();
    return f.isEmpty() ? QStringLiteral("HH:mm:ss") : f;
}

QString DateTimeToStrShort(const QDateTime& value) {
    if (!value.isValid())
        return {};
    const QLocale loc;
    QString out = loc.toString(value.date(), QLocale::ShortFormat);
    // Midnight counts as a date without a time.
    if (value.time() != QTime(0, 0))
        out += QLatin1Char(' ') + loc.toString(value.time(), LongTimeFormat());
    return out;
}

int StrToIntSafe(const QString& text) {
    bool ok = false;
    int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

// Takes exactly dd.mm.yy and places the year in 2000 to 2099: "05.03.24" is 5 March 2024. The
// separators are not checked. The ten characters that DateToStrDMY writes are refused.
QDate StrToDateDMY(const QString& text) {
    if (text.size() != 8)
        return {};
    auto two = [&](int at) {
        QChar a = text[at], b = text[at + 1];
        // isDigit also accepts digits of other scripts, which the arithmetic below could not
        // handle.
        if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
            return -1;
        return (a.unicode() - '0') * 10 + (b.unicode() - '0');
    };
    int d = two(0), m = two(3), y = two(6);
    if (d < 0 || m < 0 || y < 0)
        return {};
    // Catches days that do not exist, such as "31.02.24".
    QDate date(2000 + y, m, d);
    return date.isValid() ? date : QDate();
}

double StrToFloatDot(const QString& text) {
    if (text.isEmpty())
        return 0;
    QLocale loc;
    // Otherwise "1,234" would read as 1234 where the comma separates thousands; now it gives 0.
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    QString t = text.trimmed();
    if (t.contains(u'.'))
        t.replace(QStringLiteral("."), loc.decimalPoint());
    bool ok = false;
    double d = loc.toDouble(t, &ok);
    return ok && std::isfinite(d) ? d : 0;
}

// An empty variant gives an empty text, one that cannot be converted gives "0".
QString VarToStrInt64(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    qint64 n = 0;
    return toInt64Checked(value, n) ? QString::number(n) : QStringLiteral("0");
}

qint64 VersionStrToNum(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return 0;
    qint64 n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = parts[i].toInt(&ok, 10);
        if (!ok)
            return 0;
    }
    return n[0] * 1000000 + n[1] * 10000 + n[2] * 100 + n[3];
}

QString VersionNumToStr(qint64 number) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(number / 1000000)
        .arg((number % 1000000) / 10000)
        .arg((number % 10000) / 100)
        .arg(number % 100);
}

QString GetFileVersion(const QString& fileName) {
    if (fileName.isEmpty())
        return {};
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Owns the bytes when the file cannot be mapped, and must outlive the view declared next.
    QByteArray copy;
    QByteArrayView data;
    if (uchar* p = f.size() > 0 ? f.map(0, f.size()) : nullptr)
        data = QByteArrayView(p, f.size());
    else
        data = copy = f.readAll();
    // The tag alone also occurs where this function keeps it; only a tag between the edge
    // bytes with a version text inside is the marker.
    for (qsizetype at = data.indexOf(kMarkerTag); at >= 0; at = data.indexOf(kMarkerTag, at + 1)) {
        if (at == 0 || data[at - 1] != kMarkerEdge)
            continue;
        qsizetype b = at + kMarkerTag.size(), e = b;
        // The version may have up to 64 digits, dots and spaces; the loop stops at the end of the
        // data too.
        while (e < data.size() && e - b < 64 &&
               ((data[e] >= '0' && data[e] <= '9') || data[e] == '.' || data[e] == ' '))
            ++e;
        if (e > b && e < data.size() && data[e] == kMarkerEdge)
            return QString::fromLatin1(data.sliced(b, e - b));
    }
    return {};
}

QString GetFileVersionFirst(const QString& fileName) {
    return GetFileVersion(fileName).trimmed();
}

QString ProgramVersionText() {
    // Read through the marker so that it is referenced as well as kept.
    QByteArrayView m(kFileVersionMarker);
    // Skips the first edge byte and the tag; the 2 taken off the length are the two edge bytes.
    return QString::fromLatin1(m.sliced(1 + kMarkerTag.size(), m.size() - kMarkerTag.size() - 2));
}

qint64 ProgramVersionNumber() {
    return VersionStrToNum(ProgramVersionText());
}
