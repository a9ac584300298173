#include "vprogram.h"

#include "valsaconfig.h"
#include "vbacklight.h"
#include "vcommandqueue.h"
#include "vlogcategories.h"
#include "vlogfile.h"
#include "vnmisc.h"
#include "vquitsignals.h"
#include "vsystembus.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vprogram {

namespace {
std::atomic<bool> g_settingsNotSaved{false};

// Says in the log when a panel of the window comes up, one opened from
// another panel (a system menu's entry) included: the window's own panels
// are what closePanels takes down on the way out (taking theirs with them),
// and a log that names them tells a field report (and a test) what was on
// screen.
class PanelShownLog : public QObject
{
public:
    explicit PanelShownLog(const QWidget* window)
        : m_window(window)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched) && overWindow(watched))
            qCDebug(logSystem).noquote() << "panel open:" << watched->metaObject()->className()
                                         << watched->objectName();
        return false;
    }

private:
    bool overWindow(const QObject* panel) const
    {
        for (const QObject* p = panel->parent(); p; p = p->parent()) {
            if (p == m_window)
                return true;
        }
        return false;
    }

    const QWidget* m_window;
};

// A factory erase under way is not cut: half an erase leaves settings the
// program never made. It gets what is left of the quit's bound; when that
// runs out, the log names each step not done (ended where it stood, or
// never started).
void finishFactoryErase(int timeoutMs)
{
    VCommandQueue* erase = VCommandQueue::factoryErase();
    if (erase->isIdle())
        return;
    qCDebug(logSystem, "[INFO] quit: letting the factory erase finish, at most %d ms", timeoutMs);
    if (erase->waitForIdle(timeoutMs)) {
        qCDebug(logSystem) << "[INFO] quit: the factory erase has finished";
        return;
    }
    qCWarning(logSystem) << "[WARN] quit: the factory erase is cut short; its steps not done follow";
    erase->finishForQuit(nullptr, 0);
}

// With the window gone (its workers stopped and the transmitter released):
// a clock change asked for is not cut half-way, nor is a switch-off of the
// Wi-Fi/Bluetooth module (one cut short would leave a radio on against the
// store), nor the backlight's last level asked, within one bound for all,
// while the start-up's services and the codec's mixer start nothing more.
// The module's switch-offs are marked so where they are queued; a switch-on
// (or a line that waits on a bus for one) is dropped, or ended where it
// runs: the program ends, and its next start switches the module as the
// store says. The queues run side by side meanwhile; a command still running
// when the bound is out ends with the application.
void finishQueues()
{
    VCommandQueue::startup()->cancel();
    // Nothing anyone waits for: the codec's mixer is set again at the next
    // start. A line still running ends with the program.
    VCommandQueue::codec()->cancel();
    const QDeadlineTimer bound(kQuitQueuesMs);
    const auto remaining = [&bound] { return int(qMax<qint64>(0, bound.remainingTime())); };
    if (vnmisc_clock_commands_pending()) {
        qCDebug(logSystem, "[INFO] quit: letting the clock queue finish, at most %d ms", remaining());
        if (vnmisc_finish_clock_commands(remaining()))
            qCDebug(logSystem) << "[INFO] quit: the clock queue has finished";
    }
    finishFactoryErase(remaining());
    VCommandQueue* module = VCommandQueue::module();
    if (!module->isIdle()) {
        qCDebug(logSystem, "[INFO] quit: letting the module queue finish, at most %d ms", remaining());
        if (module->finishForQuit(remaining()))
            qCDebug(logSystem) << "[INFO] quit: the module queue has finished";
    }
    // Last, in what is left of the bound: the screen stays at the level the
    // store keeps, not at one the last level asked replaced.
    if (!VCommandQueue::backlight()->isIdle()) {
        qCDebug(logSystem, "[INFO] quit: letting the backlight's last level be written, at most %d ms", remaining());
        if (vbacklight::finishForQuit(remaining()))
            qCDebug(logSystem) << "[INFO] quit: the backlight's last level is written";
    }
}
} // namespace

void settingsNotSaved()
{
    g_settingsNotSaved.store(true);
}

void prepareEnvironment()
{
    VAlsaConfig::applyRootedConfig();
    VSystemBus::useRootedBusWhenUnset();
}

void setUpApplication(const QString& applicationName, const QString& logPrefix)
{
    QCoreApplication::setOrganizationName(QStringLiteral("VARNO"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("varno.example"));
    QCoreApplication::setApplicationName(applicationName);
    openLogFile(QDateTime::currentDateTime(), logPrefix);
    qInstallMessageHandler(messageHandler);
}

void closePanels(QWidget* window)
{
    // Guarded: a panel's destructor may take another one with it.
    const QList<QDialog*> panels = window->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly);
    for (const QPointer<QDialog>& panel : QList<QPointer<QDialog>>(panels.begin(), panels.end())) {
        if (!panel)
            continue;
        qCDebug(logSystem).noquote() << "closing the open panel" << panel->metaObject()->className()
                                     << panel->objectName();
        delete panel.data();
    }
}

int runWindow(const std::function<std::unique_ptr<QWidget>()>& makeWindow)
{
    int rc = 0;
    g_settingsNotSaved.store(false);
    {
        VQuitSignals quitSignals;
        QObject::connect(&quitSignals, &VQuitSignals::quitRequested, [](int signum) {
            qCDebug(logSystem) << "[INFO] quit on signal" << signum;
        });
        QObject::connect(&quitSignals, &VQuitSignals::aliveAsked,
                         [] { qCDebug(logSystem) << "[INFO] window alive"; });
        std::unique_ptr<QWidget> window = makeWindow();
        PanelShownLog panelLog(window.get());
        qApp->installEventFilter(&panelLog);
        window->show();
        window->activateWindow();
        rc = QApplication::exec();
        qApp->removeEventFilter(&panelLog);
        // The destructor stops what uses the store before the store goes.
        window.reset();
    }
    finishQueues();
    if (g_settingsNotSaved.load()) {
        if (rc == 0)
            rc = kExitSettingsNotSaved;
        const QString text = QStringLiteral("[ERR] the settings could not be saved on quit, what changed since the "
                                            "last save is lost; exit status %1")
                                 .arg(rc);
        qCCritical(logSystem).noquote() << text;
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    if (VSystemBus::connectOutstanding()) {
        // The bus daemon never answered a connect: Qt's D-Bus thread sits in
        // it, and Qt's clean-up after main() would wait for that thread for
        // ever. Everything is written back by now; the thread is abandoned.
        qCWarning(logSystem) << "[WARN] quit: the system bus never answered its connect; ending without it";
        qInstallMessageHandler(nullptr);
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    qInstallMessageHandler(nullptr);
    return rc;
}

} // namespace vprogram
