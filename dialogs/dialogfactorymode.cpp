#include "dialogfactorymode.h"

#include "vcalibrationblock.h"
#include "vnnamespace.h"
#include "vparamadmin.h"
#include "vutilites.h"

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

const int kBiasMax = 4095;
const int kCorrectionLimit = 10000;
// Every amateur band (odd indices 1..21) shown at least once. Only these
// eleven bits are asked for: a general-coverage band visited on the way
// sets an even bit, and an exact match would then never show the text.
const quint32 kAllBands = 0x2AAAAA;
const int kBuiltinPtt = 0x01020005;
const int kMainKnob = 1;

// Frequencies the calibration transmitter may key on.
const qint64 kTxLow = 1500000;
const qint64 kTxHigh = 54000000;

} // namespace

DialogFactoryMode::DialogFactoryMode(QWidget* parent, VParamAdmin* store, int x, int y, int w, int h,
                                     VCalibrationBlock* block)
    : VPanel(parent, store, x, y, w, h)
    , m_cal(block ? block->read() : calibration_data_t::defaults())
    , m_block(block)
{
    QFont titleFont(QStringLiteral("SimHei"), 16, QFont::Bold);
    titleLabel->setFont(titleFont);
    titleLabel->setStyleSheet(QString::fromLatin1(kTitleSheet));
    setPanelTitle(QStringLiteral(" 工厂模式"));
    setObjectName(titleLabel->text());
    m_template = QStringLiteral(
        "<p align=center><span style=\"font-family:SimHei;font-weight:bold;font-size:16pt;color:white;\">%1</span>"
        "<br/><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:14pt;color:#ff0000;\">%2</span></p>");
    m_cal.bias_drive = quint32(paramAdmin->paramItem(QString::fromLatin1(kWparam), QStringLiteral("bias_drive")).value.toInt());
    m_cal.bias_final = quint32(paramAdmin->paramItem(QString::fromLatin1(kWparam), QStringLiteral("bias_final")).value.toInt());
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &DialogFactoryMode::slot_updateParam);
}

DialogFactoryMode::~DialogFactoryMode()
{
    // Deleted without being left (the window going down): never stay keyed.
    stopTransmit();
}

void DialogFactoryMode::prepare()
{
    createFunctionButtons({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
                           QStringLiteral(" ")});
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

int DialogFactoryMode::exec()
{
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
    m_trx = false;
    emit sig_postTrx(0);
    qDebug() << "trxState changed: " << 0;
}

int DialogFactoryMode::readBandIndex() const
{
    return paramAdmin->bandIndex();
}

QString DialogFactoryMode::infoText() const
{
    return m_info ? m_info->text() : QString();
}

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

void DialogFactoryMode::updateButtons(unsigned flags)
{
    m_band = readBandIndex();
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

void DialogFactoryMode::applyPreset(int button)
{
    const int b = qBound(0, m_band, calibration_data_t::BandCount - 1);
    if (m_page == 0 && button == 1) {
        m_finalPreset = !m_finalPreset;
        m_cal.bias_final = m_finalPreset ? 3700 : 3000;
    } else if (m_page == 0 && button == 2) {
        m_drivePreset = !m_drivePreset;
        m_cal.bias_drive = m_drivePreset ? 3000 : 2000;
    } else if (m_page == 1 && button == 1) {
        m_cal.rx[b].rmagcmp = 0;
    } else if (m_page == 1 && button == 2) {
        m_cal.rx[b].rphscmp = 0;
    }
    updateButtons(1u << button);
    m_saveState = 1;
}

void DialogFactoryMode::save()
{
    emit sig_saveParameters();
    if (m_block) {
        m_cal.updateCrc();
        m_block->write(m_cal);
    }
}

void DialogFactoryMode::slot_pushButtonClicked(bool)
{
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    switch (index) {
    case 0:
        m_page = m_page == 0 ? 1 : 0;
        updateButtons(255);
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
            save();
            close();
        }
        break;
    default:
        break;
    }
}

void DialogFactoryMode::customEvent(QEvent*)
{
}

void DialogFactoryMode::wheelEvent(QWheelEvent* event)
{
    if (selectedButton <= 0 || selectedButton > 4) {
        event->ignore();
        return;
    }
    event->accept();
    const int delta = event->angleDelta().y();
    const int knob = int(event->modifiers());
    int step = 0;
    if (knob == kMainKnob)
        step = -100 * delta;
    else if (knob == 0)
        step = -5 * delta;
    if (step == 0)
        return;

    const int b = qBound(0, m_band, calibration_data_t::BandCount - 1);
    using vnnamespace::modifyValue;
    if (m_page == 0) {
        switch (selectedButton) {
        case 1:
            m_cal.bias_final = quint32(modifyValue<int>(0, int(m_cal.bias_final), kBiasMax, step, 0));
            emit sig_postParameters(QStringLiteral("bias_final"), QVariant(uint(m_cal.bias_final)));
            break;
        case 2:
            m_cal.bias_drive = quint32(modifyValue<int>(0, int(m_cal.bias_drive), kBiasMax, step, 0));
            emit sig_postParameters(QStringLiteral("bias_drive"), QVariant(uint(m_cal.bias_drive)));
            break;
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
            return;
        }
    }
    updateButtons(1u << selectedButton);
    m_saveState = 1;
}

void DialogFactoryMode::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Enter || key == kBuiltinPtt)
        return;
    if (key == Qt::Key_F2)
        m_clicks[0] = 0;
    else if (key == Qt::Key_F3)
        m_clicks[1] = 0;
    VPanel::keyPressEvent(event);
}

void DialogFactoryMode::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == kBuiltinPtt)
        return;
    if (key == Qt::Key_Enter) {
        if (event->isAutoRepeat())
            return;
        const qint64 freq = paramAdmin->vfoFront(QStringLiteral("freq")).value.toLongLong();
        if (freq >= kTxLow && freq <= kTxHigh) {
            m_trx = !m_trx;
            emit sig_postTrx(m_trx ? 1 : 0);
            qDebug() << "trxState changed: " << (m_trx ? 1 : 0);
        } else {
            qWarning() << "[WARN] frequency out-of-range" << freq;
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

void DialogFactoryMode::slot_updateParam()
{
    const int band = readBandIndex();
    if (band != m_band || m_firstRefresh) {
        m_band = band;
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
            const int size = vnnamespace::VUtilites::autoFontSize(longest, f, m_info->width());
            if (size > 0)
                f.setPointSize(size);
            m_info->setFont(f);
            m_info->setText(text);
        }
        m_cal.updateCrc();
    }
    if (m_saveState != m_saveStateShown && m_saveState == 1)
        setPanelTitle(QStringLiteral(" 工厂模式: 未保存数据"));
    m_saveStateShown = m_saveState;
    m_firstRefresh = false;
}
