/*
 * Edits the board's calibration, two biases and four corrections per band, and keys a test
 * transmission on ENTER. Values come from the calibration block and the store into m_cal; the
 * wheel and the held-button presets change m_cal, and updateButtons() shows the result and copies
 * it to the store. Saving writes m_cal back to the block, unless the block could not be read at
 * the start. A timer follows the band, the transmit frequency and the save state. While keyed, the
 * dialog holds an air-guard grant, given back after the key-off is signalled.
 */
#include "dialogfactorymode.h"

#include "basebandcalibration.h"
#include "vcalibrationblock.h"
#include "vlook.h"
#include "vnnamespace.h"
#include "vparamadmin.h"
#include "vtransmitkeyrule.h"
#include "vwindowfocus.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

namespace {

const char kTitleSheet[] = "QLabel{border: 0px;color: white; background-color: rgb(64,64,64);}";
const char kInfoSheet[] = "QLabel{border: 0px;color: white; background-color: rgba(0,0,0,0);}";
const char kWparam[] = "wparam";

const int kCorrectionLimit = 10000;
// Every amateur band (odd indices 1..21) shown at least once. Only these
// eleven bits are asked for: a general-coverage band visited on the way
// sets an even bit, and an exact match would then never show the text.
const quint32 kAllBands = 0x2AAAAA;
const int kBuiltinPtt = 0x01020005;

// Frequencies the calibration transmitter may key on.
const qint64 kTxLow = 1500000;
// Both ends count as in range: 1500000 and 54000000 pass, 1499999 does not, while the profile asks
// for the check.
const qint64 kTxHigh = 54000000;

} // namespace

// The timer is only created here; prepare() starts it once the buttons and the label it updates
// exist.
DialogFactoryMode::DialogFactoryMode(QWidget* parent, VParamAdmin* store, int x, int y, int w, int h,
                                     VCalibrationBlock* block, DialogFactoryModeProfile profile)
    : VPanel(parent, store, x, y, w, h)
    , m_cal(calibration_data_t::defaults())
    , m_block(block)
    , m_profile(std::move(profile))
{
    QFont titleFont(QStringLiteral("SimHei"), 16, QFont::Bold);
    titleLabel->setFont(titleFont);
    titleLabel->setStyleSheet(QString::fromLatin1(kTitleSheet));
    setPanelTitle(QStringLiteral(" 工厂模式"));
    setObjectName(titleLabel->text());
    m_template = QStringLiteral(
        "<p align=center><span style=\"font-family:SimHei;font-weight:bold;font-size:16pt;color:white;\">%1</span>"
        "<br/><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:14pt;color:#ff0000;\">%2</span></p>");
    takeBlock();
    if (m_profile.factory_mode)
        m_profile.factory_mode(true);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &DialogFactoryMode::slot_updateParam);
}

DialogFactoryMode::~DialogFactoryMode()
{
    // Deleted without being left (the window going down): never stay keyed.
    stopTransmit();
    // stopTransmit() returns early when nothing is keyed and then releases nothing, so the grant
    // is given back here as well.
    m_grant.release();
    if (m_profile.factory_mode)
        m_profile.factory_mode(false);
}

