/*
 * Checks that a watch pass compares the store with the display cache, reports what differs and
 * takes the new values over, so that an unchanged store gives a quiet next pass. Cases usually run
 * one pass to bring the cache level, change an item and look at the result of another. For
 * watchVfo() the posts are checked too: the signal and the front-frequency callback both write to
 * m_posts, which keeps their common order. The function keys, settings rows and tag buttons are
 * watched by static calls that need just the store and the cache. The last case runs a pass from a
 * foreign thread and expects a report.
 */
#include "krtest.h"
#include "vdisplaywatch.h"
#include "vparamadmin.h"
#include "vthreadcheck.h"

#include <QtTest>

#include <memory>
#include <thread>

// Change detection of the display tick against a real store and a fresh
// display cache, and the front VFO's posts it makes.
class TestVDisplayWatch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstPassFindsEverythingAndPostsInOrder();
    void vfoChanges_data();
    void vfoChanges();
    void viChangePostsBothVfoSets();
    void functionKeysIncludeRatioTenths();
    void settingsRowsAndColours();
    void tagButtonKeepsSplitInCache();
    void watchedFromAnotherThreadItSaysSo();

private:
    VDisplayWatch::vfo_changes_t watch(bool txChanged = false);
    QStringList postKeys() const;

    std::unique_ptr<VParamAdmin> m_store;
    std::unique_ptr<VDisplayWatch> m_watch;
    // The cache that all passes of a case share. It starts at its default values, so the first
    // pass has differences to find.
    disp_item_t m_d;
    // Key and value of every post of the latest watch(), in order. The callback's entry has an
    // empty value.
    QList<QPair<QString, QVariant>> m_posts;
};

void TestVDisplayWatch::init()
{
    m_store.reset(new VParamAdmin);
    m_watch.reset(new VDisplayWatch);
    m_d = disp_item_t();
    m_posts.clear();
    // Sender and receiver live in the same thread, so the slot runs directly and the posts are
    // complete when watchVfo() returns.
    connect(m_watch.get(), &VDisplayWatch::sig_postParamItem, this,
            [this](const QString& key, const QVariant& value) { m_posts.append({key, value}); });
}

void TestVDisplayWatch::cleanup()
{
    m_watch.reset();
    m_store.reset();
}

// Runs one pass on an emptied post list, so m_posts afterwards tells of that pass alone. The angle
// brackets mark the callback's entry, as no store key begins that way; vfoChanges() relies on
// this.
VDisplayWatch::vfo_changes_t TestVDisplayWatch::watch(bool txChanged)
{
    m_posts.clear();
    return m_watch->watchVfo(*m_store, m_d, txChanged, [this] { m_posts.append({"<front frequency>", QVariant()}); });
}

QStringList TestVDisplayWatch::postKeys() const
{
    QStringList keys;
    for (const auto& p : m_posts)
        keys << p.first;
    return keys;
}

void TestVDisplayWatch::firstPassFindsEverythingAndPostsInOrder()
{
    m_store->setParamItem("wparam", "vi", 0);
    m_store->setParamItem("vfoa", "agc", 2);
    m_store->setParamItem("vfob", "mode", 4);
    const auto c = watch();
    QVERIFY(c.vfoRedraw);
    QVERIFY(c.scopeRedraw);
    QVERIFY(c.modeChanged);
    // A full set for each VFO, led by "vi", makes 2 x 6 = 12 posts. The front VFO's own changes
    // follow, the frequency through the callback and the other four by key, so 17 in all and the
    // front's items twice.
    QCOMPARE(postKeys(), (QStringList{"vi", "vfoa:agc", "vfoa:pre", "vfoa:att", "vfoa:freq", "vfoa:mode",
                                      "vi", "vfob:agc", "vfob:pre", "vfob:att", "vfob:freq", "vfob:mode",
                                      "<front frequency>", "vfoa:mode", "vfoa:agc", "vfoa:att", "vfoa:pre"}));
    // Position 1 is "vfoa:agc" and position 11 is "vfob:mode", the values set above.
    QCOMPARE(m_posts.at(1).second.toInt(), 2);
    QCOMPARE(m_posts.at(11).second.toInt(), 4);
    // With vi at 0 VFO A is the front and B the back.
    QCOMPARE(m_d.front.freq, m_store->paramItem("vfoa", "freq").value.toInt());
    QCOMPARE(m_d.back.mode, 4);
    QCOMPARE(m_d.vi, 0);

    // The first pass has brought the cache level with the store, so nothing is left to report or
    // post.
    const auto again = watch();
    QVERIFY(!again.vfoRedraw);
    QVERIFY(!again.scopeRedraw);
    QVERIFY(!again.modeChanged);
    QVERIFY(m_posts.isEmpty());
}

