// Actions several inputs share: tuning by a step, VFO/memory switching,
// saving the VFOs to a channel, the antenna-tuning cycle, the transmit
// requests of panels and of the CAT server, and the FT8 decode lines.
#include "mainwidget.h"

#include "basecommiic.h"
#include "morsesender.h"
#include "vbasebandstate.h"
#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vpoweroffmark.h"
#include "vradioactions.h"
#include "vtransmitepoch.h"

#include <QDebug>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <iterator>
#include <utility>
#include <vector>

namespace {

const QString kWparam = QStringLiteral("wparam");

const quint64 kAtuMaxHz = 54000000ULL;  // the tuner works on HF and 6 m only
const quint32 kHostCmdStartTune = 0x8004;

} // namespace

void MainWidget::changeFrontVfoFrequency(int direction, int step)
{
    paramAdmin->modifyFrequncy(direction, step);
}

void MainWidget::switchVM()
{
    const QString info = vradioactions::switchVM(*paramAdmin);
    if (!info.isEmpty())
        dispInfoLabel(info, 1000);
}

void MainWidget::saveVFO()
{
    dispInfoLabel(vradioactions::saveVFO(*paramAdmin), 1000);
}

quint32 MainWidget::atuParamWord(const vnnamespace::vatu_network_t& n)
{
    return quint32(n.c) | quint32(n.l) << 8 | quint32(n.s & 1) << 16;
}

bool MainWidget::startAtuTune()
{
    VAtuCycle::Hooks hooks;
    hooks.start = [this] {
        // A tune keys the carrier: nothing keys once the power key's sequence began.
        if (VPowerOffMark::isSet()) {
            qDebug() << "[INFO] atu refused: the radio is powering off";
            return false;
        }
        const quint64 f = paramAdmin->vfoFront(QStringLiteral("freq")).value.toULongLong();
        if (f > kAtuMaxHz || (!paramAdmin->bandPlan.fullbandTx() && !paramAdmin->bandPlan.isHamBand(qint64(f)))) {
            dispInfoLabel(QStringLiteral("TUNING FREQUENCY OUT-OF-RANGE"), 1000);
            qDebug() << "[WARN] atu can't tune this frequency" << f;
            return false;
        }
        // Through the link's queue, behind what the store took before: the
        // board tunes (and transmits its carrier) on the frequency in front.
        postOnAirChanges();
        baseband->atuDoneSeen = false;
        transmitEpoch->tuneAsked();
        emit sig_postParamItem(QStringLiteral("host_cmd"), QVariant(kHostCmdStartTune));
        dispItem.atuTuning = 1;
        qDebug() << "[INFO] atu started.";
        return true;
    };
    hooks.done = [this] { return baseband && baseband->atuDoneSeen; };
    hooks.finished = [this] {
        vnnamespace::vatu_network_t network;
        network.c = baseband->rptTune[0];
        network.l = baseband->rptTune[1];
        network.s = baseband->rptTune[2];
        const int freq = paramAdmin->vfoFront(QStringLiteral("freq")).value.toInt();
        paramAdmin->saveAtuNetworkInfo(freq, &network);
        // The cycle's own result, while it still keeps the air.
        VAirGuard::Keeper keeper(VAirGuard::Tune);
        paramAdmin->setParamItem(kWparam, QStringLiteral("atue"), 1);
        dispItem.atuTuning = 0;
        emit sig_postParamItem(QStringLiteral("atuparam"), QVariant(atuParamWord(network)));
        qDebug("[INFO] atu finished, l = %d, c = %d, s = %d", network.l, network.c, network.s);
    };
    hooks.timedOut = [this] {
        dispInfoLabel(QStringLiteral("ATU TIMEOUT"), 1000);
        qDebug() << "[WARN] atu tuning timeout";
    };
    hooks.ended = [this] {
        dispItem.atuTuning = 0;
        qDebug() << "[INFO] atu timer destroyed";
    };
    if (atuCycle.running())
        return false;
    // The cycle holds its grant to its end; taken back (the board lost, a
    // power-off) the cycle ends at once and the air is free.
    VAirGuard::Grant grant = paramAdmin->airGuard.acquire(VAirGuard::Tune, "tuner's cycle", [this](VAirGuard::Refusal why) {
        QMetaObject::invokeMethod(this, [this, why] {
            if (!atuCycle.running() || atuCycle.holdsAir())
                return;
            qDebug() << "[INFO] atu ended: its grant was taken back";
            atuCycle.cancel();
            dispInfoLabel(VTransmitKeyRule::endedText(why), 1000);
        }, Qt::QueuedConnection);
    });
    if (!grant) {
        dispInfoLabel(VTransmitKeyRule::refusalText(grant.refusal()), 1000);
        return false;
    }
    atuCycle.setHooks(std::move(hooks));
    return atuCycle.begin(std::move(grant));
}