void DialogFactoryMode::takeBlock()
{
    const QString group = QString::fromLatin1(kWparam);
    if (m_block) {
        // Read into a separate copy, so a read that fails halfway leaves the defaults in m_cal.
        calibration_data_t read = calibration_data_t::defaults();
        m_blockRead = m_block->read(&read);
        if (!m_blockRead) {
            // Not an empty block: the board's calibration is unknown, so
            // nothing may overwrite it while the dialog is open.
            qWarning() << "ERROR: Can't read calibration data, nothing will be written";
            setPanelTitle(stateTitle());
        } else {
            m_cal = read;
            checkCalibrationBlock(&m_cal);
        }
    }
    // After a failed read m_cal holds only defaults, which must not replace the biases in the
    // store.
    if (m_profile.biases_from_block && m_blockRead && m_block) {
        // Only values within the items' limits reach the store (and so the
        // board's bias word); a damaged one keeps the stored value.
        applyCalibrationBiases(m_cal, *paramAdmin);
    }
    // Read back from the store after the step above, so m_cal carries the biases the store holds,
    // not what a damaged block offered.
    m_cal.bias_drive = quint32(paramAdmin->paramItem(group, QStringLiteral("bias_drive")).value.toInt());
    m_cal.bias_final = quint32(paramAdmin->paramItem(group, QStringLiteral("bias_final")).value.toInt());
    if (m_profile.biases_from_block)
        qDebug() << "bias_drive:" << m_cal.bias_drive << ", bias_final:" << m_cal.bias_final;
}

// A failed read outranks the save states, because the block then stays unwritten for as long as
// this dialog lives.
QString DialogFactoryMode::stateTitle() const
{
    if (m_block && !m_blockRead)
        return QStringLiteral(" 工厂模式: 读取数据失败");
    switch (m_saveState) {
    case Unsaved:
        return QStringLiteral(" 工厂模式: 未保存数据");
    case Saved:
        return QStringLiteral(" 工厂模式: 已保存数据");
    case SaveFailed:
        return QStringLiteral(" 工厂模式: 保存失败");
    default:
        return QStringLiteral(" 工厂模式");
    }
}

void DialogFactoryMode::prepare()
{
    createFunctionButtons({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
                           QStringLiteral(" ")});
    // A held button clicks by itself after 1000, 1500 and 2000 ms; slot_pushButtonClicked() takes
    // the third of these clicks as the order to apply the preset.
    for (int i = 1; i <= 2; ++i) {
        QPushButton* b = functionButton(i);
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(1000);
        b->setAutoRepeatInterval(500);
    }
    updateButtons(255);
    selectFunctionButton(1);
    m_info = new QLabel(this);
    m_info->setStyleSheet(QString::fromLatin1(kInfoSheet));
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_info->setFont(font());
    m_info->setGeometry(userGeometry());
    m_info->show();
    m_timer->start(100);
}

void DialogFactoryMode::showEvent(QShowEvent* event)
{
    VPanel::showEvent(event);
    // The front panel's keys go to the active window: made active as it
    // shows (a window system may do it late or not at all), so the first
    // ENTER's press and release both come here and it keys.
    VWindowFocus::restore(this, functionButton(selectedButton));
}

int DialogFactoryMode::exec()
{
    // showEvent() gives the focus to a function button, so the buttons must exist before the panel
    // shows.
    prepare();
    return VPanel::exec();
}

void DialogFactoryMode::done(int result)
{
    stopTransmit();
    m_timer->stop();
    VPanel::done(result);
}

void DialogFactoryMode::stopTransmit()
{
    if (!m_trx)
        return;
    // Cleared before the signal goes out, so a call that comes back in from a slot finds nothing
    // left to stop.
    m_trx = false;
    emit sig_postTrx(0);
    if (m_profile.calibration_trx)
        m_profile.calibration_trx(false);
    m_grant.release();
    qDebug() << "trxState changed: " << 0;
}

void DialogFactoryMode::endTakenBack(VAirGuard::Refusal why)
{
    // This call arrives queued. By then the transmission may have ended, or a new one may have
    // begun under a grant that is still held; both are left alone.
    if (!m_trx || m_grant.held())
        return;
    stopTransmit();
    setPanelTitle(stateTitle() + QStringLiteral(": ") + VTransmitKeyRule::endedText(why));
}

QVector<int> DialogFactoryMode::stopKeys() const
{
    // ENTER ends the transmission on either page; F5 is EXIT on the second.
    QVector<int> keys{Qt::Key_Enter};
    if (m_page == 1)
        keys << Qt::Key_F5;
    return keys;
}

