#include "krtest.h"
#include "vparamadmin.h"
#include "vparamsnapshot.h"

#include <QLoggingCategory>

#include <memory>

// The snapshot the display tick reads the store through: every read equals
// what paramItem() gives for the same key, the front and back VFO follow
// "vi", and a held snapshot is not changed by later writes.
class TestVParamSnapshot : public QObject
{
    Q_OBJECT

    std::unique_ptr<VParamAdmin> m_store;

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("system.debug=false"));
        m_store = std::make_unique<VParamAdmin>(krtest::sysroot() + QStringLiteral("/tmp/snapshot.db"),
                                                VParamAdmin::defaultTablePath());
        // The two VFOs apart, so that a read of the wrong one shows.
        m_store->setParamItem("vfoa", "freq", 7050000);
        m_store->setParamItem("vfob", "freq", 14270000);
        m_store->setParamItem("vfoa", "mode", 0);
        m_store->setParamItem("vfob", "mode", 2);
    }
    void cleanupTestCase() { m_store.reset(); }

    void readsEqualParamItem_data()
    {
        QTest::addColumn<int>("vi");
        QTest::newRow("front A") << 0;
        QTest::newRow("front B") << 1;
    }
    void readsEqualParamItem()
    {
        QFETCH(int, vi);
        m_store->setParamItem("wparam", "vi", vi);
        const VParamSnapshot snapshot(*m_store);
        const std::pair<VParamSnapshot::Group, const char*> groups[] = {
            {VParamSnapshot::Vfoa, "vfoa"}, {VParamSnapshot::Vfob, "vfob"}, {VParamSnapshot::Wparam, "wparam"}};
        int read = 0;
        for (const auto& g : groups) {
            const VParamAdmin::ItemMap items = m_store->items(g.second);
            for (auto it = items.constBegin(); it != items.constEnd(); ++it, ++read)
                QCOMPARE(snapshot.value(g.first, it.key()), m_store->paramItem(g.second, it.key()).value);
        }
        QVERIFY(read > 100);
        for (const char* name : {"freq", "mode", "agc", "att", "pre"}) {
            QCOMPARE(snapshot.value(VParamSnapshot::FrontVfo, name), m_store->vfoFront(name).value);
            QCOMPARE(snapshot.value(VParamSnapshot::BackVfo, name), m_store->vfoBack(name).value);
        }
        QCOMPARE(snapshot.value(VParamSnapshot::FrontVfo, "freq").toInt(), vi == 0 ? 7050000 : 14270000);
        QCOMPARE(snapshot.value(VParamSnapshot::BackVfo, "freq").toInt(), vi == 0 ? 14270000 : 7050000);
    }

    void missingItemIsInvalid()
    {
        const VParamSnapshot snapshot(*m_store);
        QVERIFY(!snapshot.value(VParamSnapshot::Wparam, "no_such_item").isValid());
        // A VFO item is not found among the work parameters, nor the other way round.
        QVERIFY(!snapshot.value(VParamSnapshot::Wparam, "freq").isValid());
        QVERIFY(!snapshot.value(VParamSnapshot::Vfoa, "vi").isValid());
    }

    void heldSnapshotKeepsItsValues()
    {
        m_store->setParamItem("wparam", "rxvol", 5);
        const VParamSnapshot snapshot(*m_store);
        QCOMPARE(snapshot.value(VParamSnapshot::Wparam, "rxvol").toInt(), 5);
        m_store->setParamItem("wparam", "rxvol", 9);
        QCOMPARE(snapshot.value(VParamSnapshot::Wparam, "rxvol").toInt(), 5);
        QCOMPARE(m_store->paramItem("wparam", "rxvol").value.toInt(), 9);
        QCOMPARE(VParamSnapshot(*m_store).value(VParamSnapshot::Wparam, "rxvol").toInt(), 9);
    }
};

KR_TEST_MAIN_CORE(TestVParamSnapshot)
#include "tst_vparamsnapshot.moc"
