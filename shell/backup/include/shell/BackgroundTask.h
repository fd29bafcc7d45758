#pragma once

#include <QObject>
#include <QString>
#include <functional>

// What a piece of work on another thread reports while it runs. Each member may be empty.
struct WorkReport {
    std::function<void(const QString& line)> line; // a line of the engine's output
    std::function<void(int percent)> percent;      // share done, 0 to 100
    std::function<void(qint64 bytes)> transferred; // bytes moved where the share is not known
};

// Runs work on a thread of its own while the calling (interface) thread keeps serving its
// events: timers fire and windows repaint. What the work reports reaches the calling thread as
// queued signals, in order, all of them before run() returns. run() returns when the work has
// ended and throws again, on the calling thread, whatever the work threw.
class BackgroundTask : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void run(const std::function<void(const WorkReport& report)>& work);

signals:
    void line(const QString& line);
    void percent(int percent);
    void transferred(qint64 bytes);
};
