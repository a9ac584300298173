#include "mainwidget.h"
#include "vaudio.h"

#include "basecomm.h"
#include "basecommiic.h"
#include "basecommtypes.h"
#include "civdevice.h"
#include "civdeviceadmin.h"
#include "mainwidgetform.h"
#include "morsesender.h"
#include "vappresources.h"
#include "vcodecmixer.h"
#include "vmanufacturingfile.h"
#include "vbarmeter.h"
#include "vcommandrunner.h"
#include "vftxmodem.h"
#include "vlogcategories.h"
#include "vmeter.h"
#include "vparamadmin.h"
#include "vprogram.h"
#include "vpaths.h"
#include "vpressedkeys.h"
#include "vqrc.h"
#include "vradioinputdev.h"
#include "vpoweroffmark.h"
#include "vpoweroffnotice.h"
#include "vstorenotices.h"
#include "vtranslator.h"
#include "vvfofrequencywidget.h"
#include "vnetworkstatus.h"
#include "vwbreceiver.h"
#include "vwbreceivercomm.h"
#include "spectrogramwidget.h"
#include "vradiochsetting.h"
#include "vwindowfocus.h"
#include "vwindowinputsink.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMetaType>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <vector>

namespace {

MainWidget::WorkerTrace& workerTrace()
{
    static MainWidget::WorkerTrace hook;
    return hook;
}

const char kI2cDevice[] = "/dev/i2c-0";
const unsigned kBoardAddress = 0x72;

} // namespace

void MainWidget::setWorkerTrace(WorkerTrace trace)
{
    workerTrace() = std::move(trace);
}

void MainWidget::trace(const QString& step) const
{
    if (workerTrace())
        workerTrace()(*this, step);
}

