/*
 * Checks how VReceiverSwitch swaps the front and back VFO settings when the wideband receiver is
 * reported on line or off line. Each case builds a fresh parameter store, optionally files a
 * working set under "param_px24" (the module's) or "param_kr570" (the radio's), feeds apply() a 1
 * or a 0, then reads back the live VFOs, the frequency limit and the filed sets. The live values
 * sit in the store, while the filed sets go through static VParamAdmin calls, so init() has to
 * reset both.
 */
#include "krtest.h"
#include "vparamadmin.h"
#include "vparamrecords.h"
#include "vreceiverswitch.h"

#include <QFile>

#include <memory>

namespace {

vparam_vfo_t vfo(qint32 freq, qint32 mode, qint32 rfg = 0)
{
    vparam_vfo_t v;
    v.freq = freq;
    v.mode = mode;
    v.agc = 1;
    v.sql = 10;
    v.rfg = rfg;
    return v;
}

vparam_bsitem_t workSet(const vparam_vfo_t& a, const vparam_vfo_t& b)
{
    vparam_bsitem_t s;
    s.vfoa = a;
    s.vfob = b;
    s.valid = 1;
    return s;
}

// The result of recallWorkParams() is not looked at; callers test the valid field instead,
// expecting 0 for a group that was never filed.
vparam_bsitem_t recalled(const char* group)
{
    vparam_bsitem_t s;
    VParamAdmin::recallWorkParams(QLatin1String(group), s);
    return s;
}

} // namespace

class TestVReceiverSwitch : public QObject
{
    Q_OBJECT

    std::unique_ptr<VParamAdmin> m_store;
    // Qt Test runs all cases on one object, so this count carries over from case to case and gives
    // each its own database: wbr1.db, wbr2.db and so on.
    int m_caseNo = 0;

    int front(const char* name) const { return m_store->vfoFront(QLatin1String(name)).value.toInt(); }
    int back(const char* name) const { return m_store->vfoBack(QLatin1String(name)).value.toInt(); }
    void setVfos(int frontFreq, int backFreq)
    {
        m_store->setVfoFront(QStringLiteral("freq"), frontFreq);
        m_store->setVfoBack(QStringLiteral("freq"), backFreq);
    }

private slots:
    void init()
    {
        const QString db = krtest::sysroot() + QStringLiteral("/app/wbr%1.db").arg(++m_caseNo);
        m_store = std::make_unique<VParamAdmin>(db, VParamAdmin::defaultTablePath());
        // The filed sets are not part of the numbered database, so one left by an earlier case
        // would break the checks for valid == 0.
        QFile::remove(VParamAdmin::workParamsPath());
        // Has to come before setVfos(), which writes by front and back: with vi at 0 the front is
        // vfoa, with 1 it is vfob.
        m_store->setParamItem(QStringLiteral("wparam"), QStringLiteral("vi"), 0);
        setVfos(7100000, 14200000);
    }

    void cleanup() { m_store.reset(); }

    // First plug-in, no module set saved: the VFOs stay, the limit rises,
    // and the radio's own set is kept for the way back.
    void firstPlugIn()
    {
        VReceiverSwitch sw(m_store.get());
        const VReceiverSwitch::Result r = sw.apply(1);
        QVERIFY(r.online);
        QVERIFY(r.force);
        QCOMPARE(m_store->freqMax.load(), qint64(1005000000));
        QCOMPARE(m_store->widebandReceiverState.load(), 1);
        QCOMPARE(front("freq"), 7100000);
        QCOMPARE(back("freq"), 14200000);
        const vparam_bsitem_t radio = recalled("param_kr570");
        QCOMPARE(radio.valid, 1u);
        QCOMPARE(radio.vfoa.freq, 7100000);
        QCOMPARE(radio.vfob.freq, 14200000);
        QCOMPARE(recalled("param_px24").valid, 0u);

        // The same report again: nothing is swapped and nothing is forced.
        setVfos(430000000, 14200000);
        QVERIFY(!sw.apply(1).force);
        QCOMPARE(recalled("param_kr570").vfoa.freq, 7100000);
        QCOMPARE(front("freq"), 430000000);
    }

