// Value conversions and display formats of the expression language.
#include "report/ExpressionValue.h"

#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>

namespace brindova::report::values {

bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return v.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    case QMetaType::QString: {
        bool ok = false;
        v.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    default:
        return false;
    }
}

namespace {
std::optional<double> parseNumber(const QString& text) {
    QString s = text.trimmed();
    s.remove(QChar(0x00A0));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}
} // namespace

bool isNumber(const QVariant& v) {
    if (isInteger(v))
        return true;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return true;
    case QMetaType::QString:
        return parseNumber(v.toString()).has_value();
    default:
        return false;
    }
}

double toDouble(const QVariant& v) {
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::QString) {
        if (auto d = parseNumber(v.toString()))
            return *d;
        throw ReportError(text("Значение «%1» не является числом").arg(v.toString()));
    }
    if (!isNumber(v))
        throw ReportError(text("Значение «%1» не является числом").arg(toText(v)));
    return v.toDouble();
}

qint64 toInt64(const QVariant& v) {
    if (isInteger(v))
        return v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong()
                                                : v.toLongLong();
    const double d = std::trunc(toDouble(v));
    if (!(d >= -9.2e18 && d <= 9.2e18))
        throw ReportError(text("Число %1 вне допустимого диапазона").arg(d));
    return qint64(d);
}

bool toBool(const QVariant& v) {
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return toDouble(v) != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false") || s.isEmpty())
            return false;
    }
    throw ReportError(text("Значение «%1» не является логическим").arg(toText(v)));
}

QString toText(const QVariant& v) {
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d) || std::isinf(d))
            return QString::number(d);
        QString s = QString::number(d, 'g', 15);
        s.replace(QLatin1Char('.'), QLatin1Char(','));
        return s;
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    default:
        return v.toString();
    }
}

QDateTime toDateTime(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        for (const char* f : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy",
                              "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime d = QDateTime::fromString(s, QLatin1String(f));
            if (d.isValid())
                return d;
        }
        const QDateTime iso = QDateTime::fromString(s, Qt::ISODate);
        if (iso.isValid())
            return iso;
        break;
    }
    default:
        break;
    }
    throw ReportError(text("Значение «%1» не является датой").arg(toText(v)));
}

QString formatNumber(const QString& pattern, double value) {
    if (std::isnan(value) || std::isinf(value))
        return QString::number(value);
    // Sections for positive;negative;zero as in the classic FormatFloat.
    const QStringList sections = pattern.split(QLatin1Char(';'));
    QString p = sections.value(0);
    bool useNegativeSection = false;
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        p = sections[1];
        useNegativeSection = true;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        p = sections[2];
    }
    if (p.isEmpty())
        return toText(value);
    // Literal prefix and suffix around the digit placeholders.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p[i] == QLatin1Char('0') || p[i] == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A separator just before the first placeholder belongs to the number (".##").
    if (first > 0 && (p[first - 1] == QLatin1Char('.') || p[first - 1] == QLatin1Char(',')))
        --first;
    if (first < 0)
        return p;
    const QString prefix = p.left(first);
    QString suffix = p.mid(last + 1);
    const QString body = p.mid(first, last - first + 1);
    double v = useNegativeSection ? std::fabs(value) : value;
    if (suffix.contains(QLatin1Char('%')))
        v *= 100;
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);
    const bool grouping = intPart.contains(QLatin1Char(','));
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = int(fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#')));
    const double rounded = roundHalfAway(v, maxFrac);
    QString digits = QString::number(std::fabs(rounded), 'f', maxFrac);
    QString ip = digits, fp;
    if (maxFrac > 0) {
        ip = digits.section(QLatin1Char('.'), 0, 0);
        fp = digits.section(QLatin1Char('.'), 1, 1);
        while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
            fp.chop(1);
    }
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (grouping) {
        QString g;
        for (qsizetype i = 0; i < ip.size(); ++i) {
            if (i > 0 && (ip.size() - i) % 3 == 0)
                g += QLatin1Char(' ');
            g += ip[i];
        }
        ip = g;
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += QLatin1Char(',') + fp;
    if (out.isEmpty())
        out = QStringLiteral("0");
    if (rounded < 0 && !useNegativeSection)
        out.prepend(QLatin1Char('-'));
    return prefix + out + suffix;
}

QString formatDateTime(const QString& pattern, const QDateTime& value) {
    if (!value.isValid())
        return {};
    static const QStringList months = {
        QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
        QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
        QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
        QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря")};
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    qsizetype i = 0;
    auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern[i + n].toLower() == c)
            ++n;
        return n;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    while (i < pattern.size()) {
        const QChar c = pattern[i].toLower();
        if (pattern[i] == QLatin1Char('"') || pattern[i] == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(pattern[i], i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        qsizetype n = 0;
        if (c == QLatin1Char('y')) {
            n = run(c);
            out += n <= 2 ? two(d.year() % 100) : QString::number(d.year());
        } else if (c == QLatin1Char('m')) {
            n = run(c);
            out += n == 1 ? QString::number(d.month())
                          : (n == 2 ? two(d.month()) : months[d.month() - 1]);
        } else if (c == QLatin1Char('d')) {
            n = run(c);
            out += n == 1 ? QString::number(d.day()) : two(d.day());
        } else if (c == QLatin1Char('h')) {
            n = run(c);
            out += n == 1 ? QString::number(t.hour()) : two(t.hour());
        } else if (c == QLatin1Char('n')) {
            n = run(c);
            out += n == 1 ? QString::number(t.minute()) : two(t.minute());
        } else if (c == QLatin1Char('s')) {
            n = run(c);
            out += n == 1 ? QString::number(t.second()) : two(t.second());
        } else {
            out += pattern[i];
            n = 1;
        }
        i += n;
    }
    return out;
}

QVariant numberResult(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
        return qint64(d);
    return d;
}

double roundHalfAway(double v, int digits) {
    const double scale = std::pow(10.0, digits);
    // The small nudge keeps 2.675 (stored as 2.67499999...) rounding as written.
    const double scaled = v * scale;
    const double r = std::round(scaled + (scaled >= 0 ? 1e-9 : -1e-9));
    return r / scale;
}

} // namespace brindova::report::values
