#include "mainwidget.h"
#include "vprogram.h"

#include <QApplication>
#include <QDebug>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    vprogram::prepareEnvironment();
    std::fputs("[OK] Start KR570\n", stdout);
    std::fflush(stdout);
    for (int i = 1; i < argc; ++i)
        qDebug() << QString::fromLocal8Bit(argv[i]);

    QApplication app(argc, argv);
    vprogram::setUpApplication(QStringLiteral("KR570 App"), QStringLiteral("kr570"));
    return vprogram::runWindow([] {
        auto window = std::make_unique<MainWidget>();
        // The destructor stops and joins the workers, then writes the
        // settings back, before the store goes.
        window->setWriteBackOnClose(true);
        return window;
    });
}
