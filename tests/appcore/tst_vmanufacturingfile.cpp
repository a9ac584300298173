/*
 * Runs VManufacturingFile::update() on small ini texts and checks its answer together with the
 * keys it leaves in the file. A case puts its starting text in place with writeFile(), calls
 * update(), then looks at the result through read(). All cases share one path under the mapped
 * root, so writeFile() has to come before update(); otherwise a case would count on from what the
 * previous one left.
 */
#include "krtest.h"
#include "vmanufacturingfile.h"
#include "vpaths.h"

#include <QDir>
#include <QFile>
#include <QSettings>

// The start counter and switches of the manufacturing file, as both programs
// update them at start-up.
class TestVManufacturingFile : public QObject
{
    Q_OBJECT

    static QString filePath() { return VPaths::map(VManufacturingFile::path()); }

    // A null array stands for "no file": the old file is removed and nothing is written. An empty
    // but non-null text would still create a file.
    static void writeFile(const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(filePath()).absolutePath());
        QFile::remove(filePath());
        if (text.isNull())
            return;
        QFile f(filePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // A missing key gives an invalid QVariant, whose toString() is empty; update() relies on both
    // to see that a key was not written.
    static QVariant read(const char* key)
    {
        QSettings s(filePath(), QSettings::IniFormat);
        return s.value(QStringLiteral("manufacture/") + QLatin1String(key));
    }

private slots:
    // A counter that is missing, not a number or negative counts as 0, so the first start gives 1:
    // "-3" becomes 1, not -2.
    void update_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fullband");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<QString>("counter");
        QTest::newRow("no file") << QByteArray() << false << false << "1";
        QTest::newRow("no group") << QByteArray("[other]\nexec-counter=7\n") << false << false << "1";
        QTest::newRow("counter 41") << QByteArray("[manufacture]\nexec-counter=41\n") << false << false << "42";
        QTest::newRow("counter not a number") << QByteArray("[manufacture]\nexec-counter=abc\n") << false << false << "1";
        QTest::newRow("counter negative") << QByteArray("[manufacture]\nexec-counter=-3\n") << false << false << "1";
        // This is 2^64 - 1, the largest unsigned 64-bit value; one more would wrap to 0, so the
        // counter has to stay.
        QTest::newRow("counter at its top stays") << QByteArray("[manufacture]\nexec-counter=18446744073709551615\n")
                                                  << false << false << "18446744073709551615";
        QTest::newRow("factory enable") << QByteArray("[manufacture]\nfactory-mode=enable\n") << false << true << "1";
        QTest::newRow("factory Enabled") << QByteArray("[manufacture]\nfactory-mode=Enabled\n") << false << true << "1";
        // Case does not matter, but a value that merely contains "enabled" must not switch factory
        // mode on.
        QTest::newRow("factory not enabled") << QByteArray("[manufacture]\nfactory-mode=not enabled\n") << false
                                             << false << "1";
        QTest::newRow("factory disable") << QByteArray("[manufacture]\nfactory-mode=disable\n") << false << false << "1";
        QTest::newRow("full band") << QByteArray("[manufacture]\nexec-counter=2\n") << true << false << "3";
    }
    void update()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, fullband);
        QFETCH(bool, factory);
        QFETCH(QString, counter);
        writeFile(text);
        // Single-digit parts show that the written time is padded with zeros.
        const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
        QCOMPARE(VManufacturingFile::update(fullband, now), factory);
        QCOMPARE(read("exec-counter").toString(), counter);
        // The full-band keys are written only while full-band transmit is open.
        QCOMPARE(read("fullband-tx").isValid(), fullband);
        QCOMPARE(read("fbtx-open-time").toString(), fullband ? QStringLiteral("2026-03-04 05:06:07") : QString());
    }

    // The first time full-band transmit was seen open is kept.
    void openTimeWrittenOnce()
    {
        writeFile("[manufacture]\nfbtx-open-time=2020-01-01 00:00:00\n");
        // The later date must not replace the one in the file, while fullband-tx is still set.
        VManufacturingFile::update(true, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        QCOMPARE(read("fbtx-open-time").toString(), QStringLiteral("2020-01-01 00:00:00"));
        QCOMPARE(read("fullband-tx").toInt(), 1);
        QCOMPARE(read("exec-counter").toString(), QStringLiteral("1"));
        // Other keys of the file stay.
        writeFile("[manufacture]\nserial=KR-0042\nexec-counter=9\n");
        VManufacturingFile::update(false, QDateTime::currentDateTime());
        QCOMPARE(read("serial").toString(), QStringLiteral("KR-0042"));
        QCOMPARE(read("exec-counter").toString(), QStringLiteral("10"));
    }
};

KR_TEST_MAIN_CORE(TestVManufacturingFile)
#include "tst_vmanufacturingfile.moc"