    // Unplugging: the module's set is filed and the radio's comes back, a
    // front frequency above 144 MHz as 14.27 MHz, a back one as 7.05 MHz.
    void unplugRecallsRadioSet()
    {
        VReceiverSwitch sw(m_store.get());
        sw.apply(1);
        // Filed after apply(1), because that call files the live VFOs under the same group and
        // would overwrite this set.
        VParamAdmin::saveWorkParams(QStringLiteral("param_kr570"),
                                    workSet(vfo(145000000, 9, 33), vfo(150000000, 8)));
        setVfos(433500000, 145000000);
        const VReceiverSwitch::Result r = sw.apply(0);
        QVERIFY(!r.online);
        QVERIFY(r.force);
        QCOMPARE(m_store->freqMax.load(), qint64(136000000));
        QCOMPARE(front("freq"), 14270000);
        // Only the frequency is replaced when it is too high: 145000000 becomes 14270000, but mode
        // 9 and rfg 33 come back as filed.
        QCOMPARE(front("mode"), 9);
        QCOMPARE(front("rfg"), 33);
        QCOMPARE(back("freq"), 7050000);
        QCOMPARE(back("mode"), 8);
        const vparam_bsitem_t module = recalled("param_px24");
        QCOMPARE(module.valid, 1u);
        QCOMPARE(module.vfoa.freq, 433500000);
        // The module's set is filed as it stood, so 145000000 stays although it is above 144 MHz.
        QCOMPARE(module.vfob.freq, 145000000);
    }

    // Plugging in again brings the module's set back, capped at 1004 MHz.
    void plugInRecallsModuleSet()
    {
        VParamAdmin::saveWorkParams(QStringLiteral("param_px24"),
                                    workSet(vfo(1004500000, 9), vfo(433000000, 8)));
        VReceiverSwitch sw(m_store.get());
        sw.apply(1);
        QCOMPARE(front("freq"), 1004000000);
        QCOMPARE(front("mode"), 9);
        QCOMPARE(back("freq"), 433000000);
    }

    // The set's VFO A is the front VFO, whichever group that is.
    void frontIsVfoB()
    {
        m_store->setParamItem(QStringLiteral("wparam"), QStringLiteral("vi"), 1);
        QCOMPARE(m_store->vfoFrontGroup(), QStringLiteral("vfob"));
        setVfos(21000000, 3600000);
        VReceiverSwitch sw(m_store.get());
        sw.apply(1);
        const vparam_bsitem_t radio = recalled("param_kr570");
        QCOMPARE(radio.vfoa.freq, 21000000);
        QCOMPARE(radio.vfob.freq, 3600000);
        QCOMPARE(m_store->paramItem(QStringLiteral("vfob"), QStringLiteral("freq")).value.toInt(), 21000000);
    }

    // The link reports "off line" also when a port never came on line: the
    // radio's own VFOs are neither filed as the module's set nor replaced.
    void offLineWithoutModule()
    {
        // These frequencies differ from the live 7100000 and 14200000, so a wrong recall would
        // show up below.
        VParamAdmin::saveWorkParams(QStringLiteral("param_kr570"), workSet(vfo(3500000, 0), vfo(1800000, 0)));
        VReceiverSwitch sw(m_store.get());
        const VReceiverSwitch::Result r = sw.apply(0);
        QVERIFY(!r.online);
        QVERIFY(r.force);   // first report
        QCOMPARE(front("freq"), 7100000);
        QCOMPARE(back("freq"), 14200000);
        QCOMPARE(recalled("param_px24").valid, 0u);
        QCOMPARE(m_store->freqMax.load(), qint64(136000000));
        QVERIFY(!sw.apply(0).force);
    }

    void vfoPosts()
    {
        m_store->setParamItem(QStringLiteral("vfoa"), QStringLiteral("mode"), 4);
        m_store->setParamItem(QStringLiteral("vfob"), QStringLiteral("att"), 1);
        const auto posts = VReceiverSwitch::vfoPosts(m_store.get());
        QStringList keys;
        for (const auto& p : posts)
            keys << p.first;
        QCOMPARE(keys, QStringList({"vi", "vfoa:freq", "vfoa:mode", "vfoa:agc", "vfoa:pre", "vfoa:att", "vfob:freq",
                                    "vfob:mode", "vfob:agc", "vfob:pre", "vfob:att"}));
        // Index 0 is vi, then come five fields per VFO: vfoa starts at 1 and vfob at 6, which puts
        // vfob:att at 6 + 4 = 10.
        QCOMPARE(posts[1].second.toInt(), 7100000);
        QCOMPARE(posts[2].second.toInt(), 4);
        QCOMPARE(posts[6].second.toInt(), 14200000);
        QCOMPARE(posts[10].second.toInt(), 1);
    }
};

KR_TEST_MAIN_CORE(TestVReceiverSwitch)
#include "tst_vreceiverswitch.moc"
