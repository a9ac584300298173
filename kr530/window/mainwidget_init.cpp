// The older window's delayed initialisation, five seconds after start-up,
// and the CI-V server's requests for the system clock.
#include "mainwidget.h"

#include "bluetooth.h"
#include "vaudio.h"
#include "vbluetoothkr530.h"
#include "vdelayedinit.h"
#include "vlogcategories.h"
#include "vnmisc.h"

#include <QDebug>
#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace kr530 {

namespace {

const int kDelayInitMs = 5000;

} // namespace

void MainWidget::startDelayedInit()
{
    // The timer fires once and is deleted; the initialisation hangs on its
    // destruction. Queued: it runs the power-on box's event loop, which
    // must not happen inside the timer's own destructor.
    delayInitTimer = new QTimer(this);
    connect(delayInitTimer.data(), &QTimer::timeout, delayInitTimer.data(), &QObject::deleteLater);
    connect(delayInitTimer.data(), &QObject::destroyed, this, &MainWidget::slot_delayInitProcess,
            Qt::QueuedConnection);
    delayInitTimer->start(kDelayInitMs);
}

void MainWidget::stopDelayedInit()
{
    shuttingDown = true;
    // A power-on box still running (the window deleted from its nested
    // loop) is taken off the window, so it outlives its own exec().
    if (delayInitBox) {
        delayInitBox->setParent(nullptr);
        delayInitBox->reject();
    }
    // A start-up timer that has not fired yet dies here, before anything it
    // could reach is gone.
    if (delayInitTimer) {
        disconnect(delayInitTimer.data(), nullptr, this, nullptr);
        delete delayInitTimer.data();
    }
}

void MainWidget::slot_delayInitProcess()
{
    // The start-up timer can die with a window being taken down.
    if (shuttingDown || delayInitDone)
        return;
    delayInitDone = true;

    QPointer<MainWidget> self(this);
    VDelayedInit init(
        paramAdmin(),
        [this](QWidget* parent, const QStringList& commands, const QString& prefix) {
            VDelayedInit::runInBox(parent, commands, prefix, &delayInitBox);
        },
        vdelayedinit_profile_t::kr530());
    init.powerOnRadioModule(this);
    // The box's nested event loop may have seen the window go.
    if (!self || shuttingDown)
        return;

    bluetoothManager = startBluetoothManager(this, paramAdmin());
    bluetoothConnected = &VBluetooth::hasBluetoothConnected;

    qCDebug(logSystem) << "Create audio instance";
    audioCapture = new VAudio(nullptr);
    // Its thread stops before the device record goes (the destructor's
    // store users), not at a deleteLater after the event loop has ended.
    addStoreUser(audioCapture);
    connect(audioCapture, &VAudio::sig_fftReady, this, &MainWidget::slot_audioFFTReady);
    connect(audioCapture, &VAudio::sig_samReady, this, &MainWidget::slot_audioSamReady);
    connect(audioCapture, &VAudio::sig_pcmFatalError, this, &MainWidget::slot_appFatalErrorReset);
    qDebug() << audioCapture << "init ok.";

    init.startServices(this);
}

void MainWidget::slot_civSetTimeMinSec(int32_t hour, int32_t minute)
{
    vnmisc_set_time_min_sec(hour, minute);
}

void MainWidget::slot_civSetDate(int32_t year, int32_t month, int32_t day)
{
    vnmisc_set_date(year, month, day);
}

void MainWidget::slot_civSetUtcOffset(int32_t offset)
{
    // hhmm as the CI-V server decodes it: a part hour is refused.
    vnmisc_set_utc_offset_hhmm(offset);
}

} // namespace kr530