int DialogFactoryMode::readBandIndex() const
{
    return paramAdmin->bandIndex();
}

QString DialogFactoryMode::infoText() const
{
    return m_info ? m_info->text() : QString();
}

// Drawing a value also stores it: the number goes into the wparam group under `key`, and this is
// how a turn of the wheel, a preset or a change of band reaches the store. The biases are stored
// unsigned, the corrections signed.
void DialogFactoryMode::drawValueButton(int index, const char* label, const char* key, qint64 value, bool isUnsigned)
{
    setFunctionButtonText(index, m_template.arg(QString::fromUtf8(label), QString::asprintf("%d", int(value))));
    const QVariant v = isUnsigned ? QVariant(uint(value)) : QVariant(int(value));
    paramAdmin->setParamItem(QString::fromLatin1(kWparam), QString::fromLatin1(key), v);
}

void DialogFactoryMode::drawPlainButton(int index, const char* label)
{
    setFunctionButtonText(index,
                          QStringLiteral("<p align=center><span style=\"font-family:SimHei;font-weight:bold;"
                                         "font-size:16pt;color:white;\">%1</span>")
                              .arg(QString::fromUtf8(label)));
}

// Bit n of `flags` stands for button n: 1u << 3 is 0x08 and redraws button 3 beside button 0, the
// page counter, which is redrawn on each call. The band is read anew first, so the corrections
// shown and stored belong to the band tuned now.
void DialogFactoryMode::updateButtons(unsigned flags)
{
    m_band = readBandIndex();
    // m_band keeps the index as it came; only the table index is limited, so one outside the table
    // uses the first or last entry.
    const int b = qBound(0, m_band, calibration_data_t::BandCount - 1);
    setFunctionButtonText(0, m_template.arg(QStringLiteral("校准项目"), QStringLiteral("%1/%2").arg(m_page + 1).arg(2)));
    if (m_page == 0) {
        if (flags & 0x02)
            drawValueButton(1, "末级偏置", "bias_final", m_cal.bias_final, true);
        if (flags & 0x04)
            drawValueButton(2, "驱动偏置", "bias_drive", m_cal.bias_drive, true);
        if (flags & 0x08)
            drawValueButton(3, "发射同向", "txiofs", m_cal.tx[b].txiofs, false);
        if (flags & 0x10)
            drawValueButton(4, "发射正交", "txqofs", m_cal.tx[b].txqofs, false);
    } else {
        if (flags & 0x02)
            drawValueButton(1, "接收幅度", "rmagcmp", m_cal.rx[b].rmagcmp, false);
        if (flags & 0x04)
            drawValueButton(2, "接收相位", "rphscmp", m_cal.rx[b].rphscmp, false);
        if (flags & 0x08)
            drawPlainButton(3, "保存数据");
        if (flags & 0x10)
            drawPlainButton(4, "退出");
    }
}

// On the first page each call swaps between two presets: with m_finalPreset false it picks
// final_presets[1], the next time final_presets[0]. wheelEvent() looks at the same flag to scale
// its steps. On the second page the current band's correction goes back to 0.
void DialogFactoryMode::applyPreset(int button)
{
    const int b = qBound(0, m_band, calibration_data_t::BandCount - 1);
    if (m_page == 0 && button == 1) {
        m_finalPreset = !m_finalPreset;
        m_cal.bias_final = quint32(m_profile.final_presets[m_finalPreset ? 1 : 0]);
    } else if (m_page == 0 && button == 2) {
        m_drivePreset = !m_drivePreset;
        m_cal.bias_drive = quint32(m_profile.drive_presets[m_drivePreset ? 1 : 0]);
    } else if (m_page == 1 && button == 1) {
        m_cal.rx[b].rmagcmp = 0;
    } else if (m_page == 1 && button == 2) {
        m_cal.rx[b].rphscmp = 0;
    }
    updateButtons(1u << button);
    m_saveState = Unsaved;
}

