/*
 * Checks how absolute paths are placed beneath a sysroot and taken back out again. The mapping
 * works on the text of the path: it tidies dots and slashes, answers with an empty string when a
 * path would climb above the root, and leaves relative paths alone. The sysroot comes from an
 * override or, without one, from the environment.
 */
#include "krtest.h"
#include "vpaths.h"

#include <QFile>
#include <QTemporaryDir>

class TestVPaths : public QObject
{
    Q_OBJECT
private slots:
    // The override outlives a test function, so it is cleared after each one and after each data
    // row; readsSysrootFromEnvironment() needs it unset.
    void cleanup() { VPaths::clearSysrootOverride(); }

    void mapsBeneathSysroot_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("device node") << "/r" << "/dev/ttyS1" << "/r/dev/ttyS1";
        QTest::newRow("config") << "/r" << "/etc/vavided/vavided.conf" << "/r/etc/vavided/vavided.conf";
        QTest::newRow("sysfs") << "/r" << "/sys/class/backlight/backlight/brightness"
                               << "/r/sys/class/backlight/backlight/brightness";
        QTest::newRow("root itself") << "/r" << "/" << "/r";
        QTest::newRow("dot and double slash") << "/r" << "/etc//./profile" << "/r/etc/profile";
        // The dotdot cancels only the share part: /usr/share/../tmp/x becomes /usr/tmp/x, and then
        // the root goes in front.
        QTest::newRow("inner dotdot stays inside") << "/r" << "/usr/share/../tmp/x" << "/r/usr/tmp/x";
        QTest::newRow("escape refused") << "/r" << "/../etc/passwd" << "";
        QTest::newRow("deep escape refused") << "/r" << "/var/../../etc/shadow" << "";
        QTest::newRow("relative unchanged") << "/r" << "voice/voice_msg01" << "voice/voice_msg01";
        // Mapping a path that was mapped before must not add the root twice.
        QTest::newRow("already rooted") << "/r" << "/r/dev/ttyS2" << "/r/dev/ttyS2";
        QTest::newRow("no sysroot: unchanged") << "" << "/dev/ttyS1" << "/dev/ttyS1";
        QTest::newRow("no sysroot: escape refused") << "" << "/../x" << "";
        QTest::newRow("sysroot dotdot cleaned") << "/a/b/../r" << "/etc/x" << "/a/r/etc/x";
    }
    void mapsBeneathSysroot()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        VPaths::setSysrootOverride(root);
        QCOMPARE(VPaths::map(path), expected);
    }

    void readsSysrootFromEnvironment()
    {
        QCOMPARE(VPaths::sysroot(), krtest::sysroot());
        QCOMPARE(VPaths::appDir(), krtest::sysroot() + "/app");
        QCOMPARE(VPaths::map("/var/run/wfserver.pid"), krtest::sysroot() + "/var/run/wfserver.pid");
        QCOMPARE(VPaths::unmap(krtest::sysroot() + "/dev/ttyS2"), QString("/dev/ttyS2"));
    }

    void linksAreNotFollowed()
    {
        // A device node that links to a pseudo-terminal keeps its own name,
        // and a link pointing out of the sysroot is not resolved.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QDir().mkpath(dir.path() + "/dev");
        QVERIFY(QFile::link("/etc/hostname", dir.path() + "/dev/ttyS1"));
        VPaths::setSysrootOverride(dir.path());
        QCOMPARE(VPaths::map("/dev/ttyS1"), dir.path() + "/dev/ttyS1");
        // The dotdot is removed as text, which gives /dev/ttyS2; following the link to
        // /etc/hostname first would lead to /etc/ttyS2 instead.
        QCOMPARE(VPaths::map("/dev/ttyS1/../ttyS2"), dir.path() + "/dev/ttyS2");
    }
};

KR_TEST_MAIN_CORE(TestVPaths)
#include "tst_vpaths.moc"