void TestVDisplayWatch::vfoChanges_data()
{
    // Selects the VFO in front: 0 for A, 1 for B. The same item therefore counts as front or back
    // depending on the row.
    QTest::addColumn<int>("vi");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("vfoRedraw");
    QTest::addColumn<bool>("scopeRedraw");
    QTest::addColumn<bool>("modeChanged");
    QTest::addColumn<QStringList>("posts");

    // A front frequency is announced through the callback and not by a keyed post.
    QTest::newRow("front frequency") << 0 << "vfoa" << "freq" << QVariant(7074000) << true << true << false
                                     << QStringList{"<front frequency>"};
    QTest::newRow("front mode, A in front") << 0 << "vfoa" << "mode" << QVariant(4) << true << true << true
                                            << QStringList{"vfoa:mode"};
    QTest::newRow("front mode, B in front") << 1 << "vfob" << "mode" << QVariant(8) << true << true << true
                                            << QStringList{"vfob:mode"};
    // Attenuator and preamplifier leave the scope alone, unlike frequency and mode.
    QTest::newRow("front attenuator, B in front") << 1 << "vfob" << "att" << QVariant(1) << true << false << false
                                                  << QStringList{"vfob:att"};
    QTest::newRow("front preamplifier") << 0 << "vfoa" << "pre" << QVariant(1) << true << false << false
                                        << QStringList{"vfoa:pre"};
    // The back frequency needs a redraw but no post from the watch.
    QTest::newRow("back frequency") << 0 << "vfob" << "freq" << QVariant(10136000) << true << false << false
                                    << QStringList{};
    // Only stored: shows with the next redraw; the mirror posts it.
    QTest::newRow("back mode") << 0 << "vfob" << "mode" << QVariant(6) << false << false << false << QStringList{};
    QTest::newRow("back AGC") << 1 << "vfoa" << "agc" << QVariant(0) << false << false << false << QStringList{};
    QTest::newRow("tuning step") << 0 << "wparam" << "ts" << QVariant(2) << true << false << false << QStringList{};
    QTest::newRow("memory mode") << 0 << "wparam" << "vm" << QVariant(1) << true << false << false << QStringList{};
}

void TestVDisplayWatch::vfoChanges()
{
    QFETCH(int, vi);
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(bool, vfoRedraw);
    QFETCH(bool, scopeRedraw);
    QFETCH(bool, modeChanged);
    QFETCH(QStringList, posts);

    m_store->setParamItem("wparam", "vi", vi);
    // Set before the first pass, so that the 0 in the "back AGC" row is a real change whatever the
    // store starts with.
    m_store->setParamItem("vfoa", "agc", 3);
    watch();
    m_store->setParamItem(group, name, value);
    const auto c = watch();
    QCOMPARE(c.vfoRedraw, vfoRedraw);
    QCOMPARE(c.scopeRedraw, scopeRedraw);
    QCOMPARE(c.modeChanged, modeChanged);
    QCOMPARE(postKeys(), posts);
    // The callback's entry carries no value to compare, so the frequency row is left out.
    if (!posts.isEmpty() && !posts.first().startsWith('<'))
        QCOMPARE(m_posts.first().second.toInt(), value.toInt());
    // The cache holds the new value either way.
    if (group != "wparam") {
        // True when the changed VFO is the one in front: vfob with vi 1 gives false == false, so
        // the front; vfoa with vi 1 gives true == false, so the back.
        const vparam_vfo_t& v = (group == "vfoa") == (vi == 0) ? m_d.front : m_d.back;
        const int cached = name == "freq" ? v.freq : name == "mode" ? v.mode : name == "agc" ? v.agc
                                                    : name == "att" ? v.att : v.pre;
        QCOMPARE(cached, value.toInt());
    }

    // A transmit-state change alone forces both redraws.
    const auto tx = watch(true);
    QVERIFY(tx.vfoRedraw);
    QVERIFY(tx.scopeRedraw);
    QVERIFY(!tx.modeChanged);
    QVERIFY(m_posts.isEmpty());
}

