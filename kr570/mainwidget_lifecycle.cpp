// The main window's delayed initialisation, the system clock requests of
// the CAT server and the reset after a fatal error.

#include "mainwidget.h"

#include "ftxmodemworker.h"
#include "vaudio.h"
#include "vbluetooth.h"
#include "vdelayedinit.h"
#include "vfatalerror.h"
#include "vftxmodem.h"
#include "vlogcategories.h"
#include "vnetworkstatus.h"
#include "vnmisc.h"
#include "vparamadmin.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QTextEdit>
#include <QThread>

void MainWidget::slot_delayInitProcess()
{
    // The start-up timer can die with a window being taken down.
    if (shuttingDown || delayInitDone)
        return;
    delayInitDone = true;

    QPointer<MainWidget> self(this);
    VDelayedInit init(paramAdmin, [this](QWidget* parent, const QStringList& commands, const QString& prefix) {
        VDelayedInit::runInBox(parent, commands, prefix, &delayInitBox);
    });
    init.powerOnRadioModule(this);
    // The box's nested event loop may have seen the window go.
    if (!self || shuttingDown)
        return;

    qCDebug(logSystem) << "Create bluetooth admin";
    // The adapter follows the operator's switch: powered and searching only
    // while Bluetooth is on.
    bluetoothManager = new VBluetooth(this, [this] { return wparamInt("bten") != 0; });
    // The icon says what the operator switched on: a device the adapter still
    // lists as connected while Bluetooth is off does not show it.
    networkStatus->setBluetoothProbe([this] { return wparamInt("bten") != 0 && VBluetooth::hasBluetoothConnected(); });
    if (wparamInt("bten") != 0)
        btStatusDelay = 10;

    updateFt8Decoder();

    qCDebug(logSystem) << "Create audio instance";
    audioCapture = new VAudio(nullptr);
    connect(audioCapture, &VAudio::sig_fftReady, this, &MainWidget::slot_audioFFTReady);
    connect(audioCapture, &VAudio::sig_samReady, this, &MainWidget::slot_audioSamReady);
    connect(audioCapture, &VAudio::sig_pcmFatalError, this, &MainWidget::slot_appFatalErrorReset);
    qDebug() << audioCapture << "init ok.";

    init.startServices(this);
}

void MainWidget::updateFt8Decoder()
{
    if (wparamInt("ft8_decoder") != 0 && !ft8Modem) {
        ft8Modem = new VFTxModem(this);
        connect(this, &QObject::destroyed, ft8Modem, &VFTxModem::stop);
        connect(ft8Modem->decoderWorker, &FTxModemWorker::decodeMessage, this, &MainWidget::slot_modemDecodeMessage);
        ft8TextBox->show();
        ft8TextBox->clear();
        ft8TextBox->insertPlainText(QStringLiteral("FT8 DECODER\n"));
    } else if (wparamInt("ft8_decoder") == 0 && ft8Modem) {
        disconnect(ft8Modem->decoderWorker, &FTxModemWorker::decodeMessage, this,
            &MainWidget::slot_modemDecodeMessage);
        // Stops both workers and joins their threads.
        delete ft8Modem;
        ft8Modem = nullptr;
        ft8TextBox->hide();
    }
}

void MainWidget::slot_appFatalErrorReset(int32_t code)
{
    vfatalerror::resetApp(paramAdmin, code);
}

void MainWidget::slot_civSetDate(int32_t year, int32_t month, int32_t day)
{
    vnmisc_set_date(year, month, day);
}

void MainWidget::slot_civSetTimeMinSec(int32_t hour, int32_t minute)
{
    vnmisc_set_time_min_sec(hour, minute);
}

void MainWidget::slot_civSetUtcOffset(int32_t offset)
{
    // hhmm as the CAT server decodes it; a part hour is refused there.
    vnmisc_set_utc_offset_hhmm(offset);
}