MainWidget::MainWidget(QWidget* parent)
    : QWidget(parent)
{
    initAppResources();
    // What a key may do while a transmission is kept, for every window of
    // the program (the panels and menus hand keys on by it).
    VTransmitKeyRule::setCurrent(frontKeyRule());

    // Form.
    ui = new Ui_MainWidget;
    ui->setupUi(this);

    registerMetaTypes();
    layoutFormAdjustments();

    // Tag buttons above the VFO display and their two styles.
    tagStyle = VTagButtonStyle::load();
    vfoTagStyleOn = VQRC::getQssFromQrcFile(QStringLiteral(":/vfotagbutton_enable.qss"));
    vfoTagStyleOff = VQRC::getQssFromQrcFile(QStringLiteral(":/vfotagbutton_disable.qss"));
    buttonMaps.append(button_map_t{QStringLiteral("nre"), ui->pushButton_NR, -1});
    buttonMaps.append(button_map_t{QStringLiteral("nbe"), ui->pushButton_NB, -1});
    buttonMaps.append(button_map_t{QStringLiteral("atue"), ui->pushButton_ATU, -1});
    buttonMaps.append(button_map_t{QStringLiteral("sple"), ui->pushButton_SPL, -1});
    buttonMaps.append(button_map_t{QStringLiteral("dnfe"), ui->pushButton_DNF, -1});

    // Band scope with its labels, spectrogram and the audio displays.
    scopeRect = QRect(QPoint(0, 176), QPoint(599, 425));
    layoutBandScope();
    audioScopeRect = QRect(QPoint(scopeRect.right() + 1, scopeRect.top()),
                           QPoint(798, scopeRect.top() + scopeRect.height() / 2 - 2));
    layoutAudioScopes();

    displayTimer = new QTimer(this);
    connect(displayTimer, &QTimer::timeout, this, &MainWidget::slot_timerUpdate);

    layoutStatusIcons();

    // The parameter store: opens or creates the database and loads it.
    paramAdmin = new VParamAdmin(this);
    // The one answer to "is a transmission kept": every writer of what is
    // on the air meets it in the store.
    paramAdmin->airGuard.setKeepers(keptTest());
    // The PTT's request is the owner's grant, held while it stands; taken
    // back (the board lost, a power-off) the line un-keys where it was
    // taken and the window says why.
    QPointer<MainWidget> window(this);
    builtinPttLine->setAir(&paramAdmin->airGuard, VAirGuard::Ptt,
                           [window](VAirGuard::Refusal why) { postPttTakenBack(window, why); });
    // The tick's mirror and change detection post through the window's own
    // signal, so every post reaches the board by one road, in order.
    baseband = std::make_unique<VBasebandState>(paramAdmin, &paramMirror, transmitEpoch);
    connect(&paramMirror, &VParamMirror::sig_postParamItem, this, &MainWidget::sig_postParamItem);
    connect(&displayWatch, &VDisplayWatch::sig_postParamItem, this, &MainWidget::sig_postParamItem);
    scopeSpan = spanForDecimation(wparamInt("fftdec"));

    bigFreqRect = QRect(QPoint(121, 35), QPoint(494, 87));
    layoutLeftColumn();
    layoutFrontFrequencyDisplay();
    layoutBigFrequencyAndBar();
    layoutMainMeter();
    layoutSwrMeter();
    layoutBackVfoFrame();
    dispRitXitLabel(0, wparamInt("rit"), wparamInt("xit"));
    layoutInfoLabel();
    layoutKnobLabels();
    layoutTopRows();
    layoutCornerLabels();
    layoutTwinFilterDisplay();

    pendingUpdates.clear();
    pendingUpdates.append(1);

    // Function keys: the release runs a key's tool, the click binds the knob.
    for (QPushButton* key : {ui->pushButton_F1, ui->pushButton_F2, ui->pushButton_F3, ui->pushButton_F4,
                             ui->pushButton_F5})
        connect(key, &QPushButton::clicked, this, &MainWidget::slot_functionKeysClick);
    for (QPushButton* key : {ui->pushButton_F1, ui->pushButton_F2, ui->pushButton_F3, ui->pushButton_F4,
                             ui->pushButton_F5})
        connect(key, &QPushButton::released, this, &MainWidget::slot_functionKeysRelease);
    // After any panel: the memory list, when open, else the window with the
    // knob's key takes the front panel's input again.
    VWindowFocus::keepActive(this, [this] { return chSetting && chSetting->reactivate(); });
    // A key whose press went to a panel that closed on it is not the window's,
    // and a function key whose release went elsewhere is drawn up again.
    keyGuard = VPressedKeys::guard(this);
    keyGuard->drawUpWhenForgotten({ui->pushButton_F1, ui->pushButton_F2, ui->pushButton_F3, ui->pushButton_F4,
                                   ui->pushButton_F5},
                                  Qt::Key_F1);

    connect(paramAdmin, &VParamAdmin::sig_chUpdate, this, &MainWidget::slot_chUpdateReceiver);

    updateScopeLayout(false);
    mfkGroupInit();

    displayTimer->start(30);
    clockTimer = new QTimer(this);
    connect(clockTimer, &QTimer::timeout, this, &MainWidget::slot_rtcUpdate);
    clockTimer->start(1000);

    showIconSpeakPhone(1);
    showIconLock(wparamInt("lock"));

    // The CI-V CAT server: its port is opened here, its loop runs in the
    // admin's thread. The requests that need the window arrive queued.
    civAdmin = new CivDeviceAdmin(this);
    // Its transmit request is told to the request's own line first, in the
    // server's thread: an end un-keys through the link from there, however
    // long the window's thread is busy; the key-on goes on to the window,
    // which keys only while the request still stands. Only the line is
    // captured: the server outlives the window's link at shut-down.
    std::shared_ptr<VTransmitRequestLine> catLine = catPttLine;
    connect(civAdmin->civDevice, &CivDevice::sig_setTrxStatus, civAdmin->civDevice,
            [catLine](int32_t flag) {
                if (flag)
                    catLine->request();
                else
                    catLine->release();
            },
            Qt::DirectConnection);
    connect(civAdmin->civDevice, &CivDevice::sig_setTrxStatus, this, &MainWidget::slot_civTrxStatus);
    connect(civAdmin->civDevice, &CivDevice::sig_setAtuStatus, this, &MainWidget::slot_civSetAtu);
    connect(civAdmin->civDevice, &CivDevice::sig_setDate, this, &MainWidget::slot_civSetDate);
    connect(civAdmin->civDevice, &CivDevice::sig_setTimeMinSec, this, &MainWidget::slot_civSetTimeMinSec);
    connect(civAdmin->civDevice, &CivDevice::sig_setUtcOffset, this, &MainWidget::slot_civSetUtcOffset);
    civAdmin->civDevice->setParams(paramAdmin, QStringLiteral("/dev/ttyS2"), 14);
    emit civAdmin->start();

    vcodecmixer::setUp();

    // Five seconds after the event loop starts the timer fires once and is
    // deleted; the delayed initialisation hangs on its destruction.
    delayInitTimer = new QTimer(this);
    connect(delayInitTimer.data(), &QTimer::timeout, delayInitTimer.data(), &QObject::deleteLater);
    // Queued: the initialisation runs its progress box's event loop, which
    // must not happen inside the timer's own destructor.
    connect(delayInitTimer.data(), &QObject::destroyed, this, &MainWidget::slot_delayInitProcess,
            Qt::QueuedConnection);
    delayInitTimer->start(5000);

    // Reads the start backlight level ("bllevel") here.
    // A power fail's power-off ends every transmission first.
    VClockTick::Hooks clockHooks;
    clockHooks.releaseTransmit = [this] { releaseTransmitRequests(); };
    // Its write-back and command run in the input worker, as the power
    // key's: the screen and the reports go on meanwhile, and a key pressed
    // during it is ignored until let go.
    clockHooks.runPowerOff = [this](std::function<void()> powerOff) {
        if (inputDevice)
            inputDevice->runPowerOff(std::move(powerOff));
        else
            powerOff();
    };
    clockTick = std::make_unique<VClockTick>(paramAdmin, clockHooks);
    receiverSwitch = std::make_unique<VReceiverSwitch>(paramAdmin);
    networkStatus = new VNetworkStatus(this);
    connect(networkStatus, &VNetworkStatus::apRssiChanged, this, &MainWidget::slot_apRssiChanged);
    connect(networkStatus, &VNetworkStatus::wifiDisconnected, ui->pushButton_WiFi, &QWidget::hide);
    factoryEnabled = VManufacturingFile::update(paramAdmin->bandPlan.fullbandTx(), QDateTime::currentDateTime());

    layoutFt8TextBox();

    startReportWorker();
    startParamWorker();
    connectTransmitLines();
    startInputWorker();

    const int language = wparamInt("language");
    slot_languageChanged(language == 0 ? QStringLiteral("en_US") : QStringLiteral("zh_CN"));
    VTranslator::init();

    wbReceiver = new VWBReceiver(this);
    connect(wbReceiver->comm, &VWBReceiverComm::receiverStateChanged, this,
            &MainWidget::slot_widebandReceiverStateChanged);

    // Settings lost to a damaged file, or not saved: the operator is told.
    vstorenotices::watch(paramAdmin, infoPopup);
    vpoweroffnotice::watch(infoPopup);

    qCDebug(logSystem) << "Main window inited.";
}

