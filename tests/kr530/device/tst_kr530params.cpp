/*
 * Checks the AGC names, the frequency offset each mode gives, the receive volume read back from a
 * store, and the lifetime of the store inside the device record. The table-driven tests pair a
 * `_data` slot with the slot of the same name, which runs once per row. Offset rows work on a
 * store with its own database file, while the ownership test goes through the process-wide current
 * record.
 */
#include "krtest.h"

#include "kr530params.h"
#include "kr530storeprofile.h"
#include "vparamadmin.h"
#include "vradio.h"

#include <QFile>
#include <QSqlDatabase>

#include <memory>

// The older window's store getters and the device record's ownership of the
// store.
class TestKr530Params : public QObject
{
    Q_OBJECT

    int m_caseNo = 0;

    std::unique_ptr<VParamAdmin> freshStore()
    {
        // The counter rises before use, so the first call gets kr530-1.db and no two rows of a run
        // share a file.
        const QString db = krtest::sysroot() + QStringLiteral("/app/kr530-%1.db").arg(++m_caseNo);
        // A file left by an earlier run would bring its old values along.
        QFile::remove(db);
        return std::unique_ptr<VParamAdmin>(kr530::createParamStore(db));
    }

    static int wparam(const VParamAdmin& s, const char* name)
    {
        return s.paramItem(QStringLiteral("wparam"), QString::fromLatin1(name)).value.toInt();
    }

private slots:
    void agcNames_data()
    {
        QTest::addColumn<int>("agc");
        QTest::addColumn<QString>("name");
        QTest::newRow("off") << 0 << "AGC--";
        QTest::newRow("slow") << 1 << "AGC-S";
        QTest::newRow("fast") << 2 << "AGC-F";
        QTest::newRow("auto") << 3 << "AGC-A";
        QTest::newRow("4") << 4 << "AGC-U";
        QTest::newRow("5") << 5 << "AGC--";
        QTest::newRow("-1") << -1 << "AGC--";
    }
    void agcNames()
    {
        QFETCH(int, agc);
        QFETCH(QString, name);
        QCOMPARE(kr530::agcName(agc), name);
    }

    void modeOffsets_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cwtone");
        QTest::addColumn<int>("offset");
        QTest::newRow("LSB") << 0 << 700 << 0;
        QTest::newRow("USB-DIG") << 3 << 700 << 0;
        QTest::newRow("CW") << 4 << 700 << 700;
        // 650 instead of 700 shows that the offset is the stored tone negated, not a constant.
        QTest::newRow("CWR") << 5 << 650 << -650;
        QTest::newRow("AM") << 6 << 700 << 50;
        QTest::newRow("NFM") << 7 << 700 << 50;
        QTest::newRow("beyond") << 8 << 700 << 0;
    }
    void modeOffsets()
    {
        QFETCH(int, mode);
        QFETCH(int, cwtone);
        QFETCH(int, offset);
        auto store = freshStore();
        store->setParamItem("wparam", "cwtone", cwtone);
        // The mode is passed here before the store is switched to it; the call after setMode must
        // find it in the store.
        QCOMPARE(kr530::modeFreqOffset(*store, mode), offset);
        store->setMode(mode);
        QCOMPARE(kr530::modeFreqOffset(*store), offset);
        store->setParamItem("wparam", "rxvol", 41);
        QCOMPARE(kr530::rxVolume(*store), 41);
    }

    // The record owns its store: made with it, gone with it.
    void recordOwnsTheStore()
    {
        QVERIFY(!kr530::vradio_current());
        kr530::vradio_t* radio = kr530::vradio_create("/dev/i2c-0", 0x72);
        QVERIFY(radio);
        QCOMPARE(kr530::vradio_current(), radio);
        QVERIFY(radio->paramAdmin);
        QCOMPARE(radio->paramAdmin->freqMax.load(), kr530::kFrequencyMax);
        QCOMPARE(radio->paramAdmin->paramItem("vfoa", "freq").max.toInt(), 55000000);
        QCOMPARE(radio->i2cAddress, 0x72);
        // QPointer turns null when its object is deleted, so it can still be asked once the record
        // is gone.
        QPointer<VParamAdmin> store(radio->paramAdmin);
        kr530::vradio_destroy(radio);
        QVERIFY(store.isNull());
        QVERIFY(!kr530::vradio_current());
        // The store's connection went with it.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("conn_kr530")));
    }
};

// Font metrics need the GUI application, no widgets.
KR_TEST_MAIN_CORE(TestKr530Params)
#include "tst_kr530params.moc"
