#include "xvfbrun.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <csignal>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <vector>

namespace krtest {

void reexecUnderXvfb(int argc, char** argv, const char* marker)
{
    if (!qEnvironmentVariableIsSet(marker)) {
        qputenv(marker, "1");
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        // Mesa's shader compiler allocates heavily; unwinding every allocation
        // the slow way would take minutes.
        QByteArray asan = qgetenv("ASAN_OPTIONS");
        asan.replace("fast_unwind_on_malloc=0", "fast_unwind_on_malloc=1");
        if (!asan.isEmpty())
            qputenv("ASAN_OPTIONS", asan);
        std::vector<char*> args;
        args.push_back(const_cast<char*>("xvfb-run"));
        args.push_back(const_cast<char*>("-a"));
        // Start the search for a free display at a number of our own, so that
        // X servers of tests running in parallel do not race for one number.
        static QByteArray firstDisplay = QByteArray::number(100 + int(getpid() % 800));
        args.push_back(const_cast<char*>("-n"));
        args.push_back(firstDisplay.data());
        args.push_back(const_cast<char*>("-s"));
        args.push_back(const_cast<char*>("-screen 0 1024x768x24"));
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        // Run by xvfb-run: killed with it (ctest's time-out kills only its
        // own child), so this process and what it started do not linger.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
    // Keep Mesa's driver mapped until exit, so that the leak checker can
    // name (and the suppressions match) what the driver keeps for good.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
}

bool glAvailable()
{
    QOpenGLContext ctx;
    if (!ctx.create())
        return false;
    QOffscreenSurface surface;
    surface.create();
    return ctx.makeCurrent(&surface);
}

} // namespace krtest