// Depending on the profile, either commit() writes the block and makes it permanent, or the
// store's parameters are asked to be saved by signal and the block is written without a commit.
void DialogFactoryMode::save()
{
    if (m_profile.commit_on_save) {
        commit();
        return;
    }
    emit sig_saveParameters();
    if (m_block && m_blockRead) {
        m_cal.updateCrc();
        m_block->write(m_cal);
    }
}

// Check, write, commit, in this order, and the first failure ends it with SaveFailed. Saved is set
// only when both the write and the commit went through; slot_updateParam() then puts the state in
// the title.
void DialogFactoryMode::commit()
{
    if (!m_block || !m_blockRead) {
        qWarning() << "ERROR: calibration data was not read, nothing saved";
        m_saveState = SaveFailed;
        return;
    }
    m_cal.updateCrc();
    if (!m_block->write(m_cal)) {
        // The board holds something else than shown: committing it would
        // make that permanent.
        qWarning() << "ERROR: Can't write calibration data";
        m_saveState = SaveFailed;
        return;
    }
    if (!m_block->commit()) {
        qWarning() << "ERROR: Can't commit calibration data";
        m_saveState = SaveFailed;
        return;
    }
    m_saveState = Saved;
}

// Leaves the save state alone and expects the caller to have updated the checksum, as
// slot_updateParam() does.
void DialogFactoryMode::writeBlock()
{
    if (!m_block || !m_blockRead)
        return;
    if (m_block->write(m_cal))
        qDebug().noquote() << QString::asprintf("INFO: Write calibration data ok, size=%d, crc=%08X",
                                                int(sizeof(calibration_data_t)), m_cal.crc);
    else
        qWarning() << "ERROR: Can't write calibration data";
}

void DialogFactoryMode::slot_pushButtonClicked(bool)
{
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    switch (index) {
    case 0:
        m_page = m_page == 0 ? 1 : 0;
        updateButtons(255);
        // The stop keys depend on the page, since F5 is EXIT only on the second one, so a page
        // change while keyed announces them again.
        if (m_trx)
            emit sig_transmitStopKeys(stopKeys());
        break;
    case 1:
    case 2:
        // Held down, the button repeats: the third click since the key went
        // down (two seconds) applies the preset, once per hold.
        if (++m_clicks[index - 1] == 3)
            applyPreset(index);
        break;
    case 3:
        if (m_page == 1)
            save();
        break;
    case 4:
        if (m_page == 1) {
            if (m_profile.exit_saves)
                save();
            close();
        }
        break;
    default:
        break;
    }
}

