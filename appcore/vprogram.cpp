#include "vprogram.h"

#include "valsaconfig.h"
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

// Says in the log when a panel of the window comes up: the panels are what
// closePanels takes down on the way out, and a log that names them tells a
// field report (and a test) what was on screen.
class PanelShownLog : public QObject
{
public:
    explicit PanelShownLog(const QWidget* window)
        : m_window(window)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->parent() == m_window && watched->isWidgetType()
            && qobject_cast<QDialog*>(watched))
            qCDebug(logSystem).noquote() << "panel open:" << watched->metaObject()->className()
                                         << watched->objectName();
        return false;
    }

private:
    const QWidget* m_window;
};
// With the window gone (its workers stopped and the transmitter released):
// a clock change asked for is not cut half-way, nor is a switch-off of the
// Wi-Fi/Bluetooth module (one cut short would leave a radio on against the
// store), within one bound for both, while the start-up's services, the
// codec's mixer and the backlight start nothing more. The module's
// switch-offs are marked so where they are queued; a switch-on (or a line
// that waits on a bus for one) is dropped, or ended where it runs: the
// program ends, and its next start switches the module as the store says.
// The queues run side by side meanwhile; a command still running when the
// bound is out ends with the application.
void finishQueues()
{
    VCommandQueue::startup()->cancel();
    // Nothing anyone waits for: the codec's mixer and the backlight are set
    // again at the next start. A line still running ends with the program.
    VCommandQueue::codec()->cancel();
    VCommandQueue::backlight()->cancel();
    const QDeadlineTimer bound(kQuitQueuesMs);
    const auto remaining = [&bound] { return int(qMax<qint64>(0, bound.remainingTime())); };
    if (vnmisc_clock_commands_pending()) {
        qCDebug(logSystem, "[INFO] quit: letting the clock queue finish, at most %d ms", remaining());
        if (vnmisc_finish_clock_commands(remaining()))
            qCDebug(logSystem) << "[INFO] quit: the clock queue has finished";
    }
    VCommandQueue* module = VCommandQueue::module();
    if (!module->isIdle()) {
        qCDebug(logSystem, "[INFO] quit: letting the module queue finish, at most %d ms", remaining());
        if (module->finishForQuit(remaining()))
            qCDebug(logSystem) << "[INFO] quit: the module queue has finished";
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
