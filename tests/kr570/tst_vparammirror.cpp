#include "basecommiic.h"
#include "krtest.h"
#include "vparamadmin.h"
#include "vparammirror.h"
#include "vthreadcheck.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

// The parameter mirror against a real store: what reaches the parameter
// link's queue, in which order, and when.
class TestVParamMirror : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listHoldsEveryKeyOnceWithItsStartValue();
    void forcedPassPostsEveryItemWithViBeforeEachVfoItem();
    void unchangedPassPostsNothing();
    void singleChangePostsOnlyThatItem_data();
    void singleChangePostsOnlyThatItem();
    void tenthsAreRoundedToNearest();
    void equaliserPointAtMinusOneIsPostedWithoutForce();
    void unreadableItemIsSkippedAndRetried();
    void forceAfterReadyPostsEverythingAgain();
    void valueChangedOnAnotherThreadIsPostedNextStep();
    void catchUpComparesTheStoreWithWhatTheBoardWasSent_data();
    void catchUpComparesTheStoreWithWhatTheBoardWasSent();
    void usedFromAnotherThreadTheMirrorSaysSo();

private:
    using Post = QPair<QString, QVariant>;
    QList<Post> step();
    static QStringList keysOf(const QList<Post>& posts);

    std::unique_ptr<VParamAdmin> m_store;
    std::unique_ptr<VParamMirror> m_mirror;
    QList<Post> m_posts;
};

void TestVParamMirror::init()
{
    m_store.reset(new VParamAdmin);
    m_mirror.reset(new VParamMirror);
    m_posts.clear();
    connect(m_mirror.get(), &VParamMirror::sig_postParamItem, this,
            [this](const QString& key, const QVariant& value) { m_posts.append({key, value}); });
}

void TestVParamMirror::cleanup()
{
    m_mirror.reset();
    m_store.reset();
}

QList<TestVParamMirror::Post> TestVParamMirror::step()
{
    m_posts.clear();
    const int n = m_mirror->mirror(*m_store);
    [&] { QCOMPARE(n, m_posts.size()); }();
    return m_posts;
}

QStringList TestVParamMirror::keysOf(const QList<Post>& posts)
{
    QStringList keys;
    for (const Post& p : posts)
        keys << p.first;
    return keys;
}

void TestVParamMirror::listHoldsEveryKeyOnceWithItsStartValue()
{
    const QVector<remote_item_t>& items = m_mirror->remoteItems;
    QCOMPARE(items.size(), 77);
    QCOMPARE(items.first().key, QStringLiteral("vfoa:freq"));
    QCOMPARE(items.at(10).key, QStringLiteral("sple"));
    QCOMPARE(items.last().key, QStringLiteral("miceq_en"));
    QSet<QString> seen;
    int equaliser = 0;
    for (const remote_item_t& it : items) {
        QVERIFY2(!seen.contains(it.key), qPrintable(it.key));
        seen.insert(it.key);
        // Every mirrored item exists in the store's table.
        qint32 v = 0;
        QVERIFY2(VParamMirror::readValue(*m_store, it.key, &v), qPrintable(it.key));
        if (it.last == -99)
            ++equaliser;
        else
            QCOMPARE(it.last, -1);
    }
    QCOMPARE(equaliser, 15);
    QVERIFY(m_mirror->remoteForce);
}

void TestVParamMirror::forcedPassPostsEveryItemWithViBeforeEachVfoItem()
{
    m_store->setParamItem("wparam", "vi", 1);
    m_store->setParamItem("wparam", "kr", 3.2);
    const QList<Post> posts = step();
    QCOMPARE(posts.size(), 87);

    QStringList expected;
    for (const QString& key : VParamMirror::mirroredKeys()) {
        if (key.startsWith("vfoa:") || key.startsWith("vfob:"))
            expected << "vi";
        expected << key;
    }
    QCOMPARE(keysOf(posts), expected);

    for (const Post& p : posts) {
        if (p.first == "vi") {
            QCOMPARE(p.second.toInt(), 1);
            continue;
        }
        qint32 v = 0;
        QVERIFY(VParamMirror::readValue(*m_store, p.first, &v));
        QCOMPARE(p.second.toInt(), v);
    }
    QCOMPARE(posts.at(1).second.toInt(), m_store->paramItem("vfoa", "freq").value.toInt());
    const int krIndex = keysOf(posts).indexOf("kr");
    QCOMPARE(posts.at(krIndex).second.toInt(), 32);
    const int pwrIndex = keysOf(posts).indexOf("txpwr");
    QCOMPARE(posts.at(pwrIndex).second.toInt(),
             qRound(m_store->paramItem("wparam", "txpwr").value.toDouble() * 10));
    QVERIFY(!m_mirror->remoteForce);
}

