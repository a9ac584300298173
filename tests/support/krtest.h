#pragma once

#include <QString>
#include <QtTest>

// Every test runs beneath a temporary sysroot laid from the repository's
// template, so nothing of the host is read or changed. KR_TEST_MAIN lays it,
// points KR_SYSROOT and TMPDIR at it, and refuses to run without one.
namespace krtest {

// Lays a fresh copy of the template into `dir` (stand-ins made executable),
// with the build's simulated ALSA plugin linked in and one second of silence
// as the capture fixture (tests lay their own with kraudio::writeFixture).
bool laySysroot(const QString& dir);

// The current test sysroot (set by KR_TEST_MAIN).
QString sysroot();

// Creates the temporary sysroot and exports KR_SYSROOT, TMPDIR and
// ALSA_CONFIG_PATH (the rooted asound.conf). Aborts
// the process when it cannot: a test must never run against the host.
void setUpSysroot();

// Reads <sysroot>/var/log/commands.log as lines.
QStringList commandLog();

// A file of the sysroot by its path as the program sees it ("/etc/profile"):
// read whole (empty when missing), or replaced by `text`.
QByteArray readSysrootFile(const QString& path);
bool writeSysrootFile(const QString& path, const QByteArray& text);

// Writes a settings (INI) file that the code under test reads through
// QSettings, creating its folder. QSettings keeps each file it parsed for
// the whole process and parses it again only when its size or modification
// time changed; a program reads such a file once, a test rewrites it many
// times within one clock tick, often at the same size. So each write gets a
// modification time of its own. Returns false when the file cannot be
// written.
bool writeSettingsFile(const QString& path, const QByteArray& text);

// A helper's fixed bound on the build's pace: the thread checker's build
// runs the code several times slower, and its time limits get the same
// factor (KR_TEST_TIME_FACTOR, set by the build).
#ifndef KR_TEST_TIME_FACTOR
#define KR_TEST_TIME_FACTOR 1
#endif
constexpr int scaledMs(int ms) { return ms * KR_TEST_TIME_FACTOR; }

// Waits (processing events) until pred() holds or the deadline passes. The
// deadline is a bound on the build's pace like the helpers' (scaledMs).
template <typename Pred>
bool waitFor(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > scaledMs(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace krtest

#define KR_TEST_MAIN_IMPL(TestObject, AppClass)          \
    int main(int argc, char** argv)                      \
    {                                                    \
        krtest::setUpSysroot();                          \
        AppClass app(argc, argv);                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);         \
        TestObject tc;                                   \
        QTEST_SET_MAIN_SOURCE_PATH                       \
        return QTest::qExec(&tc, argc, argv);            \
    }

// Non-GUI tests.
#define KR_TEST_MAIN_CORE(TestObject) KR_TEST_MAIN_IMPL(TestObject, QCoreApplication)
// Widget tests (run with QT_QPA_PLATFORM=offscreen by ctest).
#define KR_TEST_MAIN_GUI(TestObject) KR_TEST_MAIN_IMPL(TestObject, QApplication)
