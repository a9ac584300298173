/*
 * Carries signals into the Qt event loop: the handler writes the signal number as one byte to a
 * socket pair, and a notifier on the other end emits the matching Qt signal from the loop. The
 * descriptors are global, so only one instance may live at a time.
 */
#include "vquitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};

void onSignal(int signum)
{
    const unsigned char b = static_cast<unsigned char>(signum);
    if (g_fds[0] >= 0) {
        // The write end is non-blocking, so a full buffer drops the byte instead of hanging the
        // handler.
        ssize_t n = ::write(g_fds[0], &b, 1);
        (void)n;
    }
}
}

VQuitSignals::VQuitSignals(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    ::fcntl(g_fds[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VQuitSignals::onReadable);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGUSR1, &sa, nullptr);
}

// Default handling is restored before the descriptors close, so a later signal no longer reaches
// onSignal.
VQuitSignals::~VQuitSignals()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGUSR1, SIG_DFL);
    if (g_fds[0] >= 0) {
        ::close(g_fds[0]);
        ::close(g_fds[1]);
        g_fds[0] = g_fds[1] = -1;
    }
}

void VQuitSignals::onReadable()
{
    unsigned char b = 0;
    // Takes one byte per activation; the notifier fires again while more are waiting.
    if (::read(g_fds[1], &b, 1) != 1)
        return;
    if (b == SIGUSR1) {
        emit aliveAsked();
        return;
    }
    emit quitRequested(b);
    QCoreApplication::quit();
}