void DialogFactoryMode::wheelEvent(QWheelEvent* event)
{
    if (selectedButton <= 0 || selectedButton > 4) {
        event->ignore();
        return;
    }
    event->accept();
    const int delta = event->angleDelta().y();
    // The knobs are told apart by the keyboard modifiers of the wheel event: the main knob carries
    // the profile's modifier, the small one none.
    const int knob = int(event->modifiers());
    const bool mainKnob = knob == m_profile.main_knob_modifier;
    int step = 0;
    // The sign is reversed: with a main_knob_step of 1, a delta of 120 becomes a step of -120.
    if (mainKnob)
        step = -m_profile.main_knob_step * delta;
    else if (knob == 0)
        step = -m_profile.small_knob_step * delta;
    if (step == 0)
        return;

    const int b = qBound(0, m_band, calibration_data_t::BandCount - 1);
    using vnnamespace::modifyValue;
    if (m_page == 0) {
        if ((selectedButton == 1 || selectedButton == 2) && mainKnob && !m_profile.main_knob_on_biases)
            return;
        switch (selectedButton) {
        case 1: {
            // While the second preset is chosen the step is scaled: -120 with a factor of 4
            // becomes -480.
            const int s = m_finalPreset ? step * m_profile.preset_bias_factor : step;
            // Computed as int because the step can be negative; 0 is passed as the lower limit, as
            // a negative result would wrap in the cast to quint32.
            m_cal.bias_final = quint32(modifyValue<int>(0, int(m_cal.bias_final), m_profile.bias_final_max, s, 0));
            if (m_profile.post_parameters)
                emit sig_postParameters(QStringLiteral("bias_final"), QVariant(uint(m_cal.bias_final)));
            break;
        }
        case 2: {
            const int s = m_drivePreset ? step * m_profile.preset_bias_factor : step;
            m_cal.bias_drive = quint32(modifyValue<int>(0, int(m_cal.bias_drive), m_profile.bias_drive_max, s, 0));
            if (m_profile.post_parameters)
                emit sig_postParameters(QStringLiteral("bias_drive"), QVariant(uint(m_cal.bias_drive)));
            break;
        }
        case 3:
            m_cal.tx[b].txiofs = modifyValue<int>(-kCorrectionLimit, m_cal.tx[b].txiofs, kCorrectionLimit, step, 0);
            break;
        case 4:
            m_cal.tx[b].txqofs = modifyValue<int>(-kCorrectionLimit, m_cal.tx[b].txqofs, kCorrectionLimit, step, 0);
            break;
        }
    } else {
        switch (selectedButton) {
        case 1:
            m_cal.rx[b].rmagcmp = modifyValue<int>(-kCorrectionLimit, m_cal.rx[b].rmagcmp, kCorrectionLimit, step, 0);
            break;
        case 2:
            m_cal.rx[b].rphscmp = modifyValue<int>(-kCorrectionLimit, m_cal.rx[b].rphscmp, kCorrectionLimit, step, 0);
            break;
        default:
            // Buttons 3 and 4 of this page save and exit; the wheel changes nothing on them and
            // the save state stays.
            return;
        }
    }
    updateButtons(1u << selectedButton);
    m_saveState = Unsaved;
}

void DialogFactoryMode::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Enter || key == kBuiltinPtt)
        return;
    // A held key may come as repeated presses: only the one that pushes the
    // button down starts a new count, or the preset would never be reached.
    if (key == Qt::Key_F2 || key == Qt::Key_F3) {
        const int i = key == Qt::Key_F2 ? 0 : 1;
        QPushButton* button = functionButton(i + 1);
        // isDown() is still true for repeated presses, so the count goes on; a new push finds the
        // button up and starts from 0.
        if (!button || !button->isDown())
            m_clicks[i] = 0;
    }
    VPanel::keyPressEvent(event);
}

void DialogFactoryMode::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == kBuiltinPtt)
        return;
    if (key == Qt::Key_Enter) {
        // Repeats of a held ENTER would otherwise switch the transmitter on and off in turn.
        if (event->isAutoRepeat())
            return;
        const qint64 freq = frequency();
        // Without the range check the board's own transmit-allowed bit
        // still decides whether it keys.
        VAirGuard::Grant grant;
        if (!m_trx && inTxRange(freq)) {
            // Held from here to the transmission's end: another source is
            // refused meanwhile; a board loss or a failed key-on un-keys it.
            grant = paramAdmin->airGuard.acquire(VAirGuard::Calibration, "calibration",
                                                 [this](VAirGuard::Refusal why) {
                                                     // Queued, so endTakenBack() runs later from this
                                                     // object's event loop and not inside the guard's
                                                     // call; a call still waiting when the dialog is
                                                     // destroyed is dropped.
                                                     QMetaObject::invokeMethod(
                                                         this, [this, why] { endTakenBack(why); },
                                                         Qt::QueuedConnection);
                                                 });
        }
        if (!m_trx && inTxRange(freq) && !grant) {
            // Another transmission is kept (or the board is lost): the
            // calibration does not key.
            setPanelTitle(stateTitle() + QStringLiteral(": ") + VTransmitKeyRule::refusalText(grant.refusal()));
        } else if (inTxRange(freq)) {
            // Kept in the member, the grant lasts beyond this handler; it is in place before the
            // key-on is signalled, so endTakenBack() can check it.
            if (!m_trx)
                m_grant = std::move(grant);
            m_trx = !m_trx;
            emit sig_postTrx(m_trx ? 1 : 0);
            if (m_profile.calibration_trx)
                m_profile.calibration_trx(m_trx);
            if (m_trx)
                emit sig_transmitStopKeys(stopKeys());
            else
                m_grant.release();
            qDebug() << "trxState changed: " << (m_trx ? 1 : 0);
        } else {
            qWarning() << "[WARN] frequency out-of-range" << freq;
            // Out of range, ENTER can only end a transmission, never begin one.
            stopTransmit();
        }
        return;
    }
    if (key == Qt::Key_F2)
        m_clicks[0] = 0;
    else if (key == Qt::Key_F3)
        m_clicks[1] = 0;
    VPanel::keyReleaseEvent(event);
}

