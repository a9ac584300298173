// The VFO and memory area: sending the tuned frequency, the frequency
// displays and VFO labels, the RIT/XIT label and the pop-up info label.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "vdrawscope.h"
#include "vinfopopup.h"
#include "vlabelfit.h"
#include "vparamadmin.h"
#include "vtranslator.h"
#include "vvfoarea.h"
#include "vvfofreqwidget.h"
#include "vvfofrequencywidget.h"
#include "vwbreceiver.h"
#include "vwbreceivercomm.h"
#include "xyplot.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const unsigned kWidebandMinHz = 54000000u;    // above this the module receives
const unsigned kWidebandMaxHz = 1002000000u;  // the module tunes up to here

} // namespace

// Posts the front VFO's index, then takes one of two receive paths. Without the wide-band
// receiver, or up to and including 54 MHz, the board is tuned itself. Above that the module is
// tuned with AT commands and the board gets no frequency from here.
void MainWidget::updateVfoFrequency(bool force)
{
    const unsigned f = paramAdmin->vfoFront(QStringLiteral("freq")).value.toUInt();
    const int vi = paramAdmin->vfoIndex();
    emit sig_postParamItem(QStringLiteral("vi"), vi);

    VWBReceiverComm* module = wbReceiver ? wbReceiver->comm : nullptr;
    const bool wideband = paramAdmin->widebandReceiverState != 0;
    // The limit itself belongs to the board: 54000000 Hz takes this branch, 54000001 Hz goes to
    // the module.
    if (!wideband || f <= kWidebandMinHz) {
        emit sig_postParamItem(QStringLiteral("iqswap"), 0);
        emit sig_postParamItem(vi == 0 ? QStringLiteral("vfoa:freq") : QStringLiteral("vfob:freq"), f);
        if (wideband && module)
            module->postAtCommand(QStringLiteral("AT+BYPASS=1\r\n"));
        return;
    }

    // The module receives; the board only swaps I and Q.
    emit sig_postParamItem(QStringLiteral("iqswap"), 1);
    qDebug() << "[DEBUG] Set Wide Band Receiver Frequency =" << f << (force ? "true" : "false");
    // A frequency the module was already given is not sent again unless force is set. Above 1002
    // MHz no new frequency is sent, and lastFrequency keeps its old value.
    if (wbReceiver && f <= kWidebandMaxHz && (force || qint64(f) != wbReceiver->lastFrequency)) {
        wbReceiver->lastFrequency = f;
        if (module)
            module->postAtCommand(QStringLiteral("AT+FREQ=%1\r\n").arg(f));
    }
    // Sent even when AT+FREQ was skipped. Going from 145 MHz to 14 MHz and back switches the
    // bypass on but leaves lastFrequency at 145 MHz, so on return only this command puts the
    // module back in the path.
    if (module)
        module->postAtCommand(QStringLiteral("AT+BYPASS=0\r\n"));
}