void MainWidget::slot_atuTune()
{
    atuCycle.tick();
}

void MainWidget::slot_modemTrxReceiver(uint8_t trx)
{
    qDebug() << this << "modem trx:" << trx;
    // The panel keys on the grant it holds for its message: not asked
    // again here. A key-on the line refuses (the board lost, a power-off)
    // takes the grant back, and the panel ends its message and says why.
    if (trx != 0 && !(paramAdmin->airGuard.granted() & (VAirGuard::Message | VAirGuard::Morse))) {
        // No panel holds a grant for this message: it asks here, as any
        // start does, and keys nothing when refused. Taken back, the line
        // un-keys where it was taken.
        std::shared_ptr<VTransmitRequestLine> line = modemTxLine;
        std::shared_ptr<std::atomic<bool>> keyed = modemKeyed;
        windowModemGrant = paramAdmin->airGuard.acquire(VAirGuard::Message, "modem message",
                                                        [line, keyed](VAirGuard::Refusal) {
                                                            keyed->store(false);
                                                            line->release(true);
                                                        });
        if (!windowModemGrant) {
            dispInfoLabel(VTransmitKeyRule::refusalText(windowModemGrant.refusal()), 1000);
            return;
        }
    }
    modemKeyed->store(trx != 0);
    if (trx != 0) {
        // Through the request's line, which refuses while the radio powers off.
        modemTxLine->request();
        postOnAirChanges();
        if (!modemTxLine->keyWhileHeld([this, trx] { emit sig_postParamItem(QStringLiteral("mtx"), int(trx)); })) {
            modemKeyed->store(false);
            takeBackFailedKeyOn(VAirGuard::Message, *modemTxLine);
            windowModemGrant.release();
        }
        return;
    }
    windowModemGrant.release();
    emit sig_postParamItem(QStringLiteral("mtx"), int(trx));
}

void MainWidget::slot_swrScanTrxReceiver(uint8_t trx)
{
    qDebug() << "[INFO] swr scanner trx:" << trx;
    if (trx != 0) {
        // The panel keys on its grant, not asked again; the board is set
        // up for the sweep only now that its start was granted.
        swrTxLine->request();
        // What the store took goes first, and the point again if the board
        // was sent another frequency since.
        postOnAirChanges(sweepPoint != 0 ? VParamMirror::OwnValues{{frontFreqKey(), sweepPoint}}
                                         : VParamMirror::OwnValues());
        if (!swrTxLine->keyWhileHeld([this, trx] {
                emit sig_postParamItem(QStringLiteral("tune_flag"), 1u);
                emit sig_postParamItem(QStringLiteral("swrt"), int(trx));
            }))
            takeBackFailedKeyOn(VAirGuard::Sweep, *swrTxLine);
        return;
    }
    swrStopKeys->drop();
    swrTxLine->release(false);
    // Released ahead of anything queued, with the sweep's retune still
    // waiting dropped; then the board goes back to the VFO's frequency.
    const QString freqKey = frontFreqKey();
    emit sig_postParamItemFirst(QStringLiteral("swrt"), 0, QStringList{freqKey});
    emit sig_postParamItem(freqKey, paramAdmin->vfoFront(QStringLiteral("freq")).value.toInt());
    emit sig_postParamItem(QStringLiteral("tune_flag"), 0u);
    sweepPoint = 0;
}

