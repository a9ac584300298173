#include "functionthread.h"
#include "kr530storeprofile.h"
#include "recordsfixture.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

using namespace records;

// While it lives, the guard's refusal lines ("... refused while a
// transmission is kept") are counted instead of logged: a case that makes
// thousands of them would fill QtTest's warning limit, and a later failure's
// lines would be lost behind them. Other lines go on as before.
class QuietRefusals
{
public:
    QuietRefusals()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(&QuietRefusals::handle);
    }
    ~QuietRefusals() { qInstallMessageHandler(s_previous); }
    QuietRefusals(const QuietRefusals&) = delete;
    QuietRefusals& operator=(const QuietRefusals&) = delete;
    int count() const { return s_count.load(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QLatin1String("refused while a transmission is kept"))) {
            ++s_count;
            return;
        }
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::atomic<int> s_count{0};
};

// The store keeps what is on the air while a transmission is kept: every
// writer of the VFO selection, both VFOs' frequency and mode, split, memory
// mode and channel, the band and the tuner is refused (and says so), other
// settings change as always, and the keeper's own moves (inside a Keeper on
// its thread) pass. With nothing kept every writer acts as before.
class TestStoreAirGuard : public QObject
{
    Q_OBJECT

    SharedStore m_shared;

    using Writer = std::function<bool(VParamAdmin*)>;

    struct Case
    {
        const char* name;
        Writer write;   // the writer's answer: whether it stored
        bool onAir;     // false: a setting the guard leaves alone
        bool answers = true;   // false: the writer answers nothing
    };

    // Each writer changes something from the baseline.
    static const std::vector<Case>& cases()
    {
        static const std::vector<Case> c = {
            {"VFO select", [](VParamAdmin* s) { return s->setParamItem("wparam", "vi", 1); }, true},
            {"VFO select stepped", [](VParamAdmin* s) { return s->modifyParamItem("wparam", "vi", 1, -1, vnnamespace::VRadioModifyByFlag).toInt() == 1; }, true},
            {"split", [](VParamAdmin* s) { return s->setParamItem("wparam", "sple", 1); }, true},
            {"split stepped", [](VParamAdmin* s) { return s->modifyParamItem("wparam", "sple", 1, -1, vnnamespace::VRadioModifyWrap).toInt() == 1; }, true},
            {"memory mode item", [](VParamAdmin* s) { return s->setParamItem("wparam", "vm", 1); }, true},
            {"memory channel item", [](VParamAdmin* s) { return s->setParamItem("wparam", "chnum", 1); }, true},
            {"tuner", [](VParamAdmin* s) { return s->setParamItem("wparam", "atue", 1); }, true},
            {"front frequency", [](VParamAdmin* s) { return s->setVfoFront("freq", 7074000); }, true},
            {"front mode", [](VParamAdmin* s) { return s->setMode(4); }, true},
            {"front mode stepped", [](VParamAdmin* s) { return s->modifyVfoFront("mode", 1).toInt() == 3; }, true},
            {"frequency step", [](VParamAdmin* s) { s->modifyFrequncy(1, 1000); return true; }, true, false},
            {"back frequency", [](VParamAdmin* s) { return s->setVfoBack("freq", 7074000); }, true},
            {"back mode", [](VParamAdmin* s) { return s->setVfoBack("mode", 4); }, true},
            {"VFO A by name", [](VParamAdmin* s) { return s->setParamItem("vfoa", "freq", 21074000); }, true},
            {"VFO B reset", [](VParamAdmin* s) { s->resetParamItem("vfob", "freq"); return true; }, true, false},
            {"A=B", [](VParamAdmin* s) { s->vfoAequB(); return true; }, true, false},
            {"memory mode", [](VParamAdmin* s) { return s->setVfoMemoMode(VParamAdmin::MemoMode); }, true},
            {"band", [](VParamAdmin* s) { s->setBandstackIndex(7); return true; }, true, false},
            {"band stepped", [](VParamAdmin* s) { s->modifyBandstackIndex(1); return true; }, true, false},
            {"volume", [](VParamAdmin* s) { return s->setParamItem("wparam", "rxvol", 7); }, false},
            {"transmit power", [](VParamAdmin* s) { return s->modifyParamItem("wparam", "txpwr", 1, -1, vnnamespace::VRadioModifyClamp).toFloat() > 5.0f; }, false},
            {"front AGC", [](VParamAdmin* s) { return s->setVfoFront("agc", 1); }, false},
        };
        return c;
    }