MainWidget::~MainWidget()
{
    qDebug() << "~" << this;
    shuttingDown = true;

    // A power-on box still running (the window deleted from its nested
    // loop) is taken off the window, so it outlives its own exec().
    if (delayInitBox) {
        delayInitBox->setParent(nullptr);
        delayInitBox->reject();
    }
    // No receiver state reaches the window while it is taken apart.
    if (wbReceiver && wbReceiver->comm)
        disconnect(wbReceiver->comm, nullptr, this, nullptr);

    // A start-up timer that has not fired yet dies here, before anything it
    // could reach is gone.
    if (delayInitTimer) {
        disconnect(delayInitTimer.data(), nullptr, this, nullptr);
        delete delayInitTimer.data();
    }

    // Panels still open use the store, the form and this window, and post
    // their own transmit release: they go while all of it stands and the
    // parameter worker still takes what they post.
    vprogram::closePanels(this);

    stopWorkers();

    // The FT8 decoder's threads are joined before anything else goes.
    delete ft8Modem;
    ft8Modem = nullptr;

    // The CAT server writes the store from its own thread: its loop ends and
    // its thread is joined here, while the store still exists. Left to the
    // QWidget base it would go after the store, which was created first.
    delete civAdmin;
    civAdmin = nullptr;

    // Every writer of the store is joined: what CAT, the knobs and the
    // panels changed since the last write-back is kept. Skipped after a
    // factory reset has erased the store.
    if (writeBackOnClose && paramAdmin && !paramAdmin->writeBackOnQuit())
        vprogram::settingsNotSaved();
    // A level the display tick has not written yet is asked now: the quit
    // lets the backlight's last write finish.
    if (paramAdmin && clockTick
        && VDisplayWatch::take(dispItem.bllevel, VDisplayWatch::wparamInt(*paramAdmin, QStringLiteral("bllevel"))))
        clockTick->screenResume();

    delete ui;
    ui = nullptr;

    displayTimer->stop();
    delete displayTimer;
    displayTimer = nullptr;

    delete barMeter;
    barMeter = nullptr;
    delete mainMeter;
    mainMeter = nullptr;
    delete swrMeter;
    swrMeter = nullptr;
    delete frontFreqDisplay;
    frontFreqDisplay = nullptr;
    delete memoLabel;
    memoLabel = nullptr;
    delete backFreqLabel;
    backFreqLabel = nullptr;

    // The capture thread is joined here, while the window it reports to
    // still stands; a deleteLater would never run once the loop has ended.
    delete audioCapture;
    audioCapture = nullptr;

    delete spectrogram;
    spectrogram = nullptr;

    // The request lines outlive the window (the input worker and CAT keep
    // them), the owner of the air in the store does not: a request made on
    // a line after this asks no owner (each line was ended above, its grant
    // released).
    for (const auto& line : {builtinPttLine, catPttLine, modemTxLine, swrTxLine, calTxLine})
        line->setAir(nullptr, VAirGuard::Ptt, nullptr);
    // The QWidget base deletes the remaining children: the store, the band
    // scope, the wide-band receiver owner (which stops its own thread), the
    // clock timer and the rest.
}

