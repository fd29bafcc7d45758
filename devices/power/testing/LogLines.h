// The program log read back by tests: the lines written after a mark, each as "[K] text" for a
// line of kind K and as the bare text for a plain line (date and time dropped). Dates and times
// must be written without blanks, as the Russian locale that the tests set writes them.
#pragma once

#include "shell/ULog.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

class LogLines {
public:
    LogLines() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        if (LogFileName().isEmpty())
            StartLog();
        mark();
    }
    // Later reads start from here.
    void mark() { m_from = QFile(LogFileName()).size(); }
    // The lines written since the mark.
    QStringList lines() const {
        QFile f(LogFileName());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_from))
            return {};
        static const QRegularExpression kinded(QStringLiteral("^\\S+ :(.): \\S+ (.*)$"));
        static const QRegularExpression plain(QStringLiteral("^\\S+ \\S+ (.*)$"));
        QStringList out;
        for (const QString& line :
             QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (const auto m = kinded.match(line); m.hasMatch())
                out << QStringLiteral("[%1] %2").arg(m.captured(1), m.captured(2));
            else if (const auto p = plain.match(line); p.hasMatch())
                out << p.captured(1);
            else
                out << line;
        }
        return out;
    }
    // The lines since the mark, and a new mark after them.
    QStringList take() {
        const QStringList out = lines();
        mark();
        return out;
    }

private:
    qint64 m_from = 0;
};