// Redraws the whole VFO area from d. It also writes d.atuStep and may post tuner settings, so it
// is more than a drawing routine.
void MainWidget::showVfoMemoItems(disp_item_t& d)
{
    const vvfoarea::shown_t vfos = vvfoarea::shownVfos(d);
    const vparam_vfo_t& shown = vfos.main;
    const vparam_vfo_t& other = vfos.other;
    const int letter = vfos.letter;
    const unsigned f = unsigned(shown.freq);

    // Tuner memory: one stored network per 50 kHz slot.
    const int slot = shown.freq / VParamAdmin::atuSaveStep();
    // Integer division gives the slot number: with 50 kHz slots, 14074000 Hz is slot 281 and
    // 14100000 Hz is slot 282. The stored network is posted only when the slot changes. A network
    // saved within the same slot is not posted from here, which is why the tuning cycle posts its
    // own result.
    if (slot != d.atuStep) {
        d.atuStep = slot;
        const vnnamespace::vatu_network_t n = paramAdmin->atuNetworkInfo(shown.freq);
        emit sig_postParamItem(QStringLiteral("atuparam"), atuParamWord(n));
    }

    QPushButton* frontVi = ui->pushButton_frontVI;
    if (d.vm == 1) {
        // Widgets are shown or hidden only when their state differs, so repeated calls in the same
        // mode leave visibility alone.
        if (!frontFreqDisplay->hidden)
            frontFreqDisplay->hide();
        if (!bigFreqDisplay->isHidden())
            bigFreqDisplay->hide();
        if (memoLabel->isHidden())
            memoLabel->show();
        memoLabel->setText(vvfoarea::memoryLabelText(vvfoarea::memoryChannelName(*paramAdmin), f));
        vvfoarea::showSlotName(frontVi, paramAdmin->chSlotName());
    } else {
        if (frontFreqDisplay->hidden)
            frontFreqDisplay->show();
        if (bigFreqDisplay->isHidden())
            bigFreqDisplay->show();
        if (!memoLabel->isHidden())
            memoLabel->hide();

        frontFreqDisplay->setTuneStep(d.ts);
        frontFreqDisplay->setFrequency(f);
        // Drawn after both setters, so the step and the frequency appear together.
        frontFreqDisplay->redraw();
        bigFreqDisplay->setSelectedDigit(d.ts);
        bigFreqDisplay->setFrequency(f);
        vvfoarea::showLetter(frontVi, letter);
    }

    ui->pushButton_PRE->setStyleSheet(shown.pre != 0 ? vfoTagStyleOn : vfoTagStyleOff);
    ui->pushButton_ATT->setStyleSheet(shown.att != 0 ? vfoTagStyleOn : vfoTagStyleOff);
    ui->pushButton_frontMode->setText(VTranslator::translate(paramAdmin->modeIndexToName(shown.mode)));
    ui->pushButton_frontAGC->setText(VTranslator::translate(vvfoarea::agcText(shown.agc)));
    // The group index counts from 0, the label from 1: index 0 reads FIL1.
    ui->pushButton_frontFilter->setText(QStringLiteral("FIL%1").arg(paramAdmin->twinFilterGroupIndex() + 1));

    ui->pushButton_backVI->setText(letter == 0 ? QStringLiteral("B") : QStringLiteral("A"));
    // Examples: 7074000 Hz reads 07.074.000, 145500250 Hz reads 145.500.25 and 1296200000 Hz reads
    // 1296.200.00.
    const unsigned g = unsigned(other.freq);
    // From 100 MHz on the last digit gives way; from 1 GHz (the wide-band
    // module) the MHz part keeps all four digits rather than losing the first.
    const QString backText = g < 100000000u
        ? QString::asprintf("%02u.%03u.%03u", (g / 1000000u) % 100u, (g / 1000u) % 1000u, g % 1000u)
        : QString::asprintf("%03u.%03u.%02u", (g / 1000000u) % 10000u, (g / 1000u) % 1000u, (g / 10u) % 100u);
    const QFont big(QStringLiteral("PangMenZhengDao"), 18, QFont::Normal);
    // Measured on every call because the text's width changes with the frequency. With less than
    // 10 pixels to spare at 18 points, the label drops to 17.
    const bool tooWide = backFreqLabel->width() < QFontMetrics(big).horizontalAdvance(backText) + 10;
    backFreqLabel->setFont(tooWide ? QFont(QStringLiteral("PangMenZhengDao"), 17, QFont::Normal) : big);
    backFreqLabel->setText(backText);
    ui->pushButton_backMode->setText(VTranslator::translate(paramAdmin->modeIndexToName(other.mode)));
}

void MainWidget::dispRitXitLabel(int tx, int rit, int xit)
{
    const QString name = VTranslator::translate(tx ? QStringLiteral("XIT") : QStringLiteral("RIT"));
    // The sign is always printed, so a zero offset reads +0 Hz.
    const QString value = QString::asprintf("%+d Hz", tx ? xit : rit);
    VLabelFit::setFittedText(
        ui->labelRitXit,
        QStringLiteral("<span style= \"font-family:Ubuntu;font-size:16pt;font-weight:bold;color:#ffffff;\">") + name
        + QStringLiteral("<span style= \"font-family:Ubuntu;font-size:16pt;font-weight:normal;color:#ffffff;\"><br>")
        + value);
}

void MainWidget::dispInfoLabel(const QString& text, int ms)
{
    infoPopup->show(text, ms);
}

void MainWidget::slot_infoLabelHide()
{
    infoPopup->hide();
}

// A test that also consumes: it removes the first matching entry, so asking twice can give
// different answers. A key queued twice answers true twice.
bool MainWidget::hasUpdateEvent(int key)
{
    const int i = pendingUpdates.indexOf(key);
    if (i < 0)
        return false;
    pendingUpdates.remove(i);
    return true;
}

void MainWidget::slot_audioFFTReady(float* data, int32_t count)
{
    // The capture's buffer is valid only during the call: copy it at once.
    if (!data || count <= 0)
        return;
    // Sized to count before the copy, which writes through begin() and does not grow the vector.
    // The check above keeps a negative count from reaching it.
    QVector<float> line(count);
    std::copy(data, data + count, line.begin());
    audioScope->setSamples(line);
    audioScope->replot();
}

void MainWidget::slot_audioSamReady(float* data, int32_t count)
{
    if (!data || count <= 0)
        return;
    // Copied for the same reason as the FFT data: the plot must not depend on the caller's buffer
    // after the return.
    QVector<float> block(count);
    std::copy(data, data + count, block.begin());
    xyPlot->setSamples(block);
    xyPlot->update();
}
