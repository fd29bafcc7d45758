#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (logging out, shutting the machine down, `kill`, Ctrl+C) end the
// program as closing its main window does. The signal handler only writes the signal's number
// into a pipe; the Qt loop reads it and asks for the end, so everything else runs on the
// interface thread between two events (a device call in progress first ends).
//
// The end: every open modal dialog is closed as by its close box, and so is any dialog shown
// after that (the start-up then ends as the user's Cancel ends it); then the main window is
// closed, which closes the tabs, stores the layouts and closes the fiscal register.
class TProgramEnd : public QObject {
    Q_OBJECT
public:
    explicit TProgramEnd(QObject* parent = nullptr);
    ~TProgramEnd() override;

    // Installs the handlers of the three signals (once per process); false when the pipe or a
    // handler cannot be set up.
    bool watchSignals();
    // The window whose close ends the program, once it exists.
    void setMainWindow(QWidget* w);
    // Whether the end was asked for (then no new window should open).
    bool requested() const { return m_requested; }
    // The signal that asked for it (0 when asked otherwise).
    int signalNumber() const { return m_signal; }

public slots:
    // Ends the program as described above.
    void request(int signo = 0);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void readSignal();
    void closeModals();
    void closeMainWhenSettled();
    static constexpr int kSettleMs = 50;

    QSocketNotifier* m_notifier = nullptr;
    QPointer<QWidget> m_main;
    bool m_requested = false;
    int m_signal = 0;
};
