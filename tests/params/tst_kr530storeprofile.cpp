/*
 * Checks the parameter table first as plain data and then as the store presents it after a start.
 * The first case reads the table with readParamTable() and again with QSettings, without opening a
 * store. The others open a fresh store through OlderStore and look at item values, mode names,
 * tuning steps and the channel slot name. The tuning cases write the step size and the frequency
 * first, since modifyFrequncy() works from what the store holds.
 */
#include "olderstore.h"

#include "kr530storeprofile.h"

#include <QSettings>

using kr530test::OlderStore;

// The older model's parameter table and store profile: its items and their
// values, mode names and the older radio's tuning range.
class TestKr530StoreProfile : public QObject
{
    Q_OBJECT

private slots:
    // 5 + 5 + 128 items, the work parameters in the table's order.
    void tableHoldsTheOlderItems()
    {
        const QMap<QString, QList<QStringList>> table = VParamAdmin::readParamTable(kr530::paramTablePath());
        // QMap hands out its keys in sorted order, so this holds whatever order the groups have in
        // the table.
        QCOMPARE(table.keys(), QStringList({"vfoa", "vfob", "wparam"}));
        QCOMPARE(table.value("vfoa").size(), 5);
        QCOMPARE(table.value("vfob").size(), 5);
        QCOMPARE(table.value("wparam").size(), 128);
        // The table is opened a second time to get at the key names themselves; childKeys() lists
        // the keys of the group entered last.
        QSettings ini(kr530::paramTablePath(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("wparam"));
        const QStringList keys = ini.childKeys();
        for (const char* gone : {"language", "ft8_decoder", "scope_style", "wbrm_freq", "bandscope_3d", "mfk_menu_index"})
            QVERIFY2(!keys.contains(QLatin1String(gone)), gone);
        for (const QStringList& row : table.value("wparam")) {
            // Every work-parameter row must have six columns. The joined row is the failure text,
            // so a bad entry can be found at once.
            QVERIFY2(row.size() == 6, qPrintable(row.join('|')));
            QVERIFY2(!row.at(1).contains("<html>"), qPrintable(row.at(0)));   // plain tags only
        }
    }

    void storeLoadsTheOlderValues_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("maximum");
        QTest::newRow("vfoa freq") << "vfoa" << "freq" << "14270000" << "55000000";
        QTest::newRow("vfoa mode") << "vfoa" << "mode" << "2" << "7";
        QTest::newRow("vfob freq") << "vfob" << "freq" << "7050000" << "55000000";
        QTest::newRow("vfob mode") << "vfob" << "mode" << "0" << "7";
        QTest::newRow("ts") << "wparam" << "ts" << "2" << "3";
        QTest::newRow("rxvol") << "wparam" << "rxvol" << "30" << "55";
        QTest::newRow("rfg") << "wparam" << "rfg" << "63" << "100";
        // The item's maximum stays at 10 although the profile's ceiling is 5 W; the ceiling is
        // kept apart, in txPowerMax.
        QTest::newRow("txpwr") << "wparam" << "txpwr" << "5" << "10";
        QTest::newRow("fftdec") << "wparam" << "fftdec" << "0" << "3";
        QTest::newRow("cwtone") << "wparam" << "cwtone" << "800" << "1200";
        // An empty maximum column means the limit is not checked, as for these text items.
        QTest::newRow("msg01") << "wparam" << "msg01" << "KR530" << "";
        QTest::newRow("cw filter 1") << "wparam" << "text_cwflt_1_1" << "550|1050" << "";
        QTest::newRow("am filter 3") << "wparam" << "text_amflt_3_2" << "-1500|1500" << "";
        QTest::newRow("ssb filter 1") << "wparam" << "text_ssbflt_1_1" << "150|2850" << "";
    }
    void storeLoadsTheOlderValues()
    {
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, maximum);
        OlderStore fx;
        VParamAdmin* store = fx.open();
        const vnnamespace::vparam_item_t item = store->paramItem(group, name);
        QCOMPARE(item.name, name);
        QCOMPARE(item.value.toString(), value);
        if (!maximum.isEmpty())
            QCOMPARE(item.max.toString(), maximum);
    }

    void modeNames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        // The position in this array is the mode number, so the order must not change.
        const char* const names[] = {"LSB", "L-DIG", "USB", "U-DIG", "CW", "CWR", "AM", "NFM"};
        for (int m = 0; m < 8; ++m)
            QTest::addRow("%d", m) << m << names[m];
        QTest::newRow("8") << 8 << "ERR";
        QTest::newRow("9") << 9 << "ERR";
        QTest::newRow("-1") << -1 << "ERR";
    }
    // The older store answers its own names: NFM is 7, there is no SAM.
    void modeNames()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        OlderStore fx;
        QCOMPARE(fx.open()->modeIndexToName(mode), name);
    }

    // One tuning step of the front VFO within the older radio's range.
    void tuningSteps_data()
    {
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("ts");
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("expected");
        // The step goes to the next multiple of 1000, so 14070500 becomes 14071000 and not
        // 14071500.
        QTest::newRow("1 kHz step lands on a kHz") << 14070500 << 3 << 1 << 14071000;
        QTest::newRow("100 Hz step keeps the rest") << 14070500 << 2 << 1 << 14070600;
        QTest::newRow("10 Hz down") << 7050000 << 1 << -1 << 7049990;
        // 500050 less 100 would be 499950, below the range, so the result is held at 500000.
        QTest::newRow("down at the bottom") << 500050 << 2 << -1 << 500000;
        QTest::newRow("up at the top") << 55000000 << 2 << 1 << 55000000;
        // The next whole kHz above 54999500 is exactly the top of the range, while a plain
        // addition would give 55000500.
        QTest::newRow("1 kHz past the top") << 54999500 << 3 << 1 << 55000000;
        QTest::newRow("no direction") << 7050000 << 3 << 0 << 7050000;
    }
    void tuningSteps()
    {
        QFETCH(int, freq);
        QFETCH(int, ts);
        QFETCH(int, dir);
        QFETCH(int, expected);
        OlderStore fx;
        VParamAdmin* store = fx.open();
        store->setParamItem("wparam", "ts", ts);
        store->setVfoFront("freq", freq);
        // Confirms that the starting frequency was taken unclamped, so that the later result is
        // due to the step alone.
        QCOMPARE(store->vfoFront("freq").value.toInt(), freq);
        store->modifyFrequncy(dir, -1);
        QCOMPARE(store->vfoFront("freq").value.toInt(), expected);
        // Frequencies beyond the older radio's are clamped on the way in.
        store->setVfoFront("freq", 70000000);
        QCOMPARE(store->vfoFront("freq").value.toInt(), 55000000);
    }

    void noChannelsNoSlotName()
    {
        OlderStore fx;
        QCOMPARE(fx.open()->chSlotName(), QString());
    }
};

KR_TEST_MAIN_CORE(TestKr530StoreProfile)
#include "tst_kr530storeprofile.moc"
