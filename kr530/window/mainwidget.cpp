#include "mainwidget.h"

#include "civdevice.h"
#include "civdeviceadmin.h"
#include "mainwidgetform.h"
#include "morsesender.h"
#include "vatucycle.h"
#include "vbarmeter.h"
#include "vclocktick.h"
#include "vcodecmixer.h"
#include "vfatalerror.h"
#include "vinfopopup.h"
#include "vlogcategories.h"
#include "vmanufacturingfile.h"
#include "vparamadmin.h"
#include "vpoweroffmark.h"
#include "vpressedkeys.h"
#include "vprogram.h"
#include "vqrc.h"
#include "vradio.h"
#include "vradiochsetting.h"
#include "vscopegl.h"
#include "vsilencenotice.h"
#include "vpoweroffnotice.h"
#include "vstorenotices.h"
#include "vtwinfilterwidget.h"
#include "vvfofrequencywidget.h"
#include "vwindowfocus.h"
#include "vwindowinputsink.h"

#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QMetaType>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace kr530 {

bool debugMode = false;

namespace {

const char kI2cDevice[] = "/dev/i2c-0";
const int kBoardAddress = 0x72;
const int kDisplayTickMs = 50;
// On top of the reader's own second without a frame: the first frames after
// start-up take a moment, and a single late one is no silence.
const int kSilenceGraceMs = 1000;

} // namespace