int MainWidget::postOnAirChanges(const VParamMirror::OwnValues& own)
{
    // The store refuses on-air changes once a request stands, so what it
    // holds now is what the board must have before this key-on. Without a
    // link there is no board to catch up.
    if (!baseCommIic)
        return 0;
    return paramMirror.catchUp(*paramAdmin, *baseCommIic, own);
}

QString MainWidget::boardLostText()
{
    return VTransmitKeyRule::refusalText(VAirGuard::Refusal::BoardLost);
}

void MainWidget::takeBackFailedKeyOn(VAirGuard::Source source, const VTransmitRequestLine& line)
{
    // A line that ran no key-on because its request ended meanwhile holds
    // nothing to take back (a newer grant of the source is not this one's).
    if (!line.boardLost() && !VPowerOffMark::isSet())
        return;
    const VAirGuard::Refusal why = line.boardLost() ? VAirGuard::Refusal::BoardLost : VAirGuard::Refusal::PowerOff;
    qDebug() << "[INFO] key-on refused by its line, the grant is taken back:" << source;
    paramAdmin->airGuard.takeBack(source, why);
}

void MainWidget::takeBackFailedKeyOn(VParamAdmin* store, const QString& key)
{
    static const std::pair<const char*, VAirGuard::Source> sources[] = {
        {"iptt", VAirGuard::Ptt},     {"civptt", VAirGuard::Cat},        {"mtx", VAirGuard::Message},
        {"swrt", VAirGuard::Sweep},   {"caltx", VAirGuard::Calibration},
    };
    for (const auto& source : sources) {
        if (key == QLatin1String(source.first)) {
            qDebug() << "[INFO] key-on failed on the board, the grant is taken back:" << key;
            store->airGuard.takeBack(source.second, VAirGuard::Refusal::KeyOnFailed);
            return;
        }
    }
}

std::function<quint64()> MainWidget::keyOnCount() const
{
    if (!baseCommIic)
        return nullptr;
    const std::shared_ptr<const VTransmitEpoch> epoch = transmitEpoch;
    return [epoch] { return epoch->keyOnsWritten(); };
}

QString MainWidget::frontFreqKey() const
{
    return paramAdmin->vfoIndex() == 0 ? QStringLiteral("vfoa:freq") : QStringLiteral("vfob:freq");
}

void MainWidget::slot_swrScanTune(int hz)
{
    // A step moves only the sweep's own transmission, never another's:
    // only while the sweep holds its grant, nothing else keeping.
    if (!(paramAdmin->airGuard.granted() & VAirGuard::Sweep)
        || (paramAdmin->airGuard.keepers() & ~VAirGuard::Sources(VAirGuard::Sweep)) != 0)
        return;
    // Only the frequency changes from point to point: the board already has
    // the front VFO's index and everything else, once what the store took
    // before has gone ahead of the point. The point goes even when the board
    // has it: the sweep measures once the link reports it written.
    const QString key = frontFreqKey();
    quint32 sent = 0;
    const bool onBoard = baseCommIic && baseCommIic->lastSent(key, &sent) && sent == quint32(hz);
    sweepPoint = hz;
    if (postOnAirChanges(VParamMirror::OwnValues{{key, hz}}) == 0 || onBoard)
        emit sig_postParamItem(key, hz);
}

void MainWidget::slot_calibrationTrxReceiver(uint8_t trx)
{
    qDebug() << this << "calibration trx:" << trx;
    if (trx != 0) {
        // The panel keys on its grant, not asked again.
        calTxLine->request();
        postOnAirChanges();
        if (!calTxLine->keyWhileHeld([this, trx] { emit sig_postParamItem(QStringLiteral("caltx"), int(trx)); }))
            takeBackFailedKeyOn(VAirGuard::Calibration, *calTxLine);
        return;
    }
    calStopKeys->drop();
    calTxLine->release(false);
    emit sig_postParamItem(QStringLiteral("caltx"), 0);
}