    // What is on the air, as one text.
    static QString air(VParamAdmin* s)
    {
        QStringList out;
        for (const char* w : {"vi", "vm", "sple", "chnum", "atue", "rxvol", "txpwr"})
            out << QString::fromLatin1(w) + "=" + s->paramItem("wparam", w).value.toString();
        for (const char* g : {"vfoa", "vfob"})
            for (const char* n : {"freq", "mode", "agc"})
                out << QString("%1:%2=%3").arg(g, n, s->paramItem(g, n).value.toString());
        return out.join(' ');
    }

    // VFO mode, VFO A in front at 14.2 MHz USB, VFO B at 3.7 MHz LSB, no
    // split, tuner off; two channels stored; nothing kept.
    static void baseline(VParamAdmin* s)
    {
        s->airGuard.setKeptTest(nullptr);
        if (s->vm() != 0)
            s->setVfoMemoMode(VParamAdmin::VfoMode);
        if (s->chList().size() < 2) {
            s->saveChItem(1, memo(vfo(28400000, 2), vfo(28500000, 2)));
            s->saveChItem(2, memo(vfo(10120000, 4), vfo(10130000, 4)));
            s->updateChList();
        }
        for (const char* w : {"vi", "vm", "sple", "chnum", "atue"})
            QVERIFY(s->setParamItem("wparam", w, 0));
        QVERIFY(s->setParamItem("wparam", "rxvol", 3));
        QVERIFY(s->setParamItem("wparam", "txpwr", 5.0f));
        QVERIFY(s->setParamItem("vfoa", "freq", 14200000));
        QVERIFY(s->setParamItem("vfoa", "mode", 2));
        QVERIFY(s->setParamItem("vfoa", "agc", 3));
        QVERIFY(s->setParamItem("vfob", "freq", 3700000));
        QVERIFY(s->setParamItem("vfob", "mode", 0));
        s->saveLogicVfo();
    }

private slots:
    // Each store opened logs its queries, hundreds a store: they would fill
    // QtTest's warning limit, and a later failure's own lines be lost.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("system.debug=false")); }

