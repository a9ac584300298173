// Under a sysroot the program reads the rooted ALSA configuration, never the
// host's, unless the caller chose one.

#include "krtest.h"
#include "valsaconfig.h"
#include "vpaths.h"

#include <QtTest>

class TestVAlsaConfig : public QObject
{
    Q_OBJECT

private slots:
    // Both tests change ALSA_CONFIG_PATH, which belongs to the whole process, so it is set back to
    // the rooted path after each of them.
    void cleanup()
    {
        VPaths::clearSysrootOverride();
        qputenv("ALSA_CONFIG_PATH", (krtest::sysroot() + QStringLiteral("/etc/asound.conf")).toLocal8Bit());
    }

    void pointsAtTheRootedConfigWhenUnset()
    {
        // The variable has to be absent first; a value already set would be kept, as the next test
        // shows.
        qunsetenv("ALSA_CONFIG_PATH");
        const QString expected = krtest::sysroot() + QStringLiteral("/etc/asound.conf");
        QCOMPARE(VAlsaConfig::applyRootedConfig(), expected);
        QCOMPARE(qEnvironmentVariable("ALSA_CONFIG_PATH"), expected);
        QVERIFY(QFile::exists(expected));
    }

    void keepsAConfigTheCallerChose()
    {
        qputenv("ALSA_CONFIG_PATH", "/somewhere/else.conf");
        // The empty result tells the caller that nothing was applied.
        QCOMPARE(VAlsaConfig::applyRootedConfig(), QString());
        QCOMPARE(qEnvironmentVariable("ALSA_CONFIG_PATH"), QStringLiteral("/somewhere/else.conf"));
    }
};

KR_TEST_MAIN_CORE(TestVAlsaConfig)
#include "tst_valsaconfig.moc"
