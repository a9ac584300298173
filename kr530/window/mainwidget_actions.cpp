// What the older window's keys start: the direct menu keys, the
// microphone's programmable keys, VFO/memory switching, saving the VFOs,
// the backlight key, the typed frequency and the antenna-tuner cycle.
#include "mainwidget.h"

#include "filterpanelkey.h"
#include "vatucycle.h"
#include "vfreqentry.h"
#include "vparamadmin.h"
#include "vradio.h"
#include "vradioactions.h"
#include "vvfofrequencywidget.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

namespace kr530 {

namespace {

const QString kWparam = QStringLiteral("wparam");

// A whole number typed up to this is taken as MHz, above it as Hz.
const int kMaxWholeMhzEntry = 99;
// What the older board tunes.
const quint64 kEntryMinHz = 500000;
const quint64 kEntryMaxHz = 55000000;

void wrapStep(VParamAdmin& store, const char* name, int dir)
{
    store.modifyParamItem(kWparam, QString::fromLatin1(name), dir, -1, vnnamespace::VRadioModifyWrap);
}

} // namespace

void MainWidget::slot_adminDirectCallKeys(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress || event->modifiers() != Qt::ControlModifier)
        return;
    const int n = event->key() - Qt::Key_0;
    if (n >= 1 && n <= 5) {
        // A menu key: its group, or pressed again its next page.
        const int group = n - 1;
        if (!selectFunctionMenu(mfkGroups, group, mfkLastGroupIndex))
            return;
        mfkGroupIndex = group;
        redrawFunctionKeys(group);
        mfkLastGroupIndex = group;
    } else if (n == 6) {
        runFilterPanel(this);
    }
}

void MainWidget::handleFunctionKey(int key)
{
    // What the microphone's two programmable keys can be set to, tested in
    // this order against the shown setting.
    using Action = void (*)(VParamAdmin&);
    static const std::pair<const char*, Action> actions[] = {
        {"PRE", [](VParamAdmin& s) { s.modifyVfoFront(QStringLiteral("pre"), 1); }},
        {"ATT", [](VParamAdmin& s) { s.modifyVfoFront(QStringLiteral("att"), 1); }},
        {"AGC", [](VParamAdmin& s) { s.modifyVfoFront(QStringLiteral("agc"), 1); }},
        {"TS-", [](VParamAdmin& s) { wrapStep(s, "ts", -1); }},
        {"TS+", [](VParamAdmin& s) { wrapStep(s, "ts", 1); }},
        {"NR", [](VParamAdmin& s) { wrapStep(s, "nre", 1); }},
        {"NB", [](VParamAdmin& s) { wrapStep(s, "nbe", 1); }},
        {"DNF", [](VParamAdmin& s) { wrapStep(s, "dnfe", 1); }},
        {"CW TRAINER", [](VParamAdmin& s) { wrapStep(s, "cwtrain", 1); }},
    };
    if (key != Qt::Key_F11 && key != Qt::Key_F12)
        return;
    const QString setting = key == Qt::Key_F11 ? QStringLiteral("handle_f1") : QStringLiteral("handle_f2");
    const QString shown = paramAdmin()->paramItem(kWparam, setting).valueForDisp();
    for (const auto& a : actions) {
        if (shown.contains(QLatin1String(a.first))) {
            a.second(*paramAdmin());
            return;
        }
    }
}

void MainWidget::switchVM()
{
    const QString info = vradioactions::switchVM(*paramAdmin());
    if (!info.isEmpty())
        dispInfoLabel(info);
}

void MainWidget::saveVFO()
{
    dispInfoLabel(vradioactions::saveVFO(*paramAdmin()));
}

void MainWidget::stepBacklight()
{
    dispInfoLabel(vradioactions::stepBacklight(*paramAdmin(), externalPower).text());
}