int MainWidget::wparamInt(const char* name) const
{
    return paramAdmin->paramItem(QStringLiteral("wparam"), QString::fromLatin1(name)).value.toInt();
}

void MainWidget::registerMetaTypes()
{
    qRegisterMetaType<signed char>("int8_t");
    qRegisterMetaType<short>("int16_t");
    qRegisterMetaType<int>("int32_t");
    qRegisterMetaType<unsigned char>("uint8_t");
    qRegisterMetaType<unsigned short>("uint16_t");
    qRegisterMetaType<unsigned int>("uint32_t");
    qRegisterMetaType<QString>("QString");
    qRegisterMetaType<QStringList>("QStringList");
    qRegisterMetaType<QVariant>("QVariant");
    qRegisterMetaType<QVector<float>>("QVector<float>");
    qRegisterMetaType<basecomm_pack>("basecomm_pack");
    qRegisterMetaType<basecommiic_vfo_pack_t>("basecommiic_vfo_pack_t");
    qRegisterMetaType<basecommiic_wparam_pack_t>("basecommiic_wparam_pack_t");
    qRegisterMetaType<basecommiic_pack>("basecommiic_pack");
}

void MainWidget::startReportWorker()
{
    baseComm = new BaseComm(nullptr);
    baseComm->setTransmitEpoch(transmitEpoch);
    trace(QStringLiteral("report: created"));
    baseComm->moveToThread(&reportThread);
    trace(QStringLiteral("report: moved"));
    connect(this, &MainWidget::startBaseComm, baseComm, &BaseComm::start);
    connect(&reportThread, &QThread::finished, baseComm, &QObject::deleteLater);
    // Queued: the slot gets Qt's copy of the report, never the worker's buffer.
    connect(baseComm, &BaseComm::sig_slaveReport, this, &MainWidget::slot_slaveReportMessage, Qt::QueuedConnection);
    reportThread.start();
    trace(QStringLiteral("report: thread started"));
    emit startBaseComm();
    trace(QStringLiteral("report: start emitted"));
}