void TestVParamMirror::unchangedPassPostsNothing()
{
    step();
    QVERIFY(step().isEmpty());
    QVERIFY(step().isEmpty());
}

void TestVParamMirror::singleChangePostsOnlyThatItem_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("vi");
    QTest::addColumn<QStringList>("posts");
    QTest::addColumn<QVariantList>("values");

    // A VFO item left "vi" pending (as every VFO item does), so the first
    // item posted after the VFO part carries "vi" in front of it.
    QTest::newRow("rxvol") << "wparam" << "rxvol" << QVariant(7) << 0 << QStringList{"vi", "rxvol"}
                           << QVariantList{0, 7};
    QTest::newRow("back VFO frequency with A in front")
        << "vfob" << "freq" << QVariant(7074000) << 0 << QStringList{"vi", "vfob:freq"} << QVariantList{0, 7074000};
    QTest::newRow("front VFO mode with B in front")
        << "vfob" << "mode" << QVariant(4) << 1 << QStringList{"vi", "vfob:mode"} << QVariantList{1, 4};
    QTest::newRow("VFO A attenuator") << "vfoa" << "att" << QVariant(1) << 0 << QStringList{"vi", "vfoa:att"}
                                      << QVariantList{0, 1};
    QTest::newRow("last item") << "wparam" << "miceq_en" << QVariant(1) << 0 << QStringList{"vi", "miceq_en"}
                               << QVariantList{0, 1};
    QTest::newRow("equaliser point") << "wparam" << "rxeqwfm_p2" << QVariant(-7) << 0
                                     << QStringList{"vi", "rxeqwfm_p2"} << QVariantList{0, -7};
}

void TestVParamMirror::singleChangePostsOnlyThatItem()
{
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(int, vi);
    QFETCH(QStringList, posts);
    QFETCH(QVariantList, values);

    m_store->setParamItem("wparam", "vi", vi);
    m_store->setParamItem("wparam", "miceq_en", 0);
    m_store->setParamItem("vfoa", "att", 0);
    step();
    m_store->setParamItem(group, name, value);
    const QList<Post> got = step();
    QCOMPARE(keysOf(got), posts);
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got.at(i).second.toInt(), values.at(i).toInt());
    QVERIFY(step().isEmpty());
}

void TestVParamMirror::tenthsAreRoundedToNearest()
{
    m_store->setParamItem("wparam", "kr", 3.0);
    step();
    // 3.04 is still 30 tenths: nothing to post.
    m_store->setParamItem("wparam", "kr", 3.04);
    QVERIFY(step().isEmpty());

    struct Case { double value; int tenths; };
    const Case cases[] = {{3.1, 31}, {3.2, 32}, {3.3, 33}, {4.5, 45}, {2.96, 30}};
    for (const Case& c : cases) {
        m_store->setParamItem("wparam", "kr", c.value);
        const QList<Post> got = step();
        QCOMPARE(keysOf(got), (QStringList{"vi", "kr"}));
        QCOMPARE(got.last().second.toInt(), c.tenths);
    }
    // The store may hold the item as a single-precision float.
    m_store->setParamItem("wparam", "kr", QVariant(3.7f));
    QCOMPARE(step().last().second.toInt(), 37);

    m_store->setParamItem("wparam", "txpwr", 0.7);
    QCOMPARE(step().last(), Post("txpwr", 7));
    m_store->setParamItem("wparam", "txpwr", QVariant(QStringLiteral("5.2")));
    QCOMPARE(step().last(), Post("txpwr", 52));
}

