#pragma once

#include "planner/DayPlanner.h"

#include <QStringList>

// A busy day of a large club for the benchmark and the demo picture: 50 halls, each with about
// twenty sales of half an hour to three hours between 08:00 and 08:00 of the next day, some
// overlapping, coloured as the sales journal colours them. The same every run.
inline void fillBusyDay(DayPlanner& planner, const QDate& day, int halls = 50) {
    static const char* const kNames[] = {
        "Бильярдный зал", "Караоке «Россия»", "Сауна", "VIP-комната", "Зал", "Кабинет"};
    // The journal's state colours as they come from the settings (0x00BBGGRR).
    static const int kColors[] = {0x0080FF80, 0x00FFC080, 0x0080FFFF,
                                  0x00C0C0FF, 0x00E0E0E0, 0x00FF80FF};
    static const char* const kClients[] = {"Иванов",        "Петрова",  "Сидоренко",
                                           "ООО «Рассвет»", "Кузнецов", "День рождения",
                                           "Корпоратив"};
    QStringList captions{QStringLiteral("Номера")};
    for (int h = 0; h < halls; ++h)
        captions.append(QStringLiteral("%1 %2").arg(QString::fromUtf8(kNames[h % 6])).arg(h + 1));
    planner.setPositionCaptions(captions);
    planner.setDay(day);
    planner.setDisplayUnit(30);
    planner.setDisplayStart(16);
    planner.setDisplayEnd(64);
    planner.setTitle(QStringLiteral("Загрузка комплекса на %1").arg(day.toString("dd.MM.yyyy")));

    quint32 seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    const QDateTime dayStart(day, QTime(8, 0));
    planner.beginUpdate();
    planner.clearItems();
    for (int h = 0; h < halls; ++h) {
        int minute = next(4) * 30;
        for (int k = 0; k < 20; ++k) {
            const int length = 30 * (1 + next(3));
            // Now and then a sale booked over the previous one.
            const int start = next(7) == 0 ? std::max(0, minute - 60) : minute;
            PlannerItem it;
            it.start = dayStart.addSecs(qint64(start) * 60);
            it.end = it.start.addSecs(qint64(length) * 60);
            it.position = h;
            const QString client = QString::fromUtf8(kClients[next(7)]);
            it.caption = QStringLiteral("%1 %2").arg(next(5) * 500).arg(client);
            it.hint = QStringLiteral("%1, %2 чел.").arg(client).arg(1 + next(8));
            it.color = it.gradientEnd = fromWinColor(kColors[next(6)]);
            it.captionBackground = QColor(240, 240, 240);
            it.tag = h * 100 + k;
            planner.addItem(it);
            minute = std::max(minute, start + length) + 15 * next(3);
            if (minute >= 24 * 60)
                break;
        }
    }
    planner.endUpdate();
}