void MainWidget::startParamWorker()
{
    baseCommIic = new BaseCommIIC(nullptr, QString::fromLatin1(kI2cDevice), kBoardAddress);
    baseCommIic->setTransmitEpoch(transmitEpoch);
    // A key-on the board never took ends its source where it failed.
    VParamAdmin* store = paramAdmin;
    baseCommIic->setKeyOnFailed([store](const QString& key) { takeBackFailedKeyOn(store, key); });
    trace(QStringLiteral("param: created"));
    baseCommIic->moveToThread(&paramThread);
    trace(QStringLiteral("param: moved"));
    connect(this, &MainWidget::startBaseCommIic, baseCommIic, &BaseCommIIC::start);
    connect(&paramThread, &QThread::finished, baseCommIic, &QObject::deleteLater);
    connect(baseCommIic, &BaseCommIIC::sig_basebandStateChanged, this, &MainWidget::slot_basebandStateChanged,
            Qt::QueuedConnection);
    // Direct: every post lands in the worker's queue at once, in the
    // posting thread, under the worker's own lock.
    connect(this, &MainWidget::sig_postParamItem, baseCommIic, &BaseCommIIC::slot_recieveParamItem,
            Qt::DirectConnection);
    connect(this, &MainWidget::sig_postParamItemFirst, baseCommIic, &BaseCommIIC::slot_recieveParamItemFirst,
            Qt::DirectConnection);
    connect(baseCommIic, &BaseCommIIC::sig_postReportMessage, this, &MainWidget::slot_slaveReportMessageEx,
            Qt::QueuedConnection);

    // The board gets these first, in this order, as soon as the worker has
    // connected to it.
    postInitialParameters();
    trace(QStringLiteral("param: initial set posted"));

    paramThread.start();
    trace(QStringLiteral("param: thread started"));
    emit startBaseCommIic();
    trace(QStringLiteral("param: start emitted"));
}

void MainWidget::postVfoSets()
{
    auto item = [this](const char* group, const char* name) {
        return paramAdmin->paramItem(QString::fromLatin1(group), QString::fromLatin1(name)).value.toInt();
    };
    static const char* const vfoNames[] = {"freq", "mode", "agc", "pre", "att"};

    emit sig_postParamItem(QStringLiteral("vi"), item("wparam", "vi"));
    for (const char* n : vfoNames)
        emit sig_postParamItem(QStringLiteral("vfoa:") + QLatin1String(n), item("vfoa", n));
    emit sig_postParamItem(QStringLiteral("vi"), item("wparam", "vi"));
    for (const char* n : vfoNames)
        emit sig_postParamItem(QStringLiteral("vfob:") + QLatin1String(n), item("vfob", n));
    emit sig_postParamItem(QStringLiteral("vi"), 0u);
    emit sig_postParamItem(QStringLiteral("vi"), 1u);
    emit sig_postParamItem(QStringLiteral("vi"), item("wparam", "vi"));
}

void MainWidget::postInitialParameters()
{
    postVfoSets();

    static const char* const offKeys[] = {"rece", "mtx", "swrt", "cal", "iptt", "civptt", "iqswap"};
    for (const char* k : offKeys)
        emit sig_postParamItem(QString::fromLatin1(k), 0);

    updateFilterGroup();
    // The link accepts and drops this marker.
    emit sig_postParamItem(QStringLiteral("cmd"), QStringLiteral("paramInited"));
}

void MainWidget::connectTransmitLines()
{
    BaseCommIIC* link = baseCommIic;
    if (!link)
        return;
    // Each request's end un-keys through the parameter link itself, in the
    // thread that ended it: the window may be busy for seconds. The link's
    // queue takes posts from any thread under its own lock.
    const std::pair<std::shared_ptr<VTransmitRequestLine>, QString> lines[] = {
        {builtinPttLine, QStringLiteral("iptt")},
        {catPttLine, QStringLiteral("civptt")},
        {modemTxLine, QStringLiteral("mtx")},
        {swrTxLine, QStringLiteral("swrt")},
        {calTxLine, QStringLiteral("caltx")},
    };
    for (const auto& entry : lines) {
        std::shared_ptr<VTransmitRequestLine> line = entry.first;
        const QString key = entry.second;
        line->setLink([link, key] { link->slot_recieveParamItemFirst(key, 0u, QStringList()); });
        // The link goes when its thread finishes (deleteLater); the input
        // worker, the CAT server and a modem panel only after it: the road
        // is cut first, in that thread.
        connect(&paramThread, &QThread::finished, &paramThread, [line] { line->setLink(nullptr); },
                Qt::DirectConnection);
    }
    // The board lost, in the link's thread: a held PTT's request ends with
    // it, so the board back again keys only on a fresh press. Once the link
    // has counted a connected board out (its queued key-ons dropped), nothing
    // keys until it is back (a press or CAT's request meanwhile is refused
    // and told) and CAT's request ends too.
    std::vector<std::shared_ptr<VTransmitRequestLine>> all;
    for (const auto& entry : lines)
        all.push_back(entry.first);
    std::shared_ptr<VTransmitRequestLine> ptt = builtinPttLine;
    VParamAdmin* store = paramAdmin;
    connect(link, &BaseCommIIC::sig_basebandStateChanged, link,
            [all, ptt, store, link](qint32 state) {
                if (state != 0 && state != 1)
                    return;
                countBoard(all, store, state == 0 && link->boardCountedOut());
                if (state == 0 && ptt->level() == VTransmitRequestLine::Level::Down)
                    ptt->release();
            },
            Qt::DirectConnection);
}