void TestVParamMirror::equaliserPointAtMinusOneIsPostedWithoutForce()
{
    // An ordinary item at -1 equals its start value; an equaliser point at
    // -1 does not, so it reaches the board even on an unforced first step.
    QVERIFY(m_store->setParamItem("wparam", "rxeq_p3", -1));
    QVERIFY(m_store->setParamItem("wparam", "rit", -1));
    m_mirror->remoteForce = false;
    const QStringList keys = keysOf(step());
    QVERIFY(keys.contains("rxeq_p3"));
    QVERIFY(!keys.contains("rit"));
    // Mirrored all the same: a change from -1 is posted.
    QVERIFY(m_store->setParamItem("wparam", "rit", 1));
    QVERIFY(keysOf(step()).contains("rit"));

    // And on the forced first step of a fresh mirror, like every other item.
    VParamMirror fresh;
    QSignalSpy spy(&fresh, &VParamMirror::sig_postParamItem);
    fresh.mirror(*m_store);
    bool found = false;
    for (const QList<QVariant>& args : spy) {
        if (args.at(0).toString() == "rxeq_p3") {
            QCOMPARE(args.at(1).toInt(), -1);
            found = true;
        }
    }
    QVERIFY(found);
}

void TestVParamMirror::unreadableItemIsSkippedAndRetried()
{
    step();
    // The store refuses a value a numeric item cannot read: nothing new
    // reaches the board, and the item keeps posting its last good value.
    QVERIFY(!m_store->setParamItem("wparam", "cwvol", QStringLiteral("loud")));
    QVERIFY(!m_store->setParamItem("wparam", "kr", QVariant()));
    QVERIFY(step().isEmpty());
    const int cw = m_mirror->remoteItems.at(VParamMirror::mirroredKeys().indexOf("cwvol")).last;
    QVERIFY(cw >= 0);

    m_mirror->forceAll();
    const QStringList forced = keysOf(step());
    QVERIFY(forced.contains("cwvol"));
    QVERIFY(forced.contains("kr"));
    QCOMPARE(forced.size(), 87);

    m_store->setParamItem("wparam", "cwvol", 12);
    QCOMPARE(step().last(), Post("cwvol", 12));
}

void TestVParamMirror::forceAfterReadyPostsEverythingAgain()
{
    QCOMPARE(step().size(), 87);
    QVERIFY(step().isEmpty());
    m_mirror->forceAll();
    const QList<Post> again = step();
    QCOMPARE(again.size(), 87);
    QCOMPARE(again.first().first, QStringLiteral("vi"));
    QCOMPARE(again.last().first, QStringLiteral("miceq_en"));
    QVERIFY(step().isEmpty());
}

void TestVParamMirror::valueChangedOnAnotherThreadIsPostedNextStep()
{
    step();
    // A writer thread steps the volume (as the knob's thread does) while the
    // GUI thread keeps mirroring; the last value reaches the board.
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> writer(QThread::create([this, &done] {
        for (int i = 0; i < 2000; ++i) {
            m_store->setParamItem("wparam", "rxvol", i % 50);
            m_store->setParamItem("vfob", "freq", 7000000 + i);
        }
        m_store->setParamItem("wparam", "rxvol", 33);
        m_store->setParamItem("vfob", "freq", 10136000);
        done = true;
    }));
    writer->start();
    while (!done)
        step();
    QVERIFY(writer->wait(10000));

    step();   // the loop may have stopped before it saw the final values
    m_store->setParamItem("wparam", "rxvol", 34);
    m_store->setParamItem("vfob", "freq", 10136500);
    std::unique_ptr<QThread> single(QThread::create([this] { m_store->setParamItem("wparam", "rxvol", 35); }));
    single->start();
    QVERIFY(single->wait(10000));
    const QList<Post> got = step();
    // The VFO B items after the frequency leave "vi" pending again.
    QCOMPARE(keysOf(got), (QStringList{"vi", "vfob:freq", "vi", "rxvol"}));
    QCOMPARE(got.at(1).second.toInt(), 10136500);
    QCOMPARE(got.at(3).second.toInt(), 35);
}

void TestVParamMirror::catchUpComparesTheStoreWithWhatTheBoardWasSent_data()
{
    // Another poster on the board's route (the display step) sends `key`
    // the value `sent`; the store then holds `stored`.
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("posted");
    QTest::newRow("A/B by the display step, back to A") << "vi" << 1 << 0 << QStringList{"vi"};
    QTest::newRow("A/B by the display step, the store agrees") << "vi" << 1 << 1 << QStringList();
    QTest::newRow("front frequency by the display step") << "vfoa:freq" << 7100000 << 14100000
                                                         << QStringList{"vfoa:freq"};
    QTest::newRow("mode by the display step, the store agrees") << "vfoa:mode" << 3 << 3 << QStringList();
    QTest::newRow("volume posted past the mirror") << "rxvol" << 9 << 20 << QStringList{"rxvol"};
}

