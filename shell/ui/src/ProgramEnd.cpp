#include "shell/ProgramEnd.h"

#include "shell/ULog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends: the handler writes, the loop reads. Set once for the process.
int g_pipe[2] = {-1, -1};

void onSignal(int signo) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    // Nothing else is allowed in a handler; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = saved;
}

bool openPipe() {
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    return true;
}

} // namespace

TProgramEnd::TProgramEnd(QObject* parent) : QObject(parent) {}

TProgramEnd::~TProgramEnd() {
    if (m_notifier) {
        // The program is past its loop: the signals act as they do by default again.
        for (int s : kSignals)
            std::signal(s, SIG_DFL);
    }
    if (m_requested)
        qApp->removeEventFilter(this);
}

bool TProgramEnd::watchSignals() {
    if (m_notifier)
        return true;
    if (!openPipe())
        return false;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals)
        if (::sigaction(s, &sa, nullptr) != 0)
            return false;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TProgramEnd::readSignal);
    return true;
}

void TProgramEnd::readSignal() {
    unsigned char b = 0;
    int last = 0;
    while (::read(g_pipe[0], &b, 1) == 1)
        last = b;
    if (last)
        request(last);
}

void TProgramEnd::setMainWindow(QWidget* w) {
    m_main = w;
    // Asked for before the window was there: it closes as soon as the loop runs.
    if (m_requested && m_main)
        closeMainWhenSettled();
}

void TProgramEnd::request(int signo) {
    if (!m_requested) {
        m_requested = true;
        m_signal = signo;
        WriteLogKind(QLatin1Char('I'),
                     QStringLiteral("Завершение работы по сигналу %1").arg(signo));
        qApp->installEventFilter(this);
    }
    closeModals();
    closeMainWhenSettled();
}

void TProgramEnd::closeMainWhenSettled() {
    // The main window closes once the dialogs have let go of their loops, so that nothing an
    // action runs after its dialog finds the window half closed.
    QTimer::singleShot(kSettleMs, this, [this] {
        if (QApplication::activeModalWidget()) {
            closeModals();
            closeMainWhenSettled();
        } else if (m_main) {
            m_main->close();
        }
    });
}

void TProgramEnd::closeModals() {
    // Innermost first; each nested dialog loop returns as its dialog closes.
    for (int guard = 0; guard < 64; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        modal->close();
        if (modal->isVisible()) {
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            else
                modal->hide();
        }
        if (QApplication::activeModalWidget() == modal)
            return;
    }
}

bool TProgramEnd::eventFilter(QObject* watched, QEvent* e) {
    // A dialog shown while the program ends is closed as soon as it has opened.
    if (m_requested && e->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && qobject_cast<QDialog*>(w) && w != m_main)
            QTimer::singleShot(0, w, [this] { closeModals(); });
    }
    return QObject::eventFilter(watched, e);
}