void TestVDisplayWatch::viChangePostsBothVfoSets()
{
    // Both VFOs get the same mode and frequency, so exchanging them leaves the front's values as
    // they were. Hence no mode change is reported and no front posts follow the two sets.
    m_store->setParamItem("vfoa", "mode", 2);
    m_store->setParamItem("vfob", "mode", 2);
    m_store->setParamItem("vfoa", "freq", 14074000);
    m_store->setParamItem("vfob", "freq", 14074000);
    m_store->setParamItem("wparam", "vi", 0);
    watch();
    m_store->setParamItem("wparam", "vi", 1);
    const auto c = watch();
    QVERIFY(c.vfoRedraw);
    QVERIFY(!c.modeChanged);
    QCOMPARE(postKeys(), (QStringList{"vi", "vfoa:agc", "vfoa:pre", "vfoa:att", "vfoa:freq", "vfoa:mode",
                                      "vi", "vfob:agc", "vfob:pre", "vfob:att", "vfob:freq", "vfob:mode"}));
    QCOMPARE(m_posts.at(0).second.toInt(), 1);
    // Position 6 is the second "vi", which leads B's set and carries the same new value as the
    // first; position 10 is "vfob:freq".
    QCOMPARE(m_posts.at(6).second.toInt(), 1);
    QCOMPARE(m_posts.at(10).second.toInt(), 14074000);
}

void TestVDisplayWatch::functionKeysIncludeRatioTenths()
{
    QVERIFY(VDisplayWatch::watchFunctionKeys(*m_store, m_d));
    QVERIFY(!VDisplayWatch::watchFunctionKeys(*m_store, m_d));
    m_store->setParamItem("wparam", "kr", 3.0);
    // The result is not checked, as the store may have held 3.0 already; this pass only sets the
    // starting point.
    VDisplayWatch::watchFunctionKeys(*m_store, m_d);
    QCOMPARE(m_d.kr, 30);
    // The cache keeps the ratio in tenths, so 3.0 is 30 and 3.4 is 34. Compared as whole numbers
    // both would be 3 and the change would be missed.
    m_store->setParamItem("wparam", "kr", 3.4);
    QVERIFY(VDisplayWatch::watchFunctionKeys(*m_store, m_d));
    QCOMPARE(m_d.kr, 34);
    m_store->setParamItem("wparam", "nbw", m_d.nbw + 1);
    QVERIFY(VDisplayWatch::watchFunctionKeys(*m_store, m_d));
    QVERIFY(!VDisplayWatch::watchFunctionKeys(*m_store, m_d));
}

