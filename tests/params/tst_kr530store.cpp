/*
 * Runs a VParamAdmin store, opened through the OlderStore fixture, through look-ups, power steps,
 * twin filters and write-back. A typical case opens its own store, acts on the returned pointer
 * and then compares the live items; where persistence matters it also reads the rows through
 * fx.raw(). The data-driven cases come in pairs: the _data function fills named columns and the
 * test function fetches them by the same names. Order matters in most sequences: the mode comes
 * before the filter selection, and paramChanged is cleared after the set-up writes. The last case
 * adds a second thread that writes the store back while this one steps values.
 */
#include "functionthread.h"
#include "olderstore.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <atomic>

using records::RawDb;
using records::StoreFixture;
using kr530test::OlderStore;
using kr530test::W;
using vnnamespace::vtwinfilter_fp_t;

namespace {

// Reads the live item on every call, so a check after a step sees the stored result and not the
// value the step returned. QCOMPARE compares floats with a small relative tolerance, which lets
// 0.1f steps match.
float txpwr(const VParamAdmin* s)
{
    return s->paramItem(W, QStringLiteral("txpwr")).value.toFloat();
}

// Rounds to one decimal, so 0.7f gives "0.7" even though the float is not exactly that. The walk
// test uses this text to catch drift that would show on a display.
QString shown(float watts)
{
    return QString::asprintf("%1.1f", double(watts));
}

// Every item of the three groups as "group/name=value", to see that an
// access changed nothing (no value, no new key).
QStringList snapshot(const VParamAdmin* s)
{
    // Two snapshots are equal only when the same keys hold the same value text in the same order,
    // so a key that appears or vanishes shows up as well as a changed value. Changes to limits,
    // steps or tags do not show here.
    QStringList out;
    for (const char* g : {"vfoa", "vfob", "wparam"}) {
        // The map is kept in one local so that cbegin() and cend() belong to the same container
        // for the whole loop.
        const VParamAdmin::ItemMap items = s->items(QLatin1String(g));
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            out << QStringLiteral("%1/%2=%3").arg(QLatin1String(g), it.key(), it->value.toString());
    }
    return out;
}

// The five numbers of an item as text.
QString numbers(const vnnamespace::vparam_item_t& item)
{
    // An unset QVariant turns into an empty text, so an item with five unset numbers gives ",,,,",
    // while one holding five zeros gives "0,0,0,0,0". The look-up test relies on this to tell the
    // two kinds of miss apart.
    return QStringList({item.value.toString(), item.defaultValue.toString(), item.step.toString(),
                        item.min.toString(), item.max.toString()})
        .join(QLatin1Char(','));
}

} // namespace