void MainWidget::countBoard(const std::vector<std::shared_ptr<VTransmitRequestLine>>& lines, VParamAdmin* store,
                            bool lost)
{
    store->boardLost = lost;
    for (const auto& line : lines)
        line->setBoardLost(lost);
    // The owner of the air refuses every ask from here and takes back every
    // grant: the PTT's line un-keys, a CW or modem message, the tune's
    // cycle, the sweep, calibration and CAT end and say why.
    store->airGuard.setBoardLost(lost);
    // Counted out: every request still standing ends here and now (the
    // sweep's and calibration's lines; their panels follow as told).
    if (lost)
        for (const auto& line : lines)
            if (line->level() == VTransmitRequestLine::Level::Down)
                line->release();
}

void MainWidget::countBoard(bool lost)
{
    countBoard({builtinPttLine, catPttLine, modemTxLine, swrTxLine, calTxLine}, paramAdmin, lost);
}

void MainWidget::startInputWorker()
{
    // The worker tells the key to the PTT's own line: in NORMAL mode the
    // key's level, un-keying when it is let go; in TOGGLE mode each press
    // toggles the line, and the press that ends the toggle un-keys. A
    // request ends by the mode it was made in, whatever PTT MODE reads by
    // then. The window follows the line.
    std::shared_ptr<VTransmitRequestLine> line = builtinPttLine;
    VRadioInputProfile profile = VRadioInputProfile::standard();
    VParamAdmin* store = paramAdmin;
    profile.builtinPtt = [line, store, this](bool down) {
        if (!down) {
            line->letGo();
            return;
        }
        // A press that makes a request takes the owner's grant (the line
        // asks): on a source with its own signal, or with the board lost, it
        // keys and latches nothing, and the screen says why. A press that
        // ends a toggled request always ends it.
        const bool toggles =
            store->paramItem(QStringLiteral("wparam"), QStringLiteral("pttmode")).value.toInt() != 0;
        const bool standing = line->level() == VTransmitRequestLine::Level::Down;
        if (!line->press(toggles) && !standing) {
            const VAirGuard::Refusal why = line->refusal();
            if (why != VAirGuard::Refusal::None)
                QMetaObject::invokeMethod(
                    this, [this, why] { dispInfoLabel(VTransmitKeyRule::refusalText(why), 1000); },
                    Qt::QueuedConnection);
        }
    };
    // A panel's STOP, EXIT or ENTER ends its transmission here, before the
    // panel hears of the key.
    std::shared_ptr<VTransmitStopKeys> swrStop = swrStopKeys;
    std::shared_ptr<VTransmitStopKeys> calStop = calStopKeys;
    profile.keyPressed = [swrStop, calStop](int key) {
        swrStop->press(key);
        calStop->press(key);
    };
    inputDevice = new VRadioInputDev(nullptr, paramAdmin, std::make_shared<VWindowInputSink>(), std::move(profile));
    // The built-in PTT's release is seen before any window is picked.
    watch_key_events(this, [this](const QKeyEvent& e) { return watchBuiltinPTT(e); });
    trace(QStringLiteral("input: created"));
    inputDevice->moveToThread(&inputThread);
    trace(QStringLiteral("input: moved"));
    connect(this, &MainWidget::startInputDevice, inputDevice, &VRadioInputDev::start);
    connect(&inputThread, &QThread::finished, inputDevice, &QObject::deleteLater);
    // The power key: the CW line and the board's requests are let go in the
    // input thread, before its power-off command, whatever the window's
    // thread is doing; the window's own state follows in its thread.
    connect(inputDevice, &VRadioInputDev::sig_PowerOff, this, [this] { endTransmissions(); },
            Qt::DirectConnection);
    connect(inputDevice, &VRadioInputDev::sig_PowerOff, this, &MainWidget::slot_PowerOff);
    inputThread.start();
    trace(QStringLiteral("input: thread started"));
    emit startInputDevice();
    trace(QStringLiteral("input: start emitted"));
}