void MainWidget::openFreqEntry()
{
    const QRect r(mainVfoDisplay->posX, mainVfoDisplay->posY, mainVfoDisplay->totalWidth,
                  mainVfoDisplay->totalHeight);
    QFont font(QStringLiteral("DejaVu Sans Mono"), 28);
    font.setBold(true);
    mainVfoDisplay->hide();
    freqEntry = vfreqentry::openLine(this, r, font);
}

void MainWidget::commitFreqEntry()
{
    vfreqentry::commit(freqEntry, *paramAdmin(), kMaxWholeMhzEntry, kEntryMinHz, kEntryMaxHz);
    mainVfoDisplay->show();
}

bool MainWidget::startAtuTune()
{
    if (!atuCycle)
        atuCycle = new VAtuCycle(this, false);
    if (atuCycle->running())
        return false;
    // The cycle holds the air from here to its end. Taken back, it is told
    // in the thread that took it (the tuner's start fell there already) and
    // ends in this one.
    tuneGrant = paramAdmin()->airGuard.acquire(VAirGuard::Tune, "tuner's cycle", [this](VAirGuard::Refusal why) {
        QMetaObject::invokeMethod(this, [this, why] { endTuneTakenBack(why); }, Qt::QueuedConnection);
    });
    if (!tuneGrant.held()) {
        dispInfoLabel(VTransmitKeyRule::refusalText(tuneGrant.refusal()));
        return false;
    }
    VAtuCycle::Hooks hooks;
    hooks.start = [this] {
        // Refused while the radio powers off or the board is counted out
        // (the record logs why), or with the grant taken back: no cycle.
        if (!tuneGrant.held() || !vradio_start_atu(1)) {
            qDebug() << "atu start refused.";
            return false;
        }
        dispItem.atuTuning = 1;
        qDebug() << "atu started.";
        return true;
    };
    hooks.done = [this] { return tuneGrant.held() && vradio_atu_done() != 0; };
    hooks.finished = [this] {
        vradio_start_atu(0);
        uint8_t lcs[3] = {};
        vradio_atu_result(lcs);
        vnnamespace::vatu_network_t network;
        network.l = lcs[0];
        network.c = lcs[1];
        network.s = lcs[2];
        VParamAdmin* store = paramAdmin();
        store->saveAtuNetworkInfo(store->vfoFront(QStringLiteral("freq")).value.toInt(), &network);
        // The cycle's own result, while it still keeps the air.
        VAirGuard::Keeper keeper(VAirGuard::Tune);
        store->setParamItem(kWparam, QStringLiteral("atue"), 1);
        vradio_set_atu_network(lcs);
        qDebug("atu finished,l=%d, c=%d, s=%d", lcs[0], lcs[1], lcs[2]);
    };
    hooks.timedOut = [this] {
        // Without this the start bit stays set and the board never ends it.
        vradio_start_atu(0);
        if (tuneGrant.held())
            qDebug() << "atu tuning timeout";
        else
            qDebug() << "atu tuning ended: its air was taken back";
    };
    hooks.ended = [this] {
        dispItem.atuTuning = 0;
        tuneGrant.release();
    };
    atuCycle->setHooks(std::move(hooks));
    if (atuCycle->begin())
        return true;
    tuneGrant.release();
    return false;
}

void MainWidget::endTuneTakenBack(VAirGuard::Refusal why)
{
    dispInfoLabel(VTransmitKeyRule::endedText(why));
    // A cycle still starting or tuning ends on this step: its start is
    // refused, or its wait runs out with no result taken.
    if (atuCycle && atuCycle->running() && !tuneGrant.held()) {
        atuCycle->ticksLeft = 1;
        atuCycle->tick();
    }
}

void MainWidget::slot_atuTune()
{
    if (atuCycle)
        atuCycle->tick();
}

void MainWidget::slot_civSetAtu(int32_t flag)
{
    if (flag == 0 || flag == 1)
        paramAdmin()->setParamItem(kWparam, QStringLiteral("atue"), int(flag));
    else if (flag == 2)
        startAtuTune();
}

} // namespace kr530