// The older model's store: the shared store with the older profile (power
// steps, record tables, twin filters), its write-back and its threads.
class TestKr530Store : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so a store
    // never starts from values an earlier case wrote. The fixtures are locals of the test
    // functions and are gone by the time the directory is removed.
    void init()
    {
        QDir(VPaths::appDir()).removeRecursively();
    }

    void profileLimits()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        QCOMPARE(s->txPowerMax.load(), 5.0f);
        QCOMPARE(s->freqMin.load(), qint64(500000));
        QCOMPARE(s->freqMax.load(), qint64(55000000));
        // 60 MHz lies above freqMax, and the write is clamped rather than refused: the front VFO
        // ends at 55000000 and does not keep its previous frequency.
        s->setVfoFront(QStringLiteral("freq"), 60000000);
        QCOMPARE(s->vfoFront(QStringLiteral("freq")).value.toInt(), 55000000);
        QCOMPARE(s->mfkKey.load(), QStringLiteral("txpwr"));
        QCOMPARE(s->bandPlan.bandCount(), 23);
    }

    // Tenths below 1 W and on the way down from 1 W, whole watts above,
    // bounded by the table's 0.1 and the ceiling.
    void txPowerSteps_data()
    {
        QTest::addColumn<float>("from");
        QTest::addColumn<int>("dir");
        QTest::addColumn<float>("to");
        // At exactly 1 W the step depends on the direction: down takes a tenth and gives 0.9, up
        // takes a whole watt and gives 2.0. A rule that looked at the value alone would fail one
        // of these two rows.
        QTest::newRow("1.0 down") << 1.0f << -1 << 0.9f;
        QTest::newRow("0.9 up") << 0.9f << 1 << 1.0f;
        QTest::newRow("1.0 up") << 1.0f << 1 << 2.0f;
        QTest::newRow("2.0 down") << 2.0f << -1 << 1.0f;
        QTest::newRow("0.7 up") << 0.7f << 1 << 0.8f;
        // A whole watt from 4.5 would give 5.5, which is cut to the 5.0 ceiling. The limit comes
        // from txPowerMax, since the item's own maximum in the parameter table is 10.
        QTest::newRow("4.5 up to the ceiling") << 4.5f << 1 << 5.0f;
        QTest::newRow("ceiling up") << 5.0f << 1 << 5.0f;
        QTest::newRow("floor down") << 0.1f << -1 << 0.1f;
        // Direction 0 must leave both the value and the changed flag alone.
        QTest::newRow("no direction") << 0.3f << 0 << 0.3f;
    }
    void txPowerSteps()
    {
        QFETCH(float, from);
        QFETCH(int, dir);
        QFETCH(float, to);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->setParamItem(W, QStringLiteral("txpwr"), from);
        // The set-up write may have raised the flag, so it is cleared here. From this point it
        // reflects the step alone.
        s->paramChanged = false;
        const QVariant v = s->modifyParamItem(W, QStringLiteral("txpwr"), dir, -1, vnnamespace::VRadioModifyByFlag);
        QCOMPARE(v.toFloat(), to);
        QCOMPARE(txpwr(s), to);
        // A step that ends where it began must not mark the store as changed: 5.0 up stays at 5.0
        // and expects false, while 0.9 up reaches 1.0 and expects true.
        QCOMPARE(s->paramChanged.load(), from != to);
    }

    // Every tenth on the way up and down, each shown as itself.
    void txPowerWalkHitsEveryTenth()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->setParamItem(W, QStringLiteral("txpwr"), 0.1f);
        // Nine steps up from 0.1: the first expects 0.2 and the last, with tenths at 10, expects
        // 1.0. The expected value is divided afresh each time, so errors that added up in the
        // stored float would make the two part.
        for (int tenths = 2; tenths <= 10; ++tenths) {
            s->modifyParamItem(W, QStringLiteral("txpwr"), 1, -1, vnnamespace::VRadioModifyByFlag);
            QCOMPARE(txpwr(s), float(tenths) / 10.0f);
            QCOMPARE(shown(txpwr(s)), shown(float(tenths) / 10.0f));
            QCOMPARE(s->paramItem(W, QStringLiteral("txpwr")).valueForDisp(), shown(float(tenths) / 10.0f) + " W");
        }
        // Continues from the 1.0 W the first loop left behind. The first step down must give 0.9,
        // and the ninth ends on the 0.1 floor.
        for (int tenths = 9; tenths >= 1; --tenths) {
            s->modifyParamItem(W, QStringLiteral("txpwr"), -1, -1, vnnamespace::VRadioModifyByFlag);
            QCOMPARE(txpwr(s), float(tenths) / 10.0f);
        }
    }

    void txPowerCeiling_data()
    {
        QTest::addColumn<float>("stored");
        QTest::addColumn<float>("after");
        QTest::addColumn<bool>("changed");
        QTest::newRow("8.0 lowered") << 8.0f << 5.0f << true;
        QTest::newRow("4.0 kept") << 4.0f << 4.0f << false;
    }
    void txPowerCeiling()
    {
        QFETCH(float, stored);
        QFETCH(float, after);
        QFETCH(bool, changed);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // The ceiling goes up to 10 W before the power is stored, so that 8.0 stands above the
        // limit applied further down. With the profile's 5 W still in force the row would not show
        // a stored value being lowered.
        s->setTxPowerMax(10.0f);
        s->setParamItem(W, QStringLiteral("txpwr"), stored);
        // Cleared after the set-up so that the flag tells whether lowering the ceiling changed the
        // power: 8.0 becomes 5.0 and sets it, 4.0 already fits and does not.
        s->paramChanged = false;
        s->setTxPowerMax(5.0f);
        QCOMPARE(s->txPowerMax.load(), 5.0f);
        QCOMPARE(txpwr(s), after);
        QCOMPARE(s->paramChanged.load(), changed);
    }

    // Look-ups are exact: the group as written ("vfoa", "vfob", "wparam"),
    // the name as written, no "group:name" form. A work parameter that is
    // not there and any other group read a blank item (no name, every
    // number "0"); a VFO name that is not there reads empty. Reading
    // creates nothing.
    void exactLookups_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("itemName");
        QTest::addColumn<QString>("numbers");   // value, default, step, min, max
        // This is the text numbers() gives for an item whose five numbers are all zero, which is
        // how a missing work parameter or an unknown group reads.
        const QString blank = "0,0,0,0,0";
        QTest::newRow("wparam rxvol") << "wparam" << "rxvol" << "rxvol" << "30,30,1,0,55";
        QTest::newRow("vfob freq") << "vfob" << "freq" << "freq" << "7050000,7050000,10,50000,55000000";
        QTest::newRow("name in upper case") << "wparam" << "RXVOL" << "" << blank;
        QTest::newRow("name in mixed case") << "wparam" << "RxVol" << "" << blank;
        QTest::newRow("group in upper case") << "WPARAM" << "rxvol" << "" << blank;
        QTest::newRow("group vfo") << "vfo" << "freq" << "" << blank;
        QTest::newRow("group VFOA") << "VFOA" << "freq" << "" << blank;
        QTest::newRow("other group") << "memory" << "rxvol" << "" << blank;
        QTest::newRow("empty group") << "" << "rxvol" << "" << blank;
        QTest::newRow("wparam:rxvol in wparam") << "wparam" << "wparam:rxvol" << "" << blank;
        QTest::newRow("vfo:agc in wparam") << "wparam" << "vfo:agc" << "" << blank;
        QTest::newRow("vfoa:freq in another group") << "other" << "vfoa:freq" << "" << blank;
        QTest::newRow("work parameter not in the table") << "wparam" << "language" << "" << blank;
        // A known VFO group with an unknown name answers an item whose numbers are unset, not
        // zero, so the text is four bare commas.
        QTest::newRow("VFO name in upper case") << "vfoa" << "FREQ" << "" << ",,,,";
        QTest::newRow("vfoa:freq in vfoa") << "vfoa" << "vfoa:freq" << "" << ",,,,";
        QTest::newRow("VFO item of the newer model") << "vfob" << "sql" << "" << ",,,,";
    }
    void exactLookups()
    {
        QFETCH(QString, group);
        QFETCH(QString, name);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // Taken before the look-up, so that the comparison at the end notices a read that inserted
        // the key it was asked for.
        const QStringList before = snapshot(s);
        const vnnamespace::vparam_item_t item = s->paramItem(group, name);
        // QTEST compares against the data column of the given name, which is why itemName and
        // numbers are not fetched above.
        QTEST(item.name, "itemName");
        QTEST(numbers(item), "numbers");
        // A miss has no name. Both kinds of miss must still convert to 0, because an unset
        // QVariant and a stored zero give the same toInt().
        if (item.name.isEmpty()) {
            QCOMPARE(item.value.toInt(), 0);
            QVERIFY(item.tag.isEmpty() && item.fmt.isEmpty() && item.unit.isEmpty() && item.mmflag.isEmpty());
        }
        QCOMPARE(snapshot(s), before);
    }

    // Setting, resetting or stepping by a key the store does not know
    // changes nothing and creates no work parameter; stepping answers the
    // blank item's 0 without a warning.
    void writesByUnknownKeysChangeNothing_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        // No row pairs vfoa or vfob with an unknown name, because such a set does create an item;
        // settingAMissingVfoNameCreatesIt covers that case.
        QTest::newRow("name in upper case") << "wparam" << "RXVOL";
        QTest::newRow("group in upper case") << "WPARAM" << "rxvol";
        QTest::newRow("group vfo") << "vfo" << "freq";
        QTest::newRow("other group") << "memory" << "rxvol";
        QTest::newRow("empty group and name") << "" << "";
        QTest::newRow("empty name") << "wparam" << "";
        QTest::newRow("wparam:rxvol") << "wparam" << "wparam:rxvol";
        QTest::newRow("work parameter not in the table") << "wparam" << "language";
    }
    void writesByUnknownKeysChangeNothing()
    {
        QFETCH(QString, group);
        QFETCH(QString, name);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->setParamItem(W, QStringLiteral("rxvol"), 41);   // away from its default, for the reset
        const QStringList before = snapshot(s);
        s->paramChanged = false;

        // Set, reset and step are each followed by their own snapshot check, so a failure points
        // at the call that altered the store. The flag is checked once at the end and covers all
        // of them.
        s->setParamItem(group, name, 7);
        QCOMPARE(snapshot(s), before);
        s->resetParamItem(group, name);
        QCOMPARE(snapshot(s), before);
        for (int dir : {1, -1}) {
            QCOMPARE(s->modifyParamItem(group, name, dir, -1, vnnamespace::VRadioModifyByFlag).toInt(), 0);
            QCOMPARE(snapshot(s), before);
        }
        QVERIFY(!s->paramChanged);
    }

    // A VFO name that is not there is created in memory by a set (never by
    // a read), and only in the VFO group named: a "group:" in front is part
    // of the name.
    void settingAMissingVfoNameCreatesIt()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // Kept to prove that the "vfob:freq" write below stays in vfoa. If the prefix were split
        // off, the back VFO would move to 7000000.
        const int backFreq = s->paramItem("vfob", "freq").value.toInt();
        QVERIFY(!s->items("vfoa").contains("sql"));
        s->setParamItem("vfoa", "sql", 12);
        s->setParamItem("vfoa", "vfob:freq", 7000000);
        QCOMPARE(s->paramItem("vfoa", "sql").value.toInt(), 12);
        QCOMPARE(s->paramItem("vfoa", "vfob:freq").value.toInt(), 7000000);
        QCOMPARE(s->paramItem("vfob", "freq").value.toInt(), backFreq);
        QVERIFY(!s->items("vfob").contains("sql"));
        QVERIFY(!s->items("wparam").contains("sql"));
    }

    // What the database holds after a first start: the older record
    // tables only, and no work-parameter file after a write-back.
    void recordTables()
    {
        OlderStore fx;
        // The expected message has to be announced before the calls that may print it, and Qt Test
        // fails the case if it never comes. The bar is escaped because a plain one would mean "or"
        // in the expression.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("except lists,.*text_cwflt_1_1.*550\\|1050"));
        VParamAdmin* s = fx.open();
        QVERIFY(s->syncDatabase());
        QStringList tables;
        // Sorted by name, so the expected list has to stay in alphabetical order when a table is
        // added.
        for (const QStringList& row : fx.raw().rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"))
            tables << row.value(0);
        QCOMPARE(tables, QStringList({"atunetwork", "bandstack", "memory", "vfoa", "vfob", "wparam"}));
        QVERIFY(!QFile::exists(VParamAdmin::workParamsPath()));
        // One bandstack row for each of the 23 bands that profileLimits counts in the band plan.
        QCOMPARE(fx.raw().rows("SELECT ch FROM bandstack").size(), 23);
    }

    void filterFamilies_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("name");
        QTest::newRow("LSB") << 0 << 0 << "SSB";
        QTest::newRow("U-DIG") << 3 << 0 << "SSB";
        QTest::newRow("CW") << 4 << 1 << "CW";
        QTest::newRow("CWR") << 5 << 1 << "CW";
        QTest::newRow("AM") << 6 << 2 << "AM";
        QTest::newRow("NFM") << 7 << 3 << "NFM";
        // Modes past either end of the 0 to 7 range fall back to the NFM family, so a stray mode
        // still gets a usable filter group.
        QTest::newRow("8") << 8 << 3 << "NFM";
        QTest::newRow("-1") << -1 << 3 << "NFM";
    }
    void filterFamilies()
    {
        QFETCH(int, mode);
        QFETCH(int, family);
        QFETCH(QString, name);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        QCOMPARE(s->twinFilterFamily(mode), family);
        QCOMPARE(s->filterGroup(mode).name, name);
    }

    // CW passbands are kept around 800 Hz and handed out at the pitch in use.
    void cwPassbandsFollowThePitch_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cwtone");
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        // The passband moves by pitch minus 800: at 600 Hz that is -200, turning 550 and 1050 into
        // 350 and 850. The width of 500 Hz stays the same.
        QTest::newRow("CW at 600 Hz") << 4 << 600 << 350.0f << 850.0f;
        QTest::newRow("CWR at 600 Hz") << 5 << 600 << 350.0f << 850.0f;
        QTest::newRow("CW at 800 Hz") << 4 << 800 << 550.0f << 1050.0f;
        QTest::newRow("CW at 1000 Hz") << 4 << 1000 << 750.0f << 1250.0f;
        // Outside CW the pitch has no effect, so the same input comes back unchanged even with the
        // tone at 600 Hz.
        QTest::newRow("USB") << 2 << 600 << 550.0f << 1050.0f;
        QTest::newRow("AM") << 6 << 600 << 550.0f << 1050.0f;
    }
    void cwPassbandsFollowThePitch()
    {
        QFETCH(int, mode);
        QFETCH(int, cwtone);
        QFETCH(float, lo);
        QFETCH(float, hi);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // logicFpToRealFp() is given only a passband, so the mode and the tone must both be in the
        // store before it is called.
        s->setMode(mode);
        s->setParamItem(W, QStringLiteral("cwtone"), cwtone);
        // The group itself stays in the 800 Hz form whatever the tone is. Moving it in place would
        // add the shift again at each later conversion.
        QCOMPARE(s->filterGroup(4).passband[0], vtwinfilter_fp_t(550, 1050));
        QCOMPARE(s->logicFpToRealFp(vtwinfilter_fp_t(550, 1050)), vtwinfilter_fp_t(lo, hi));
    }

    void shifts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("pair");
        QTest::addColumn<int>("steps");
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        QTest::newRow("NFM fixed") << 7 << 0 << 1 << -7500.0f << 7500.0f;
        // The pair is built as 300 to 2700, and one step moves both edges by 10 Hz: 310 and 2710
        // going up, 290 and 2690 going down.
        QTest::newRow("SSB 2 up") << 2 << 1 << 1 << 310.0f << 2710.0f;
        QTest::newRow("SSB 2 down") << 2 << 1 << -1 << 290.0f << 2690.0f;
        // One step takes this pair from 725 and 875 to 735 and 885. Twenty free steps would reach
        // 925 and 1075, but the shift stops 75 Hz from the start, at 800 and 950, with the width
        // still 150.
        QTest::newRow("CW 3 stops at its limit") << 4 << 2 << 20 << 800.0f << 950.0f;
        QTest::newRow("CW 3 stops low") << 4 << 2 << -20 << 650.0f << 800.0f;
        QTest::newRow("CW 3 one step") << 4 << 2 << 1 << 735.0f << 885.0f;
        QTest::newRow("AM 3 up") << 6 << 2 << 1 << -1490.0f << 1510.0f;
    }
    void shifts()
    {
        QFETCH(int, mode);
        QFETCH(int, pair);
        QFETCH(int, steps);
        QFETCH(float, lo);
        QFETCH(float, hi);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->setMode(mode);
        QCOMPARE(s->setTwinFilterGroupIndex(pair), pair);
        // One unit call per step, with the sign of the data value giving the direction, so that
        // the limit is met in the middle of a run and the remaining calls must leave the passband
        // where it is.
        for (int i = 0; i < qAbs(steps); ++i)
            s->modifyTwinFilter(steps > 0 ? 1.0f : -1.0f);
        QCOMPARE(s->twinFilter().passband[0], vtwinfilter_fp_t(lo, hi));
    }

    // Stored texts that are not two numbers within the limits leave the
    // passband as built; good ones are taken.
    void storedFilterTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        QTest::newRow("good") << "600|1100" << 600.0f << 1100.0f;
        QTest::newRow("one part") << "600" << 550.0f << 1050.0f;
        QTest::newRow("three parts") << "600|700|800" << 550.0f << 1050.0f;
        QTest::newRow("not a number") << "6x0|1100" << 550.0f << 1050.0f;
        // The upper edge would pass by itself, but the pair is taken whole or not at all: the
        // result is 550 and 1050, not a mix of 550 and 1100.
        QTest::newRow("beyond the limits") << "100|1100" << 550.0f << 1050.0f;
        QTest::newRow("empty") << "" << 550.0f << 1050.0f;
    }
    void storedFilterTexts()
    {
        QFETCH(QString, text);
        QFETCH(float, lo);
        QFETCH(float, hi);
        OlderStore fx;
        // The first start creates the rows. The store is closed before the row is changed, so that
        // the second start has to read the new text.
        fx.open();
        fx.close();
        QCOMPARE(fx.raw().exec("UPDATE wparam SET pv=? WHERE pname='text_cwflt_1_2'", {text}), QString());
        VParamAdmin* s = fx.open();
        // The parameter names count from 1 and the indexes from 0, so text_cwflt_1_2 is the second
        // passband of the first pair. The first passband is checked too, to show that a bad text
        // does not spoil its neighbour.
        QCOMPARE(s->filterGroup(4).passband[1], vtwinfilter_fp_t(lo, hi));
        QCOMPARE(s->filterGroup(4).passband[0], vtwinfilter_fp_t(550, 1050));
    }

    void offsetsOfOtherModesLandOnNfm_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("7") << 7;
        QTest::newRow("12") << 12;
        QTest::newRow("-1") << -1;
    }
    void offsetsOfOtherModesLandOnNfm()
    {
        QFETCH(int, mode);
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // A mode with no family of its own follows the same fallback as twinFilterFamily(), so 12
        // and -1 write the NFM offset. The AM and CW offsets must remain 0.
        s->setTwinFilterGroupOffset(mode, 250.0f);
        QCOMPARE(s->filterGroup(7).offset, 250.0f);
        QCOMPARE(s->filterGroup(6).offset, 0.0f);
        QCOMPARE(s->filterGroup(4).offset, 0.0f);
    }

    // Selection and shifted passbands survive a write-back and a restart.
    void filtersSurviveRestart()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        // The order counts: the pair and the passband are chosen for the mode in force, and the
        // steps move the passband chosen last.
        s->setMode(4);
        s->setTwinFilterGroupIndex(1);
        s->setTwinFilterIndex(1);
        // Three steps of 10 Hz take the second passband from 675 and 925 to 705 and 955. The first
        // one is not selected and stays put.
        for (int i = 0; i < 3; ++i)
            s->modifyTwinFilter(1.0f);
        s->setMode(2);
        s->setTwinFilterGroupIndex(2);
        s->modifyTwinFilter(-1.0f);
        QVERIFY(s->syncDatabase());
        fx.close();
        // The pointer is taken again from open(), because the one from before close() belongs to
        // the earlier session.
        s = fx.open();
        QCOMPARE(s->filterGroup(4).passband[1], vtwinfilter_fp_t(705, 955));
        QCOMPARE(s->filterGroup(4).passband[0], vtwinfilter_fp_t(675, 925));
        QCOMPARE(s->filterGroup(2).passband[0], vtwinfilter_fp_t(590, 2390));
        // Each mode family remembers its own pair. SSB was left on pair 2, so reading 1 here shows
        // that the choice was not shared.
        s->setMode(4);
        QCOMPARE(s->twinFilterGroupIndex(), 1);
        QCOMPARE(fx.raw().rows("SELECT pv FROM wparam WHERE pname='text_cwflt_2_2'").value(0).value(0),
                 QStringLiteral("705|955"));
    }

    // The knob's parameter and power steps go on in the GUI thread while
    // another thread writes the store back: every write-back commits and
    // the last one holds the last value.
    void writeBackBesideSteps()
    {
        OlderStore fx;
        VParamAdmin* s = fx.open();
        s->setParamItem(W, QStringLiteral("txpwr"), 0.1f);
        // Both threads touch these three, hence atomics. The lambda captures them by reference, so
        // the writer has to finish before this function's locals go away.
        std::atomic<int> committed{0};
        std::atomic<int> failed{0};
        std::atomic<bool> stop{false};
        QThread* writer = krtest::functionThread([&] {
            while (!stop.load()) {
                if (s->syncDatabase())
                    ++committed;
                else
                    ++failed;
            }
        });
        writer->start();
        // Runs for at least 200 steps and goes on until three write-backs have committed, so the
        // two threads really overlap even when the writer starts late.
        for (int i = 0; i < 200 || committed.load() < 3; ++i) {
            // Nine steps up and then nine down: i from 0 to 8 climbs from 0.1 to 1.0, i from 9 to
            // 17 returns to 0.1. The value keeps changing instead of resting at a limit.
            s->modifyParamItem(W, QStringLiteral("txpwr"), (i / 9) % 2 == 0 ? 1 : -1, -1,
                               vnnamespace::VRadioModifyByFlag);
            s->modifyTwinFilter(1.0f);
            // Bounds the loop, which would otherwise never end if no write-back committed.
            QVERIFY(i < 1000000);
        }
        stop = true;
        // The writer must have stopped before the counters are judged and the thread object is
        // deleted.
        QVERIFY(writer->wait(60000));
        delete writer;
        QCOMPARE(failed.load(), 0);
        // Steps made after the writer's last pass are not in the database yet, so one more
        // write-back comes before the comparison. Both sides are compared as text in the form
        // vValueText() gives.
        QVERIFY(s->syncDatabase());
        QCOMPARE(fx.raw().rows("SELECT pv FROM wparam WHERE pname='txpwr'").value(0).value(0),
                 vnnamespace::vValueText(s->paramItem(W, QStringLiteral("txpwr")).value));
    }
};

KR_TEST_MAIN_CORE(TestKr530Store)
#include "tst_kr530store.moc"
