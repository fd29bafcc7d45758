#include "shell/BackgroundTask.h"

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

void BackgroundTask::run(const std::function<void(const WorkReport& report)>& work) {
    // Signals emitted on the worker thread are queued to this object's (the caller's) thread.
    WorkReport report;
    report.line = [this](const QString& text) { emit line(text); };
    report.percent = [this](int value) { emit percent(value); };
    report.transferred = [this](qint64 bytes) { emit transferred(bytes); };

    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work(report);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Queued behind every report the work posted before it ended.
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
}