void MainWidget::endTransmissions()
{
    // The CW sender keys its own line, not the board's requests.
    MorseSender::stopAll();
    // Every grant's holder ends and says why.
    paramAdmin->airGuard.powerOffBegun();
    // Every request counts as ended: a key-on still on its way to the
    // window keys nothing after this.
    for (const auto& stop : {swrStopKeys, calStopKeys})
        stop->drop();
    for (const auto& line : {builtinPttLine, catPttLine, modemTxLine, swrTxLine, calTxLine})
        line->release(false);
    for (const char* key : {"iptt", "civptt", "caltx", "mtx", "swrt"})
        emit sig_postParamItemFirst(QString::fromLatin1(key), 0, QStringList());
}

void MainWidget::releaseTransmitRequests()
{
    builtinPttState = 0;
    endTransmissions();
}

void MainWidget::stopWorkers()
{
    // The board is left un-keyed whatever asked to transmit: the parameter
    // worker delivers what is queued before it ends.
    releaseTransmitRequests();
    // Report, parameter, input: each worker's loop is told to end before its
    // thread is asked to quit; the worker is deleted when its thread finishes.
    if (baseComm) {
        baseComm->stop();
        trace(QStringLiteral("report: stopped"));
    }
    reportThread.quit();
    reportThread.wait();
    trace(QStringLiteral("report: joined"));
    baseComm = nullptr;

    if (baseCommIic) {
        baseCommIic->stop();
        trace(QStringLiteral("param: stopped"));
    }
    paramThread.quit();
    paramThread.wait();
    trace(QStringLiteral("param: joined"));
    baseCommIic = nullptr;

    if (inputDevice) {
        inputDevice->stop();
        trace(QStringLiteral("input: stopped"));
    }
    {
        // The worker may run the power-off command: bounded as the quit's
        // other waits.
        const VPowerOffMark::QuitBound bound(vprogram::kQuitQueuesMs);
        inputThread.quit();
        inputThread.wait();
    }
    trace(QStringLiteral("input: joined"));
    inputDevice = nullptr;
}

void MainWidget::slot_languageChanged(const QString& lang)
{
    qDebug() << "[INFO] language changed" << lang;
    qApp->setProperty("language", lang);
    // Installed once; loading a new file into it and installing it again
    // sends every widget the language change.
    QCoreApplication::removeTranslator(&translator);
    translator.load(QStringLiteral(":/") + lang + QStringLiteral(".qm"));
    QCoreApplication::installTranslator(&translator);
}

void MainWidget::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange && ui) {
        languageChanged = true;
        // The form's texts of these widgets are placeholders ("USB", "FL1",
        // "AGC-S", empty icons): what the window drew stays until the next
        // tick redraws it in the new language (the function keys are
        // redrawn first thing in that tick).
        QObject* const drawn[] = {ui->labelVolum, ui->labelMFK, ui->pushButton_backVI, ui->pushButton_backMode,
                                  ui->pushButton_frontVI, ui->pushButton_frontMode, ui->pushButton_frontFilter,
                                  ui->pushButton_frontAGC, ui->pushButton_PRE, ui->pushButton_ATT,
                                  ui->pushButton_Battery, ui->pushButton_Charge, ui->pushButton_Lock,
                                  ui->pushButton_USB, ui->pushButton_Bluetooth, ui->pushButton_WiFi,
                                  ui->pushButton_SP, ui->labelTime, ui->labelRitXit};
        QVariant texts[sizeof drawn / sizeof drawn[0]];
        for (size_t i = 0; i < sizeof drawn / sizeof drawn[0]; ++i)
            texts[i] = drawn[i]->property("text");
        ui->retranslateUi(this);
        for (size_t i = 0; i < sizeof drawn / sizeof drawn[0]; ++i)
            drawn[i]->setProperty("text", texts[i]);
    }
}

void MainWidget::slot_chUpdateReceiver()
{
    // The display tick follows the channel state by itself.
}

void MainWidget::slot_slaveReportMessageEx(const QString& key, const QVariant& value)
{
    if (key == frontFreqKey())
        emit sig_boardFrequency(value.toInt());
}

void MainWidget::slot_PowerOff(quint32 state)
{
    // The input worker powers the radio off itself, a second from now: the
    // board is un-keyed before that.
    Q_UNUSED(state)
    releaseTransmitRequests();
}