MainWidget::MainWidget(QWidget* parent)
    : QWidget(parent)
{
    // What a key may do while a transmission is kept, for every window of
    // the program (the panels and menus hand keys on by it).
    VTransmitKeyRule::setCurrent(frontKeyRule());

    // 1. Form.
    ui = new Ui_MainWidget;
    ui->setupUi(this);

    // 2. The fixed-width integer names that appear in signal signatures.
    qRegisterMetaType<signed char>("int8_t");
    qRegisterMetaType<short>("int16_t");
    qRegisterMetaType<int>("int32_t");
    qRegisterMetaType<unsigned char>("uint8_t");
    qRegisterMetaType<unsigned short>("uint16_t");
    qRegisterMetaType<unsigned int>("uint32_t");

    // 3. Tag buttons and their two looks.
    ui->pushButton_WfServer->hide();
    tagStyle = VTagButtonStyle::load();
    vfoTagStyle = VTagButtonStyle{VQRC::getQssFromQrcFile(QStringLiteral(":/vfotagbutton_enable.qss")),
                                  VQRC::getQssFromQrcFile(QStringLiteral(":/vfotagbutton_disable.qss"))};
    const std::pair<const char*, QPushButton*> tags[] = {
        {"nre", ui->pushButton_NR},   {"nbe", ui->pushButton_NB},   {"atue", ui->pushButton_ATU},
        {"sple", ui->pushButton_SPL}, {"dnfe", ui->pushButton_DNF}, {"sqlthr", ui->pushButton_SQL},
    };
    for (const auto& t : tags)
        buttonMaps.append(button_map_t{QString::fromLatin1(t.first), t.second, -1});

    // The band scope's and audio scope's areas; their widgets come with them.
    scopeRect = QRect(QPoint(0, 176), QPoint(599, 425));
    audioScopeRect = QRect(QPoint(scopeRect.right() + 1, scopeRect.top()),
                           QPoint(798, scopeRect.top() + (scopeRect.height() + 1) / 2 - 2));
    // 4., 5.
    layoutScopes();

    // 6. The display tick (started at step 17).
    displayTimer = new QTimer(this);
    connect(displayTimer, &QTimer::timeout, this, &MainWidget::slot_timerUpdate);

    // 7. Status icons.
    layoutStatusIcons();

    // 8. The device record; from here on the store is reachable.
    radio = vradio_create(kI2cDevice, kBoardAddress, std::make_shared<VWindowInputSink>());
    // The CW line ends with the board's requests: power key, power-down, quit.
    vradio_set_release_hook([] { MorseSender::stopAll(); });
    // The one answer to "who keeps a transmission": the board's requests, the
    // board reporting that it transmits (its PTT's TOGGLE mode keys on after
    // the key is let go), a CW message's own line and the tuner's cycle.
    // Every writer of what is on the air meets it in the store.
    atuCycle = new VAtuCycle(this, false);
    paramAdmin()->airGuard.setKeepers([tuning = atuCycle->runningTest()] {
        VAirGuard::Sources keepers = vradio_transmit_keepers();
        if (MorseSender::keying())
            keepers |= VAirGuard::Morse;
        if (tuning())
            keepers |= VAirGuard::Tune;
        return keepers;
    });

    // 9.-14.
    layoutFrontVfo();
    layoutMeters();
    layoutRightHandArea();
    dispRitXitLabel(0, 0, 0);
    infoPopup = new VInfoPopup(this);
    infoLabel = infoPopup->label();
    silenceNotice = std::make_unique<VSilenceNotice>(infoPopup, kSilenceGraceMs);
    layoutTopRows();
    layoutTwinFilterDisplay();

    // 15. Function keys, and the channel list's change note.
    for (int i = 0; i < 5; ++i) {
        connect(getFunctionKey(i), &QPushButton::clicked, this, &MainWidget::slot_functionKeysClick);
        connect(getFunctionKey(i), &QPushButton::released, this, &MainWidget::slot_functionKeysRelease);
    }
    connect(paramAdmin(), &VParamAdmin::sig_chUpdate, this, &MainWidget::slot_chUpdateReceiver);
    // After any panel: the channel panel, when open, else the window with the
    // knob's key takes the front panel's input again.
    VWindowFocus::keepActive(this, [this] { return channelPanel && channelPanel->reactivate(); });
    // A key whose press went to a panel that closed on it is not the window's,
    // and a function key whose release went elsewhere is drawn up again.
    VPressedKeys* keyGuard = VPressedKeys::guard(this);
    QList<QAbstractButton*> drawnDown;
    for (int i = 0; i < 5; ++i)
        drawnDown << getFunctionKey(i);
    keyGuard->drawUpWhenForgotten(drawnDown, Qt::Key_F1);
    // 16. The knob menus, starting on group 0.
    mfkGroupInit();
    redrawFunctionKeys(0);

    // 17. Display tick, and the clock tick with this model's power rules.
    displayTimer->start(kDisplayTickMs);
    startClockTick();

    // 18.
    showIconSpeakPhone(1);
    showIconLock(wparamInt("lock"));

    // 19. The CI-V server, answering as this radio: the line's echo, its
    // frequency width, modes and scales. It runs in a thread of its own and
    // uses the store, so it stops before the store goes.
    civAdmin = new CivDeviceAdmin(CivProfile::kr530(), this);
    addStoreUser(civAdmin);
    // Direct, in the server's thread: its transmit request only sets a level
    // of the device record, and a CAT un-key (or the port's time-out) must
    // not wait for this window's thread.
    connect(civAdmin->civDevice, &CivDevice::sig_setTrxStatus, this, &MainWidget::slot_civTrxStatus,
            Qt::DirectConnection);
    connect(civAdmin->civDevice, &CivDevice::sig_setAtuStatus, this, &MainWidget::slot_civSetAtu);
    connect(civAdmin->civDevice, &CivDevice::sig_setDate, this, &MainWidget::slot_civSetDate);
    connect(civAdmin->civDevice, &CivDevice::sig_setTimeMinSec, this, &MainWidget::slot_civSetTimeMinSec);
    connect(civAdmin->civDevice, &CivDevice::sig_setUtcOffset, this, &MainWidget::slot_civSetUtcOffset);
    civAdmin->civDevice->setParams(paramAdmin(), QStringLiteral("/dev/ttyS2"), 14);
    emit civAdmin->start();

    // 20. The codec's mixer.
    vcodecmixer::setUp();

    // 21.
    startDelayedInit();

    // 22. No transmit request survives a restart.
    vradio_set_voice_rec(0);
    vradio_set_modem_trx(0);
    vradio_set_swrscan_trx(0);
    vradio_set_civ_trx(0);
    vradio_set_builtin_ptt(0);

    // 23.
    backlightMax = paramAdmin()->paramItem(QStringLiteral("wparam"), QStringLiteral("bllevel")).max.toInt();

    // 24.
    factoryMode = VManufacturingFile::update(paramAdmin()->bandPlan.fullbandTx(), QDateTime::currentDateTime());

    // Settings lost to a damaged file, or not saved: the operator is told.
    vstorenotices::watch(paramAdmin(), infoPopup);
    vpoweroffnotice::watch(infoPopup);

    // 25.
    qCDebug(logSystem) << "Main window inited.";
}