void TestVDisplayWatch::settingsRowsAndColours()
{
    // The cache's start values make the first pass apply these rows.
    const quint32 first = VDisplayWatch::watchSettings(*m_store, m_d);
    for (quint32 bit : {VDisplayWatch::FftAve, VDisplayWatch::FftRef, VDisplayWatch::AfFftAve,
                        VDisplayWatch::AfFftRef, VDisplayWatch::WfRef, VDisplayWatch::Rit, VDisplayWatch::Xit,
                        VDisplayWatch::WfMap, VDisplayWatch::WfMove, VDisplayWatch::WfSpeed,
                        VDisplayWatch::ScopeYGridStyle, VDisplayWatch::ScopeRatio, VDisplayWatch::BsCntlnEn,
                        VDisplayWatch::Bandscope3d, VDisplayWatch::LineColor, VDisplayWatch::MarkerColor})
        QVERIFY2(first & bit, qPrintable(QString::number(bit, 16)));
    QCOMPARE(VDisplayWatch::watchSettings(*m_store, m_d), 0u);

    // Where a value is worked out from the cache, it is sure to differ from what the last pass
    // stored, whatever the default is.
    struct Row { const char* key; QVariant value; quint32 bit; };
    const Row rows[] = {
        {"fftref", 7, VDisplayWatch::FftRef},
        {"lock", m_d.lock == 0 ? 1 : 0, VDisplayWatch::Lock},
        {"scope_ratio", 75, VDisplayWatch::ScopeRatio},
        {"wf_speed", m_d.wf_speed == 0 ? 1 : 0, VDisplayWatch::WfSpeed},
        {"bandscope_3d", m_d.bandscope_3d == 0 ? 1 : 0, VDisplayWatch::Bandscope3d},
        {"bllevel", m_d.bllevel + 1, VDisplayWatch::BlLevel},
    };
    for (const Row& r : rows) {
        m_store->setParamItem("wparam", r.key, r.value);
        // Compared with the exact bit, so a row must neither set off another one nor be reported
        // again in the next round.
        QCOMPARE(VDisplayWatch::watchSettings(*m_store, m_d), r.bit);
    }
    QCOMPARE(m_d.scope_ratio, 75);

    m_store->setParamItem("wparam", "bwmarker_color_a", 0x80);
    m_store->setParamItem("wparam", "bwmarker_color_r", 0x12);
    m_store->setParamItem("wparam", "bwmarker_color_g", 0x34);
    m_store->setParamItem("wparam", "bwmarker_color_b", 0x56);
    // Four items make up one colour, alpha in the top byte, then red, green and blue: 0x80, 0x12,
    // 0x34 and 0x56 give 0x80123456. All four changes come as a single bit.
    QCOMPARE(VDisplayWatch::watchSettings(*m_store, m_d), quint32(VDisplayWatch::MarkerColor));
    QCOMPARE(m_d.markerColor, 0x80123456u);
    m_store->setParamItem("wparam", "bsfill_color_a", 0x21);
    QCOMPARE(VDisplayWatch::watchSettings(*m_store, m_d), quint32(VDisplayWatch::FillColor));
    // Only alpha was set here, so the shift by 24 bits leaves the other channels out of the
    // comparison.
    QCOMPARE(m_d.fillColor >> 24, 0x21u);
}

void TestVDisplayWatch::tagButtonKeepsSplitInCache()
{
    // The -1 matches neither 0 nor 1, so the first pass reports a change even for a button that is
    // off.
    button_map_t split{QStringLiteral("sple"), nullptr, -1};
    button_map_t nr{QStringLiteral("nre"), nullptr, -1};
    m_store->setParamItem("wparam", "sple", 1);
    m_store->setParamItem("wparam", "nre", 0);
    QVERIFY(VDisplayWatch::watchTagButton(*m_store, split, m_d));
    QCOMPARE(m_d.sple, 1);
    QVERIFY(VDisplayWatch::watchTagButton(*m_store, nr, m_d));
    QCOMPARE(nr.last, 0);
    QVERIFY(!VDisplayWatch::watchTagButton(*m_store, split, m_d));
    m_d.sple = 5;   // the button's record rules the cache's split flag
    // Store and button record still agree on 1, so no change is reported, yet the 5 in the cache
    // is put back to 1.
    QVERIFY(!VDisplayWatch::watchTagButton(*m_store, split, m_d));
    QCOMPARE(m_d.sple, 1);
    m_store->setParamItem("wparam", "sple", 0);
    QVERIFY(VDisplayWatch::watchTagButton(*m_store, split, m_d));
    QCOMPARE(m_d.sple, 0);
}

// The watch posts to the board from the window's thread only: a pass run
// from another thread is reported at once in the checking builds.
void TestVDisplayWatch::watchedFromAnotherThreadItSaysSo()
{
    if (!VThreadCheck::enabled())
        QSKIP("the thread checks are compiled into the sanitizer and thread-checker builds only");
    QStringList slips;
    // Collects the reports in place of the handler in force, which is put back before the results
    // are compared.
    const VThreadCheck::SlipHandler before = VThreadCheck::setSlipHandler([&slips](const QString& m) { slips << m; });
    watch();
    QVERIFY(slips.isEmpty());
    // The cache is level with the store after the pass above, so there is no frequency to announce
    // and the empty callback is not needed.
    std::thread other([&] { m_watch->watchVfo(*m_store, m_d, false, nullptr); });
    // Must come before the list is read, since the handler may add to it from the other thread.
    other.join();
    VThreadCheck::setSlipHandler(before);
    QCOMPARE(slips.size(), 1);
    QVERIFY2(slips.first().contains("VDisplayWatch::watchVfo"), qPrintable(slips.first()));
}

KR_TEST_MAIN_CORE(TestVDisplayWatch)
#include "tst_vdisplaywatch.moc"