    void writerWhileKept_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("kept");
        for (int i = 0; i < int(cases().size()); ++i)
            for (const char* kept : {"nothing", "kept", "keeper"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(cases()[size_t(i)].name, kept))) << i << QString(kept);
    }
    void writerWhileKept()
    {
        QFETCH(int, index);
        QFETCH(QString, kept);
        const Case& c = cases()[size_t(index)];
        VParamAdmin* s = m_shared.get().store();
        baseline(s);
        if (QTest::currentTestFailed())
            return;
        if (kept != "nothing")
            s->airGuard.setKeepers([] { return VAirGuard::Sweep; });
        const QString before = air(s);
        bool answer;
        {
            std::unique_ptr<VAirGuard::Keeper> keeper;
            if (kept == "keeper")
                keeper.reset(new VAirGuard::Keeper(VAirGuard::Sweep));
            answer = c.write(s);
        }
        const bool acts = !c.onAir || kept != "kept";
        QCOMPARE(air(s) != before, acts);
        if (c.answers)
            QCOMPARE(answer, acts);
        s->airGuard.setKeptTest(nullptr);
    }

    // In memory mode: the channel steps and memory-to-VFO are refused too.
    void memoryWhileKept_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("kept");
        for (const char* w : {"next channel", "memory to VFO", "back to VFO mode"})
            for (bool kept : {false, true})
                QTest::newRow(qPrintable(QString("%1, %2").arg(w, kept ? "kept" : "nothing"))) << QString(w) << kept;
    }
    void memoryWhileKept()
    {
        QFETCH(QString, writer);
        QFETCH(bool, kept);
        VParamAdmin* s = m_shared.get().store();
        baseline(s);
        QVERIFY(s->setVfoMemoMode(VParamAdmin::MemoMode));
        if (kept)
            s->airGuard.setKeptTest([] { return true; });
        const QString before = air(s);
        if (writer == "next channel")
            QCOMPARE(s->seekCh(VParamAdmin::ChNext) >= 0, !kept);
        else if (writer == "memory to VFO")
            s->memoToVfo();
        else
            QCOMPARE(s->setVfoMemoMode(VParamAdmin::VfoMode), !kept);
        QCOMPARE(air(s) != before, !kept);
        s->airGuard.setKeptTest(nullptr);
    }

    // A write of several settings is one change of the air, all of it or
    // none: a transmission kept from just after its first answer (the
    // moment a PTT keys while the write reads its records) gets none of a
    // band slot read after the answer, none of the VFO values read back
    // from their table, and memory-to-VFO's values come with its VFO mode.
    void multiFieldWriteKeptAfterItsFirstAnswer_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("applies");
        QTest::newRow("band") << "band" << false;
        QTest::newRow("band stepped") << "band stepped" << false;
        QTest::newRow("back to VFO mode") << "back to VFO mode" << false;
        QTest::newRow("memory to VFO") << "memory to VFO" << true;
    }
    void multiFieldWriteKeptAfterItsFirstAnswer()
    {
        QFETCH(QString, writer);
        QFETCH(bool, applies);
        VParamAdmin* s = m_shared.get().store();
        const bool memory = writer.contains("VFO");
        auto run = [&] {
            if (writer == "band")
                s->setBandstackIndex(7);
            else if (writer == "band stepped")
                s->modifyBandstackIndex(1);
            else if (writer == "back to VFO mode")
                s->setVfoMemoMode(VParamAdmin::VfoMode);
            else
                s->memoToVfo();
        };
        auto start = [&] {
            baseline(s);
            if (memory)
                QVERIFY(s->setVfoMemoMode(VParamAdmin::MemoMode));
        };
        // What it does with nothing kept.
        start();
        const QString before = air(s);
        run();
        const QString after = air(s);
        QVERIFY(after != before);
        start();
        QCOMPARE(air(s), before);
        auto asks = std::make_shared<std::atomic<int>>(0);
        s->airGuard.setKeepers([asks] { return ++*asks > 1 ? VAirGuard::Ptt : VAirGuard::Sources(0); });
        auto guardOff = qScopeGuard([s] { s->airGuard.setKeptTest(nullptr); });
        run();
        QVERIFY(asks->load() >= 1);
        QCOMPARE(air(s), applies ? after : before);
        guardOff.dismiss();
        s->airGuard.setKeptTest(nullptr);
        baseline(s);
    }

    // PTT MODE decides how a transmission ends and XIT moves the
    // transmitted frequency: in both models' stores neither changes while a
    // transmission is kept, whichever way it is written, and each changes as
    // always otherwise (or inside the keeper).
    void heldSettingWhileKept_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("kept");
        for (bool older : {false, true})
            for (const char* item : {"pttmode", "xit"})
                for (const char* w : {"set", "stepped", "reset"})
                    for (const char* kept : {"nothing", "kept", "keeper"})
                        QTest::newRow(qPrintable(QString("%1, %2, %3, %4").arg(older ? "older" : "newer", item, w, kept)))
                            << older << QString(item) << QString(w) << QString(kept);
    }
    void heldSettingWhileKept()
    {
        QFETCH(bool, older);
        QFETCH(QString, item);
        QFETCH(QString, writer);
        QFETCH(QString, kept);
        StoreFixture fx(older ? kr530::storeProfile() : VStoreProfile::standard());
        VParamAdmin* s = fx.open();
        // Away from its default, so the reset changes it too; one step from
        // where the other writers take it.
        const int fallback = s->paramItem("wparam", item).defaultValue.toInt();
        const bool flag = item == "pttmode";
        const int from = flag ? (fallback == 0 ? 1 : 0) : fallback + 10;
        const int to = flag ? 1 - from : from + 10;
        QVERIFY(s->setParamItem("wparam", item, from));
        // The tuner's cycle keeps; "keeper" writes inside its keeper.
        if (kept != "nothing")
            s->airGuard.setKeepers([] { return VAirGuard::Tune; });
        bool answer = true;
        {
            std::unique_ptr<VAirGuard::Keeper> keeper;
            if (kept == "keeper")
                keeper.reset(new VAirGuard::Keeper(VAirGuard::Tune));
            if (writer == "set")
                answer = s->setParamItem("wparam", item, to);
            else if (writer == "stepped")
                s->modifyParamItem("wparam", item, to > from ? 1 : -1, -1, vnnamespace::VRadioModifyWrap);
            else
                s->resetParamItem("wparam", item);
        }
        const bool acts = kept != "kept";
        QCOMPARE(s->paramItem("wparam", item).value.toInt() != from, acts);
        if (acts && writer != "reset")
            QCOMPARE(s->paramItem("wparam", item).value.toInt(), to);
        QCOMPARE(answer, acts || writer != "set");
        // Outside the keeper: held whenever a transmission is kept.
        QCOMPARE(s->airGuard.holds("wparam", item), kept != "nothing");
        s->airGuard.setKeptTest(nullptr);
    }

    // Storing the value an item holds changes nothing on the air: it passes
    // (a CAT controller that repeats the frequency is told the truth).
    void sameValuePasses()
    {
        VParamAdmin* s = m_shared.get().store();
        baseline(s);
        s->airGuard.setKeptTest([] { return true; });
        QVERIFY(s->setParamItem("wparam", "sple", 0));
        QVERIFY(s->setVfoFront("freq", 14200000));
        QVERIFY(!s->setVfoFront("freq", 14200001));
        s->airGuard.setKeptTest(nullptr);
    }

    // A keeper lets only its own thread's writes through: the other
    // threads' writers meet the guard meanwhile, both ways round.
    void keeperIsItsThreadOnly()
    {
        VParamAdmin* s = m_shared.get().store();
        baseline(s);
        s->airGuard.setKeepers([] { return VAirGuard::Tune; });
        std::atomic<bool> otherStored{true};
        {
            VAirGuard::Keeper keeper(VAirGuard::Tune);
            std::unique_ptr<QThread> t(krtest::functionThread([&] { otherStored = s->setVfoFront("freq", 7000000); }));
            t->start();
            QVERIFY(t->wait(60000));
            QVERIFY(s->setVfoBack("freq", 7100000));
        }
        QVERIFY(!otherStored.load());
        std::atomic<bool> keeperStored{false};
        std::atomic<bool> release{false};
        std::atomic<bool> inside{false};
        std::unique_ptr<QThread> t(krtest::functionThread([&] {
            VAirGuard::Keeper keeper(VAirGuard::Tune);
            inside = true;
            while (!release.load())
                QThread::yieldCurrentThread();
            keeperStored = s->setParamItem("wparam", "sple", 1);
        }));
        t->start();
        QVERIFY(krtest::waitFor([&] { return inside.load(); }, 60000));
        QVERIFY(!s->setParamItem("wparam", "vi", 1));
        release = true;
        QVERIFY(t->wait(60000));
        QVERIFY(keeperStored.load());
        QCOMPARE(s->vfoFront("freq").value.toInt(), 14200000);
        QCOMPARE(s->vfoBack("freq").value.toInt(), 7100000);
        s->airGuard.setKeptTest(nullptr);
    }

    // The tuner's cycle keeps; its thread enters and leaves its keeper and
    // moves the air inside it while another thread writes the air all the
    // time, the two started together and ordered by nothing but the store's
    // lock: each keeper marks its own thread only, so every move of the
    // keeper's passes and every write of the other's is refused (and says
    // so), and the air is as the keeper left it. The writer goes on until it
    // has written inside the keeper's run often enough, so the case fails
    // rather than passes when the two never overlapped.
    void keeperBesideAnotherThreadsWrites()
    {
        VParamAdmin* s = m_shared.get().store();
        baseline(s);
        if (QTest::currentTestFailed())
            return;
        s->airGuard.setKeepers([] { return VAirGuard::Tune; });
        auto guardOff = qScopeGuard([s] { s->airGuard.setKeptTest(nullptr); });
        QuietRefusals quiet;
        constexpr int kWrites = 2000;
        constexpr int kOverlaps = 200;
        constexpr int kMostWrites = 1000000;
        std::atomic<int> arrived{0};
        auto latch = [&arrived] {
            ++arrived;
            while (arrived.load() < 2)
                QThread::yieldCurrentThread();
        };
        std::atomic<bool> writerDone{false};
        std::atomic<int> inside{0};   // the keeper's runs begun, doubled; odd while inside one
        std::atomic<int> overlaps{0};
        int written = 0;
        int othersStored = 0;
        int keeperRefused = 0;
        int keeperLast = 0;
        int keeperRuns = 0;
        std::unique_ptr<QThread> keeper(krtest::functionThread([&] {
            latch();
            for (int i = 0; !writerDone.load(); ++i) {
                VAirGuard::Keeper k(VAirGuard::Tune);
                ++inside;
                keeperLast = 7000000 + i % 1000;
                if (!s->setVfoBack("freq", keeperLast))
                    ++keeperRefused;
                ++inside;
                keeperRuns = i + 1;
            }
        }));
        std::unique_ptr<QThread> other(krtest::functionThread([&] {
            latch();
            for (; written < kMostWrites && (written < kWrites || overlaps.load() < kOverlaps); ++written) {
                // Inside the keeper's run before and after the write: the
                // write fell between its first move and its last.
                const int was = inside.load();
                if (s->setVfoFront("freq", 21000000 + written))
                    ++othersStored;
                if (was % 2 == 1 && inside.load() % 2 == 1)
                    ++overlaps;
            }
            writerDone = true;
        }));
        keeper->start();
        other->start();
        QVERIFY(other->wait(600000));
        QVERIFY(keeper->wait(600000));
        QVERIFY2(overlaps.load() >= kOverlaps,
                 qPrintable(QStringLiteral("the writer wrote inside the keeper's run %1 times in %2 writes")
                                .arg(overlaps.load())
                                .arg(written)));
        QCOMPARE(othersStored, 0);
        QCOMPARE(keeperRefused, 0);
        QVERIFY(keeperRuns > 0);
        QCOMPARE(s->vfoFront("freq").value.toInt(), 14200000);
        QCOMPARE(s->vfoBack("freq").value.toInt(), keeperLast);
        QCOMPARE(quiet.count(), written);
    }

    // Two threads write one on-air item while a third changes the kept
    // answer (installs it and takes it away) and a fourth keeps copies of the
    // item's group, as the display does, the whole time: the guard is asked
    // under the store's lock, with the item it compares, and reads its answer
    // under its own, so each writer's answer tells what it stored. Once kept
    // for good, both are refused; once free again, both pass.
    void onAirWritersWhileTheKeptAnswerChanges()
    {
        VParamAdmin* s = m_shared.get().store();
        baseline(s);
        if (QTest::currentTestFailed())
            return;
        QuietRefusals quiet;
        constexpr int kWrites = 3000;
        constexpr int kOther = 7000000 + 14000000; // either writer's base from the other's
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};
        std::unique_ptr<QThread> keeper(krtest::functionThread([&] {
            while (!stop.load()) {
                s->airGuard.setKeptTest([] { return true; });
                s->airGuard.setKeptTest(nullptr);
            }
        }));
        std::unique_ptr<QThread> display(krtest::functionThread([&] {
            VParamAdmin::ItemMap shown;
            while (!stop.load())
                shown = s->items("vfoa");
        }));
        auto writer = [&](int base) {
            return krtest::functionThread([&, base] {
                for (int i = 0; i < kWrites; ++i) {
                    if (!s->setParamItem("vfoa", "freq", base + i))
                        continue;
                    // Stored: this writer's value, or one the other stored since.
                    const int now = s->paramItem("vfoa", "freq").value.toInt();
                    if (now != base + i && !(now >= kOther - base && now < kOther - base + kWrites))
                        ++wrong;
                }
            });
        };
        std::unique_ptr<QThread> first(writer(7000000));
        std::unique_ptr<QThread> second(writer(14000000));
        keeper->start();
        display->start();
        first->start();
        second->start();
        QVERIFY(first->wait(600000));
        QVERIFY(second->wait(600000));
        stop = true;
        QVERIFY(keeper->wait(600000));
        QVERIFY(display->wait(600000));
        QCOMPARE(wrong.load(), 0);
        s->airGuard.setKeptTest([] { return true; });
        const QString before = air(s);
        QVERIFY(!s->setParamItem("vfoa", "freq", 21074000));
        QVERIFY(!s->setParamItem("wparam", "vi", 1));
        QCOMPARE(air(s), before);
        s->airGuard.setKeptTest(nullptr);
        QVERIFY(s->setParamItem("vfoa", "freq", 21074000));
        QCOMPARE(s->paramItem("vfoa", "freq").value.toInt(), 21074000);
    }

    // A keeper moves only its own source's transmission: while another
    // source keeps (alone or beside it) its writes are refused and change
    // nothing; once its source keeps alone they pass. A source starts only
    // when no other keeps.
    // The owner's answer to every pair (one source keeps, another asks): the
    // operator's keys (PTT, CAT) key together and beside the board's own
    // transmission; a source with its own signal is granted only on a free
    // air, and while it keeps every start is refused, its own kind's too.
    void ownerAnswersEveryPair_data()
    {
        QTest::addColumn<uint>("keeps");
        QTest::addColumn<uint>("asks");
        QTest::addColumn<bool>("granted");
        const struct
        {
            const char* name;
            VAirGuard::Source source;
        } sources[] = {{"PTT", VAirGuard::Ptt},
                       {"CAT", VAirGuard::Cat},
                       {"sweep", VAirGuard::Sweep},
                       {"calibration", VAirGuard::Calibration},
                       {"message", VAirGuard::Message},
                       {"CW message", VAirGuard::Morse},
                       {"tune", VAirGuard::Tune},
                       {"board", VAirGuard::Board}};
        // One row a keeper, one column an asker in the order above (the
        // board asks no one): Y granted, - refused.
        const char* const answers[] = {
            //       PTT CAT sweep cal msg CW tune
            "YY-----", // PTT keeps
            "YY-----", // CAT keeps
            "-------", // sweep keeps
            "-------", // calibration keeps
            "-------", // message keeps
            "-------", // CW message keeps
            "-------", // tune keeps
            "YY-----", // the board transmits
            "YYYYYYY", // nothing kept
        };
        for (int k = 0; k < 9; ++k)
            for (int a = 0; a < 7; ++a) {
                const bool nothing = k == 8;
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 asks")
                                             .arg(nothing ? QStringLiteral("nothing kept")
                                                          : QStringLiteral("%1 keeps").arg(sources[k].name),
                                                  sources[a].name)))
                    << (nothing ? 0u : uint(sources[k].source)) << uint(sources[a].source) << (answers[k][a] == 'Y');
            }
        QTest::newRow("PTT and CAT keep, PTT asks") << uint(VAirGuard::Ptt | VAirGuard::Cat) << uint(VAirGuard::Ptt)
                                                    << true;
        QTest::newRow("PTT and the board keep, CAT asks")
            << uint(VAirGuard::Ptt | VAirGuard::Board) << uint(VAirGuard::Cat) << true;
        QTest::newRow("PTT and the sweep keep, PTT asks")
            << uint(VAirGuard::Ptt | VAirGuard::Sweep) << uint(VAirGuard::Ptt) << false;
    }
    void ownerAnswersEveryPair()
    {
        QFETCH(uint, keeps);
        QFETCH(uint, asks);
        QFETCH(bool, granted);
        VAirGuard guard;
        guard.setKeepers([keeps] { return VAirGuard::Sources(keeps); });
        QCOMPARE(guard.acquire(VAirGuard::Source(asks), "test").held(), granted);
    }

    // The owner is asked while another thread changes the kept answer all
    // the time (one source with its own signal keeps, the operator's keys
    // and the board keep, nothing keeps): the answer is taken under the
    // guard's lock, so each ask meets one whole answer and is answered by
    // it, a refusal saying so. The asks go on until both answers were met,
    // so the case fails rather than passes when the two never overlapped.
    // Kept for good the ask is refused; free again, granted.
    void requestWhileTheKeptAnswerChanges()
    {
        VAirGuard guard;
        QuietRefusals quiet;
        constexpr int kAsks = 3000;
        constexpr int kMostAsks = 1000000;
        std::atomic<bool> stop{false};
        std::atomic<int> changes{0};
        std::unique_ptr<QThread> changer(krtest::functionThread([&] {
            while (!stop.load()) {
                guard.setKeepers([] { return VAirGuard::Sweep; });
                guard.setKeepers([] { return VAirGuard::Sources(VAirGuard::Ptt | VAirGuard::Board); });
                guard.setKeptTest(nullptr);
                ++changes;
            }
        }));
        auto stopChanger = qScopeGuard([&] {
            stop = true;
            changer->wait(600000);
        });
        changer->start();
        QVERIFY(krtest::waitFor([&] { return changes.load() > 0; }, 60000));
        int granted = 0;
        int refused = 0;
        for (int i = 0; i < kMostAsks && (i < kAsks || granted == 0 || refused == 0); ++i)
            ++(guard.acquire(VAirGuard::Cat, "test").held() ? granted : refused);
        stop = true;
        QVERIFY(changer->wait(600000));
        QVERIFY2(granted > 0 && refused > 0,
                 qPrintable(QStringLiteral("granted %1, refused %2").arg(granted).arg(refused)));
        QCOMPARE(quiet.count(), refused);
        guard.setKeepers([] { return VAirGuard::Sweep; });
        QVERIFY(!guard.acquire(VAirGuard::Cat, "test").held());
        guard.setKeptTest(nullptr);
        QVERIFY(guard.acquire(VAirGuard::Cat, "test").held());
    }

    void keeperPassesForItsOwnSourceOnly_data()
    {
        QTest::addColumn<uint>("keeper");
        QTest::addColumn<uint>("keepers");
        QTest::addColumn<bool>("passes");
        const struct
        {
            const char* name;
            VAirGuard::Source keeper;
            VAirGuard::Sources keepers;
            bool passes;
        } rows[] = {
            {"sweep, the sweep keeps", VAirGuard::Sweep, VAirGuard::Sweep, true},
            {"sweep, PTT keeps", VAirGuard::Sweep, VAirGuard::Ptt, false},
            {"sweep, CAT keeps", VAirGuard::Sweep, VAirGuard::Cat, false},
            {"sweep, a message keeps", VAirGuard::Sweep, VAirGuard::Message, false},
            {"sweep, the sweep and PTT keep", VAirGuard::Sweep, VAirGuard::Sweep | VAirGuard::Ptt, false},
            {"sweep, the board transmits", VAirGuard::Sweep, VAirGuard::Board, false},
            {"tune, the tune keeps", VAirGuard::Tune, VAirGuard::Tune, true},
            {"tune, calibration keeps", VAirGuard::Tune, VAirGuard::Calibration, false},
            {"tune, PTT keeps", VAirGuard::Tune, VAirGuard::Ptt, false},
            {"sweep, nothing kept", VAirGuard::Sweep, 0, true},
        };
        for (const auto& r : rows)
            QTest::newRow(r.name) << uint(r.keeper) << uint(r.keepers) << r.passes;
    }
    void keeperPassesForItsOwnSourceOnly()
    {
        QFETCH(uint, keeper);
        QFETCH(uint, keepers);
        QFETCH(bool, passes);
        VParamAdmin* s = m_shared.get().store();
        baseline(s);
        if (QTest::currentTestFailed())
            return;
        const VAirGuard::Sources now = keepers;
        s->airGuard.setKeepers([now] { return now; });
        auto guardOff = qScopeGuard([s] { s->airGuard.setKeptTest(nullptr); });
        const QString before = air(s);
        {
            VAirGuard::Keeper k{VAirGuard::Source(keeper)};
            QCOMPARE(s->setVfoFront("freq", 7074000), passes);
            QCOMPARE(s->setParamItem("wparam", "atue", 1), passes);
            QCOMPARE(s->setParamItem("wparam", "sple", 1), passes);
        }
        QCOMPARE(air(s) != before, passes);
        // It starts only on a free air: its own kind keeping is kept too.
        QCOMPARE(s->airGuard.acquire(VAirGuard::Source(keeper), "test").held(), keepers == 0);
    }

    // In memory mode the store and the air agree whatever the memory list
    // does while a transmission is kept: a save or erase that would move the
    // channel in use is refused and changes no record; afterwards the list
    // acts again and the channel recalled is the one on the air.
    void memoryWriteWhileKept_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("kept");
        for (const char* op : {"save in use", "erase in use", "erase all", "insert before", "erase before",
                               "save after"})
            for (bool kept : {false, true})
                QTest::newRow(qPrintable(QString("%1, %2").arg(op, kept ? "kept" : "nothing"))) << QString(op) << kept;
    }
    void memoryWriteWhileKept()
    {
        QFETCH(QString, op);
        QFETCH(bool, kept);
        VParamAdmin* s = m_shared.get().store();
        baseline(s);
        if (QTest::currentTestFailed())
            return;
        // M0002 (10.120 MHz) in use, M0001 before it; M0005 after.
        s->eraseChItem(5);
        s->eraseChItem(3);
        QVERIFY(s->setParamItem("wparam", "chnum", 1));
        QVERIFY(s->setVfoMemoMode(VParamAdmin::MemoMode));
        QCOMPARE(s->currentChKey(), QString("M0002"));
        QCOMPARE(s->vfoFront("freq").value.toInt(), 10120000);
        auto agree = [s] {
            const vparam_memo_t current = s->currentChItem();
            const vparam_memo_t stored = s->chItem(s->currentChKey().mid(1).toInt(), 1);
            if (s->vm() != VParamAdmin::MemoMode)
                return s->currentChKey().isEmpty();
            return current.valid && stored.valid && current.vfoa.freq == s->paramItem("vfoa", "freq").value.toInt()
                   && stored.vfoa.freq == current.vfoa.freq && stored.vfob.freq == current.vfob.freq
                   && s->chList().indexOf(s->currentChKey()) == s->chNum();
        };
        const QStringList listBefore = s->chList();
        if (kept)
            s->airGuard.setKeepers([] { return VAirGuard::Ptt; });
        auto guardOff = qScopeGuard([s] { s->airGuard.setKeptTest(nullptr); });
        bool acted = true;
        if (op == "save in use") {
            acted = s->saveChItem(2, memo(vfo(50100000, 1), vfo(50200000, 1)));
        } else if (op == "erase in use") {
            acted = s->eraseChItem(2);
        } else if (op == "erase all") {
            for (const QString& key : listBefore)
                acted = s->eraseChItem(key.mid(1).toInt()) && acted;
        } else if (op == "insert before") {
            s->eraseChItem(0);
            acted = s->saveChItem(0, memo(vfo(7100000, 1), vfo(7200000, 1)));
        } else if (op == "erase before") {
            acted = s->eraseChItem(1);
        } else {
            acted = s->saveChItem(5, memo(vfo(24900000, 1), vfo(24910000, 1)));
        }
        const bool moves = op != "save after";
        QCOMPARE(acted, !kept || !moves);
        QVERIFY2(agree(), qPrintable(op));
        if (kept && moves) {
            QCOMPARE(s->chList(), listBefore);
            QCOMPARE(s->vfoFront("freq").value.toInt(), 10120000);
            QCOMPARE(s->chItem(2, 1).vfoa.freq, 10120000);
            QCOMPARE(s->vm(), int(VParamAdmin::MemoMode));
        }
        // The transmission ends: the store and the air still agree, and the
        // list takes writes again.
        s->airGuard.setKeptTest(nullptr);
        QVERIFY2(agree(), qPrintable(op));
        if (op == "erase all" && !kept) {
            QCOMPARE(s->vm(), int(VParamAdmin::VfoMode));
            QCOMPARE(s->vfoFront("freq").value.toInt(), 10120000);
        }
        QVERIFY(s->saveChItem(2, memo(vfo(10120000, 4), vfo(10130000, 4))));
        QVERIFY(s->saveChItem(1, memo(vfo(28400000, 2), vfo(28500000, 2))));
        s->eraseChItem(0);
        s->eraseChItem(5);
        if (s->vm() == VParamAdmin::MemoMode)
            s->setVfoMemoMode(VParamAdmin::VfoMode);
    }
};

KR_TEST_MAIN_CORE(TestStoreAirGuard)
#include "tst_storeairguard.moc"
