#include "dialogfactoryreset.h"
#include "dialogtest.h"
#include "factoryreseterase.h"
#include "vparamadmin.h"
#include "vcommandrunner.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

using namespace dlgtest;

namespace {

bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

} // namespace

class TestDialogFactoryReset : public QObject
{
    Q_OBJECT

private slots:
    // Clicks (0 OK, 1..3 blank, 4 CANCEL) and how many erases they run.
    void twoOksReset_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("erases");
        QTest::addColumn<bool>("armedAfter");
        QTest::addColumn<bool>("open");
        QTest::newRow("one OK arms") << QList<int>{0} << 0 << true << true;
        QTest::newRow("OK, OK resets") << QList<int>{0, 0} << 1 << true << true;
        QTest::newRow("OK, blank, OK arms again") << QList<int>{0, 2, 0} << 0 << true << true;
        QTest::newRow("OK, blank, OK, OK resets") << QList<int>{0, 2, 0, 0} << 1 << true << true;
        QTest::newRow("OK, CANCEL runs nothing") << QList<int>{0, 4} << 0 << false << false;
    }
    void twoOksReset()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, erases);
        QFETCH(bool, armedAfter);
        QFETCH(bool, open);
        int erased = 0;
        auto* dialog = new DialogFactoryReset(nullptr, nullptr, 0, 0, 800, 480);
        QCOMPARE(dialog->objectName(), QStringLiteral(" FACTORY RESET"));
        dialog->setEraseSteps([&erased](VParamAdmin*) { ++erased; });
        run<DialogFactoryReset>(dialog, [&](DialogFactoryReset* d) {
            QVERIFY(d->warning().startsWith("WARNING: DO FACTORY RESET"));
            for (int c : clicks)
                d->functionButton(c)->click();
            QCOMPARE(d->isVisible(), open);
            QCOMPARE(d->armed(), armedAfter);
            if (armedAfter)
                QVERIFY(d->warning().endsWith("PRESS OK BUTTON AGAIN..."));
        });
        QCOMPARE(erased, erases);
    }

    // OK, OK while a transmission is kept: the erase and the reboot would
    // cut it mid-air. Nothing is erased, the panel says why and is not left
    // armed; once the air is free two OKs reset.
    void refusedWhileATransmissionIsKept()
    {
        VParamAdmin store;
        bool kept = true;
        store.airGuard.setKeptTest([&kept] { return kept; });
        int erased = 0;
        auto* dialog = new DialogFactoryReset(nullptr, &store, 0, 0, 800, 480);
        dialog->setEraseSteps([&erased](VParamAdmin*) { ++erased; });
        run<DialogFactoryReset>(dialog, [&](DialogFactoryReset* d) {
            d->functionButton(0)->click();
            d->functionButton(0)->click();
            QCOMPARE(erased, 0);
            QVERIFY(!d->armed());
            QCOMPARE(d->warning(), QString("TRANSMITTING: KEY IGNORED"));
            kept = false;
            d->functionButton(0)->click();
            d->functionButton(0)->click();
            QCOMPARE(erased, 1);
        });
        store.airGuard.setKeptTest(nullptr);
    }

    // The erase under a sysroot whose path holds a blank and a ";": its own
    // files go, CON1 stays, nothing outside is touched, and the store is
    // not written back afterwards.
    void eraseRemovesTheStoredData()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString root = base.path() + "/odd root;x";
        QVERIFY(krtest::laySysroot(root));
        QVERIFY(touch(base.path() + "/outside/vparam.db"));
        VPaths::setSysrootOverride(root);
        const QStringList files = {"/app/vparam.db", "/app/vparam.db-wal", "/app/vparam.db-shm",
                                   "/app/voice/voice_msg01", "/app/.config/x.ini", "/etc/vavided/mcontext.conf",
                                   "/etc/NetworkManager/system-connections/CON1.nmconnection",
                                   "/etc/NetworkManager/system-connections/HOME.nmconnection",
                                   "/etc/NetworkManager/system-connections/my net; rm -rf x.nmconnection"};
        for (const QString& f : files)
            QVERIFY2(touch(root + f), qPrintable(f));
        QVERIFY(touch(root + "/app/keep.txt"));
        {
            VParamAdmin store(root + "/app/other.db", QStringLiteral(":/wparam_dbfile.ini"));
            factoryResetErase(&store);
            QVERIFY(store.writeBackBlocked());
            QVERIFY(!store.syncDatabase());
        }
        // The commands run after the call, off the caller's thread: the
        // reboot is the last of them.
        const auto rebooted = [&root] {
            QFile log(root + "/var/log/commands.log");
            return log.open(QIODevice::ReadOnly) && log.readAll().trimmed().endsWith("reboot");
        };
        QVERIFY(krtest::waitFor(rebooted, 60000));
        for (const QString& f : files) {
            const bool kept = f.contains("CON1");
            QVERIFY2(QFile::exists(root + f) == kept, qPrintable(f));
        }
        QVERIFY(QDir(root + "/app/voice").exists() == false);
        QVERIFY(QFile::exists(root + "/app/keep.txt"));
        QVERIFY(QFile::exists(base.path() + "/outside/vparam.db"));
        QFile log(root + "/var/log/commands.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        VPaths::clearSysrootOverride();
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lines.at(lines.size() - 2).endsWith("sync"), qPrintable(lines.join('\n')));
        QVERIFY(lines.last().endsWith("reboot"));
    }
};

KR_TEST_MAIN_GUI(TestDialogFactoryReset)
#include "tst_dialogfactoryreset.moc"
