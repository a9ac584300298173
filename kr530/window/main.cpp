#include "mainwidget.h"
#include "vlook.h"
#include "vprogram.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    // The band scope, the audio scope, the waveform plot and the filter
    // display share their OpenGL contexts; set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    vprogram::prepareEnvironment();

    QApplication app(argc, argv);
    // Before any widget: each takes the look current when it is built.
    VLook::setCurrent(VLook::older());
    vprogram::setUpApplication(QStringLiteral("KR530 App"), QStringLiteral("kr530"));
    kr530::debugMode = true;
    return vprogram::runWindow([] {
        auto window = std::make_unique<kr530::MainWidget>();
        // The device record, destroyed with the window, writes the settings
        // back once its threads and the panels have stopped.
        window->setWriteBackOnClose(true);
        return window;
    });
}