// Ahead of a key-on the mirror posts what the board was not last sent,
// whoever sent it last, "vi" first; nothing the board has already.
void TestVParamMirror::catchUpComparesTheStoreWithWhatTheBoardWasSent()
{
    QFETCH(QString, key);
    QFETCH(int, sent);
    QFETCH(int, stored);
    QFETCH(QStringList, posted);
    BaseCommIIC route(nullptr, QStringLiteral("/dev/i2c-0"), 0x72);
    connect(m_mirror.get(), &VParamMirror::sig_postParamItem, &route, &BaseCommIIC::slot_recieveParamItem,
            Qt::DirectConnection);
    auto group = [](const QString& k) { return k.startsWith("vfoa:") ? QStringLiteral("vfoa") : QStringLiteral("wparam"); };
    auto name = [](const QString& k) { return k.startsWith("vfoa:") ? k.mid(5) : k; };
    m_store->setParamItem("wparam", "vi", 0);
    m_store->setParamItem(group(key), name(key), key == "vi" ? 0 : stored);
    // The board has the store's values, every one sent by the mirror.
    step();
    m_posts.clear();
    QCOMPARE(m_mirror->catchUp(*m_store, route), 0);

    // The display step posts on the same route, past the mirror.
    route.slot_recieveParamItem(key, sent);
    QVERIFY(m_store->setParamItem(group(key), name(key), stored));
    m_posts.clear();
    const int n = m_mirror->catchUp(*m_store, route);
    QCOMPARE(n, m_posts.size());
    QCOMPARE(keysOf(m_posts), posted);
    for (const Post& p : qAsConst(m_posts)) {
        quint32 word = 0;
        QVERIFY(route.lastSent(p.first, &word));
        const int want = p.first == QLatin1String("vi") ? m_store->paramItem("wparam", "vi").value.toInt()
                                                        : m_store->paramItem(group(p.first), name(p.first)).value.toInt();
        QCOMPARE(int(word), want);
    }
    // Caught up: neither another catch-up nor the next step posts it again.
    m_posts.clear();
    QCOMPARE(m_mirror->catchUp(*m_store, route), 0);
    QVERIFY(step().isEmpty());

    // A keeper's own value (the sweep's point) goes in place of the store's,
    // only while the board was sent something else.
    const VParamMirror::OwnValues point{{QStringLiteral("vfoa:freq"), 14070000}};
    m_posts.clear();
    m_mirror->catchUp(*m_store, route, point);
    QCOMPARE(keysOf(m_posts), QStringList{"vfoa:freq"});
    QCOMPARE(m_posts.last().second.toInt(), 14070000);
    m_posts.clear();
    QCOMPARE(m_mirror->catchUp(*m_store, route, point), 0);
    // The store's own frequency is accounted for: the step leaves the point.
    QVERIFY(step().isEmpty());
}

// The mirror belongs to the window's thread: a catch-up or a step run from
// another (the CAT server's) is reported at once in the checking builds,
// though the store's lock orders both sides for the thread checker.
void TestVParamMirror::usedFromAnotherThreadTheMirrorSaysSo()
{
    if (!VThreadCheck::enabled())
        QSKIP("the thread checks are compiled into the sanitizer and thread-checker builds only");
    BaseCommIIC route(nullptr, QStringLiteral("/dev/i2c-0"), 0x72);
    QStringList slips;
    const VThreadCheck::SlipHandler before = VThreadCheck::setSlipHandler([&slips](const QString& m) { slips << m; });
    auto restore = qScopeGuard([&] { VThreadCheck::setSlipHandler(before); });
    step();
    m_mirror->catchUp(*m_store, route);
    QVERIFY(slips.isEmpty());
    std::thread cat([&] {
        m_mirror->catchUp(*m_store, route);
        m_mirror->mirror(*m_store);
    });
    cat.join();
    QCOMPARE(slips.size(), 2);
    QVERIFY2(slips.at(0).contains("VParamMirror::catchUp"), qPrintable(slips.at(0)));
    QVERIFY2(slips.at(1).contains("VParamMirror::mirror"), qPrintable(slips.at(1)));
    // Its own thread again: nothing said.
    step();
    QCOMPARE(slips.size(), 2);
}

KR_TEST_MAIN_CORE(TestVParamMirror)
#include "tst_vparammirror.moc"