MainWidget::~MainWidget()
{
    qDebug() << "~" << this;
    stopDelayedInit();
    // No word of a taken-back tune comes after this.
    tuneGrant.release();

    // Panels still open use the store and report their end to this window:
    // they go while both stand.
    vprogram::closePanels(this);

    // What uses the store stops first, newest first: each one's destructor
    // ends its loop and joins its thread. Left to the QWidget base (or to a
    // deleteLater that never runs once the loop has ended) they would outlive
    // the store.
    while (!storeUsers.isEmpty())
        delete storeUsers.takeLast().data();

    delete ui;
    ui = nullptr;
    if (displayTimer)
        displayTimer->stop();
    delete displayTimer;
    displayTimer = nullptr;
    if (clockTimer)
        clockTimer->stop();

    delete bandScope;
    bandScope = nullptr;
    delete levelMeter;
    levelMeter = nullptr;
    delete backVfoDisplay;
    backVfoDisplay = nullptr;
    delete mainVfoDisplay;
    mainVfoDisplay = nullptr;
    delete memoLabel;
    memoLabel = nullptr;

    // A level the display tick has not written yet is asked now: the quit
    // lets the backlight's last write finish.
    if (paramAdmin()
        && VDisplayWatch::take(dispItem.bllevel, VDisplayWatch::wparamInt(*paramAdmin(), QStringLiteral("bllevel"))))
        vradio_update_backlight();

    {
        // The radio's input worker may run the power-off command: bounded as
        // the quit's other waits.
        const VPowerOffMark::QuitBound bound(vprogram::kQuitQueuesMs);
        if (!vradio_destroy(radio, writeBackOnClose))
            vprogram::settingsNotSaved();
    }
    radio = nullptr;
    // The remaining children go with the QWidget base.
}

VParamAdmin* MainWidget::paramAdmin() const
{
    return radio ? radio->paramAdmin : nullptr;
}

void MainWidget::addStoreUser(QObject* user)
{
    storeUsers.append(QPointer<QObject>(user));
}

int MainWidget::wparamInt(const char* name) const
{
    return paramAdmin()->paramItem(QStringLiteral("wparam"), QString::fromLatin1(name)).value.toInt();
}

void MainWidget::slot_civTrxStatus(int32_t flag)
{
    vradio_set_civ_trx(uint8_t(flag & 0xff));
    // Runs in the CI-V server's thread: only what is safe from there.
    qDebug() << "CIV TRX Trig," << flag << int(vradio_is_tx());
}

void MainWidget::slot_modemTrxReceiver(uint8_t trx)
{
    // The panel asked the owner of the air at its start and holds the grant
    // until its end: its key-on does not ask again. With the board counted
    // out meanwhile the record refuses the level, and the owner has taken
    // the panel's grant back and told it.
    vradio_set_modem_trx(trx);
    qDebug() << "modem trx:" << int(trx);
}

void MainWidget::slot_swrScanTrxReceiver(uint8_t trx)
{
    vradio_set_swrscan_trx(trx);
    if (trx == 0)
        vradio_set_swrscan_stop_keys({});
    qDebug() << "swr scanner trx:" << int(trx);
}

void MainWidget::slot_calibrationTrxReceiver(uint8_t trx)
{
    vradio_set_calibration_trx(trx);
    qDebug() << "calibration trx:" << int(trx);
}

void MainWidget::slot_timerUpdate()
{
    // 1. ENTER held towards the factory mode.
    tickFactoryHold();
    // 2. The first tick only resets the scope and the meters.
    if (tickFirst())
        return;
    // 3., 4. Transmit state, then a new spectrum with the meters.
    const bool txChanged = tickTransmitState();
    tickSpectrum();
    tickLinkNotice();
    // 5.-8. Tag buttons, VFO area, CW tone, twin filter.
    tickTagButtons();
    bool filterRedraw = tickVfo(txChanged);
    filterRedraw |= tickCwTone();
    tickTwinFilter(filterRedraw);
    // 9. Zoom, peak hold and passband marker.
    tickScopeSettings();
    // 10.-14. Labels, scope constants, backlight, lock, RIT/XIT.
    tickVolumeLabel();
    tickKnobLabel();
    tickScopeConstants();
    // 15. The register block follows the store.
    vradio_sync_params();
}

void MainWidget::slot_chUpdateReceiver()
{
    channelListChanged = true;
}

void MainWidget::slot_autoCwSendUpdate(const QString& text)
{
    Q_UNUSED(text);
}

void MainWidget::slot_swrScanNextPoint()
{
    swrNextPoint = true;
}

void MainWidget::slot_appFatalErrorReset(int32_t err)
{
    vfatalerror::resetApp(paramAdmin(), err);
}

void MainWidget::mousePressEvent(QMouseEvent* event)
{
    qDebug() << event;
}

} // namespace kr530