qint64 DialogFactoryMode::frequency() const
{
    // Under split the board transmits on the back VFO.
    const bool split = paramAdmin->paramItem(QString::fromLatin1(kWparam), QStringLiteral("sple")).value.toInt() != 0;
    return (split ? paramAdmin->vfoBack(QStringLiteral("freq")) : paramAdmin->vfoFront(QStringLiteral("freq")))
        .value.toLongLong();
}

bool DialogFactoryMode::inTxRange(qint64 freq) const
{
    return !m_profile.check_tx_range || (freq >= kTxLow && freq <= kTxHigh);
}

void DialogFactoryMode::slot_updateParam()
{
    // The carrier follows the transmitting VFO wherever it goes (split, CAT,
    // another window): one that leaves the range ENTER keys in un-keys.
    if (m_trx) {
        const qint64 freq = frequency();
        if (!inTxRange(freq)) {
            qWarning() << "[WARN] frequency out-of-range while keyed, un-keyed" << freq;
            stopTransmit();
        }
    }
    const int band = readBandIndex();
    // While m_firstRefresh is set this part runs even when the band has not changed, so the label
    // gets its text.
    if (band != m_band || m_firstRefresh) {
        m_band = band;
        // 1u has 32 bits, and shifting it by a negative number or by 32 and more is undefined.
        if (band >= 0 && band < 32)
            m_visited |= 1u << band;
        updateButtons(255);
        QString text = QStringLiteral("频段号: %1").arg(band, 2, 10, QLatin1Char('0'))
                       + QStringLiteral(", 按 ← BAND → 切换频段");
        if ((m_visited & kAllBands) == kAllBands)
            text += QStringLiteral(" (所有频段都已经选择过了)");
        if (m_finalPreset || m_drivePreset)
            text += QStringLiteral("\n末级电流400~600mA,驱动电流100~150mA,只能使用小旋钮调节(新版模式)");
        else
            text += QStringLiteral("\n末级电流400~600mA,驱动电流100~150mA,只能使用小旋钮调节(标准模式)");
        if (m_info) {
            // The longest line decides the size: nothing wraps out of the area.
            QString longest;
            for (const QString& line : text.split(QLatin1Char('\n')))
                if (line.size() > longest.size())
                    longest = line;
            QFont f = font();
            const int size = VLook::current().fitFontSize(longest, f, m_info->width());
            if (size > 0)
                f.setPointSize(size);
            m_info->setFont(f);
            m_info->setText(text);
        }
        // The checksum is brought up to date here because writeBlock() writes m_cal as it is.
        m_cal.updateCrc();
        if (m_profile.write_on_band_change)
            writeBlock();
    }
    // The title is set only when the save state has changed, so a refusal text put there by ENTER
    // or endTakenBack() is not wiped by every tick.
    if (m_saveState != m_saveStateShown && m_saveState != Unchanged)
        setPanelTitle(stateTitle());
    m_saveStateShown = m_saveState;
    m_firstRefresh = false;
}
