#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vlogfile.h"
#include "vquitsignals.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    std::fputs("[OK] Start KR570\n", stdout);
    std::fflush(stdout);
    for (int i = 1; i < argc; ++i)
        qDebug() << QString::fromLocal8Bit(argv[i]);

    int rc = 0;
    {
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("VARNO"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("varno.example"));
        QCoreApplication::setApplicationName(QStringLiteral("KR570 App"));

        openLogFile(QDateTime::currentDateTime());
        qInstallMessageHandler(messageHandler);

        VQuitSignals quitSignals;
        QObject::connect(&quitSignals, &VQuitSignals::quitRequested, [](int signum) {
            qCDebug(logSystem) << "[INFO] quit on signal" << signum;
        });

        // The parameter store; its database is laid in the application
        // directory on the first start. (After the quit signals are caught,
        // so an early SIGINT still ends the program cleanly.)
        auto store = std::make_unique<VParamAdmin>(nullptr);

        auto window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("MainWidget"));
        window->resize(800, 480);
        window->show();
        qCDebug(logSystem) << "Main window inited.";
        rc = app.exec();
        window.reset();
        store.reset();
    }
    qInstallMessageHandler(nullptr);
    return rc;
}