void MainWidget::keepStopKeys(const std::shared_ptr<VTransmitStopKeys>& stop,
                              const std::shared_ptr<VTransmitRequestLine>& line, const QVector<int>& keys)
{
    // Only while the line's request stands: a transmission the worker ended
    // already is not kept again by a late report.
    if (keys.isEmpty() || line->level() != VTransmitRequestLine::Level::Down) {
        stop->drop();
        return;
    }
    stop->keep(keys, [line] { line->release(); });
}

void MainWidget::slot_civTrxStatus(int32_t flag)
{
    qDebug() << "[DEBUG] CIV TRX Trig," << flag << int(paramAdmin->txState.load());
    // The end was posted by the CAT server's thread as it came (the
    // request's own line): posted again from here, late, it could un-key a
    // newer request. A key-on handled after its request ended keys nothing.
    if (flag == 0)
        return;
    // Keyed on the grant the CAT server holds, not asked again; a key-on
    // its line refuses takes the grant back and CAT's request ends.
    postOnAirChanges();
    if (!catPttLine->keyWhileHeld([this, flag] { emit sig_postParamItem(QStringLiteral("civptt"), int(flag)); }))
        takeBackFailedKeyOn(VAirGuard::Cat, *catPttLine);
}

void MainWidget::slot_civSetAtu(int32_t v)
{
    if (v == 0 || v == 1)
        paramAdmin->setParamItem(kWparam, QStringLiteral("atue"), int(v));
    else if (v == 2)
        startAtuTune();
}

void MainWidget::slot_modemDecodeMessage(const QStringList& lines)
{
    if (!ft8TextBox)
        return;
    for (const QString& line : lines) {
        QTextCursor c = ft8TextBox->textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(line + QLatin1Char('\n'));
        ft8TextBox->setTextCursor(c);
    }
    ft8TextBox->moveCursor(QTextCursor::End);
    if (!lines.isEmpty() && ft8TextBox->isHidden()) {
        ft8TextBox->raise();
        ft8TextBox->show();
    }
}

std::function<VAirGuard::Sources()> MainWidget::keptTest() const
{
    const std::pair<std::shared_ptr<VTransmitRequestLine>, VAirGuard::Source> lines[] = {
        {builtinPttLine, VAirGuard::Ptt},
        {catPttLine, VAirGuard::Cat},
        {swrTxLine, VAirGuard::Sweep},
        {calTxLine, VAirGuard::Calibration},
    };
    std::vector<std::pair<std::shared_ptr<VTransmitRequestLine>, VAirGuard::Source>> requests(std::begin(lines),
                                                                                             std::end(lines));
    std::shared_ptr<std::atomic<bool>> modem = modemKeyed;
    std::shared_ptr<VTransmitRequestLine> modemLine = modemTxLine;
    const std::function<bool()> tuning = atuCycle.runningTest();
    const std::shared_ptr<const VTransmitEpoch> board = transmitEpoch;
    return [requests, modem, modemLine, tuning, board] {
        VAirGuard::Sources keepers = 0;
        // A modem or voice message keyed while its request stands (its end
        // or a board loss un-keys the line before the panel hears of it), a
        // CW message (the sender keys its own line), the tuner's cycle.
        if (modem->load() && modemLine->level() == VTransmitRequestLine::Level::Down)
            keepers |= VAirGuard::Message;
        if (MorseSender::keying())
            keepers |= VAirGuard::Morse;
        if (tuning())
            keepers |= VAirGuard::Tune;
        for (const auto& line : requests)
            if (line.first->level() == VTransmitRequestLine::Level::Down)
                keepers |= line.second;
        // The board transmitting by itself (its VOX), no request of ours:
        // a source as well, which holds the air like any other. Only a
        // report made since the program last keyed or un-keyed it says so:
        // an earlier one tells of the program's own transmission.
        if (keepers == 0 && board->boardTransmitting())
            keepers = VAirGuard::Board;
        return keepers;
    };
}

bool MainWidget::refuseWhileKept(const QEvent& e)
{
    // Without an input worker the window's own PTT state is the request.
    if (!VTransmitKeyRule::current().refuses(e, [this] { return builtinPttState != 0 || paramAdmin->airGuard.kept(); }))
        return false;
    dispInfoLabel(VTransmitKeyRule::refusalText(), 1000);
    slot_screenResume();
    return true;
}
