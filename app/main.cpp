#include "mainwidget.h"
#include "valsaconfig.h"
#include "vlogcategories.h"
#include "vlogfile.h"
#include "vquitsignals.h"
#include "vsystembus.h"

#include <QApplication>
#include <QDebug>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    // Before any ALSA call and before any thread: under a sysroot the radio's
    // audio devices come from the rooted configuration, never the host's.
    VAlsaConfig::applyRootedConfig();
    std::fputs("[OK] Start KR570\n", stdout);
    std::fflush(stdout);
    for (int i = 1; i < argc; ++i)
        qDebug() << QString::fromLocal8Bit(argv[i]);

    // Under a sysroot, BlueZ and NetworkManager are the mocked ones on the
    // rooted bus, never the host's: set before anything connects.
    VSystemBus::useRootedBusWhenUnset();

    int rc = 0;
    {
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("VARNO"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("varno.example"));
        QCoreApplication::setApplicationName(QStringLiteral("KR570 App"));

        openLogFile(QDateTime::currentDateTime());
        qInstallMessageHandler(messageHandler);

        // SIGTERM and SIGINT end the event loop, so the window and its
        // workers are torn down in the normal order.
        VQuitSignals quitSignals;
        QObject::connect(&quitSignals, &VQuitSignals::quitRequested, [](int signum) {
            qCDebug(logSystem) << "[INFO] quit on signal" << signum;
        });

        auto window = std::make_unique<MainWidget>();
        window->setWriteBackOnClose(true);
        window->show();
        // The front panel's keys and knobs go to the active window: claim
        // the focus, as no window manager may be there to give it.
        window->activateWindow();
        rc = app.exec();
        // The destructor stops and joins the workers, then writes the
        // settings back, before the store goes.
        window.reset();
    }
    qInstallMessageHandler(nullptr);
    return rc;
}
