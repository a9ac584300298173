#pragma once

#include "mainwidgettypes.h"
#include "mfkmenu.h"
#include "vairguard.h"
#include "vatucycle.h"
#include "vbasebandstate.h"
#include "vdisplaywatch.h"
#include "vfatalerror.h"
#include "vparammirror.h"
#include "vclocktick.h"
#include "vreceiverswitch.h"
#include "vtagbuttonstyle.h"
#include "vtransmitrequestline.h"
#include "vtransmitkeyrule.h"
#include "vtransmitstopkeys.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTranslator>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <atomic>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BaseComm;
class BaseCommIIC;
class CivDeviceAdmin;
class QDialog;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;
class SpectrogramWidget;
class Ui_MainWidget;
class VAudio;
class VBandScope;
class VFTxModem;
class VPressedKeys;
class VBarMeter;
class VBluetooth;
class VDrawScope;
class VMeter;
class VNetworkStatus;
class VFrame;
class VInfoPopup;
class VParamAdmin;
class VRadioDisplaySettings;
class VRadioInputDev;
class VRadioSetting;
class VRadioChSetting;
class VTwinFilterWidget;
class VVFOFrequencyWidget;
class VVfoFreqWidget;
class VWBReceiver;
class XYPlot;

// The program's single top-level window and the owner of almost everything
// that runs: the form and display widgets, the parameter store, the timers
// and the three hardware workers (baseband reports, baseband parameters,
// front-panel input), each in a thread of its own.
//
// One class, split by concern over several files:
//   mainwidget.cpp             members, construction, wiring, shut-down, language
//   mainwidget_layout.cpp      the layout steps, meters and status icons
//   mainwidget_freqdisplay.cpp frequency display, VFO labels, pop-up label
//   mainwidget_scope.cpp       filter display, scope span, scope layout, filter posts
//   mainwidget_menus.cpp       knob menus and the function-key labels
//   mainwidget_tick.cpp        display tick, baseband reports and link state
//   mainwidget_knoblabels.cpp  knob labels and display settings of the tick
//   mainwidget_clock.cpp       clock tick, status icons, wide-band receiver switch
//   mainwidget_lifecycle.cpp   delayed initialisation, CAT clock requests, fatal error
//   mainwidget_input.cpp       input dispatcher, knobs, direct frequency entry, PTT key
//   mainwidget_keys.cpp        function-key actions, menu selection, microphone F11..F13
//   mainwidget_actions.cpp     tuning, VFO/memory, save to channel, tuner cycle, transmit requests
//
// The members are public: the display tick, the input handling, the panels
// and the tests read and write them as the window's shared state.
class MainWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MainWidget(QWidget* parent = nullptr);
    ~MainWidget() override;

    // Tests follow the workers' start and stop order through this hook; it
    // is called with the window and a short step name ("report: moved", ...)
    // in the GUI thread. Empty in the program.
    using WorkerTrace = std::function<void(const MainWidget& window, const QString& step)>;
    static void setWorkerTrace(WorkerTrace trace);

    // The program's clean quit (SIGTERM, SIGINT, the fatal-error reset)
    // writes the settings back once every worker that changes them has been
    // joined, so only a crash or power loss loses changes. Off for windows
    // that tests build and throw away.
    void setWriteBackOnClose(bool on) { writeBackOnClose = on; }

    // The parameter set the board gets first: posted by the constructor
    // before the parameter worker starts, so it heads the worker's queue.
    void postInitialParameters();
    // Both VFOs' sets, each after a "vi", then "vi" 0, 1 and the stored
    // index: the head of the initial set and of the set sent on "ready".
    void postVfoSets();

    // ----- Frequency display and VFO labels ------------------------------
    // Sends the front frequency to the baseband board, or to the wide-band
    // receiver module while it is online and the frequency is above 54 MHz.
    void updateVfoFrequency(bool force);
    // Redraws the VFO and memory area from the display cache.
    void showVfoMemoItems(disp_item_t& d);
    void dispRitXitLabel(int tx, int rit, int xit);
    // Shows the centred pop-up label for `ms` milliseconds.
    void dispInfoLabel(const QString& text, int ms);
    // Removes the first `key` from the pending updates; true when found.
    bool hasUpdateEvent(int key);

    // ----- Filter display, scope span and scope layout -------------------
    // The display tick's filter and span stage: keeps the twin-filter
    // display, the filter button and the band scope's span, ticks, region
    // strips and passband marker in step with the store and posts the
    // receive passband. Reads and sets the tick's flags.
    void updateFilterAndSpan(bool& filterDirty, bool& spanDirty, bool& labelDirty);
    // Arranges the band scope, audio scope, waveform plot and 3-D
    // spectrogram by "scope_style" and "bandscope_3d"; `compact` makes the
    // band scope a strip over the whole width (panels below it).
    void updateScopeLayout(bool compact);
    // Posts the common passband of every filter family ("filter_ssb" ...).
    void updateFilterGroup();
    // The passband word the board takes: low edge in the upper 16 bits,
    // high edge in the lower 16 bits, both in Hz.
    static quint32 passbandWord(int low, int high);
    // The common passband of a twin filter, edges truncated to whole Hz.
    static void commonPassband(const vnnamespace::vtwinfilter_fp_t& a, const vnnamespace::vtwinfilter_fp_t& b,
                               int* low, int* high);
    // Undivided scope span for "fftdec" (clamped to 0..3).
    static int spanForDecimation(int fftdec);

    // ----- Knob menus and function keys ----------------------------------
    void mfkGroupInit();
    void redrawFunctionKeys(int group);
    void restoreFunctionKeys();
    // The tag and value lines of function key i (0..4) of a menu's page.
    void functionKeyTexts(const mfkgroup_t& menu, int i, QString* tag, QString* value) const;
    QPushButton* getFunctionKey(int index) const;

    // ----- Status icons ---------------------------------------------------
    void showIconSpeakPhone(int on);
    void showIconLock(int on);

    // ===== Form and owned objects ==========================================
    Ui_MainWidget* ui = nullptr;
    QTranslator translator;
    VParamAdmin* paramAdmin = nullptr;
    VBandScope* bandScope = nullptr;
    SpectrogramWidget* spectrogram = nullptr;
    VDrawScope* audioScope = nullptr;
    XYPlot* xyPlot = nullptr;
    VVFOFrequencyWidget* frontFreqDisplay = nullptr;
    VVfoFreqWidget* bigFreqDisplay = nullptr;
    QLabel* memoLabel = nullptr;
    QLabel* backFreqLabel = nullptr;
    VTwinFilterWidget* twinFilterDisplay = nullptr;
    VBarMeter* barMeter = nullptr;
    VMeter* mainMeter = nullptr;
    VMeter* swrMeter = nullptr;
    QLabel* infoLine = nullptr;
    QLabel* decodeLine = nullptr;
    QLabel* infoLabel = nullptr;
    QTextEdit* ft8TextBox = nullptr;
    VFTxModem* ft8Modem = nullptr;     // exists exactly while "ft8_decoder" is on
    VBluetooth* bluetoothManager = nullptr; // from the delayed initialisation on (a child)
    QTimer* displayTimer = nullptr;
    QTimer* clockTimer = nullptr;
    QPointer<QTimer> delayInitTimer;   // null once it fired and was deleted
    BaseComm* baseComm = nullptr;
    BaseCommIIC* baseCommIic = nullptr;
    VRadioInputDev* inputDevice = nullptr;
    QThread reportThread;
    QThread paramThread;
    QThread inputThread;
    QThread spareThread;        // constructed, never started
    VWBReceiver* wbReceiver = nullptr;
    QLineEdit* freqEntry = nullptr;
    // The tuner cycle; the three names are its timer, state and ticks left.
    VAtuCycle atuCycle { this };
    QTimer*& atuTimer = atuCycle.timer;
    int& atuState = atuCycle.state;
    int& atuTicksLeft = atuCycle.ticksLeft;
    VInfoPopup* infoPopup = nullptr;   // owns infoLabel and its timer

    // ===== Rectangles ======================================================
    QRect scopeRect;            // band-scope area
    QRect audioScopeRect;
    QRect bigFreqRect;
    QRect meterRect;
    QRect backVfoRect;

    // Tick tables of the level bar.
    QList<float> barTicksS;
    QList<float> barTicksPower;
    QStringList barLabelsS;
    QStringList barLabelsPower;

    // ===== Display cache and tick state ====================================
    disp_item_t dispItem;
    int scopeZoom = 1;          // CW zoom divisor, 1 outside CW
    int scopeSpan = 384000;     // undivided span in Hz; never 0

    // Twin-filter cache.
    vnnamespace::vtwinfilter_fp_t cachedPassband1{0.0f, 0.0f};
    vnnamespace::vtwinfilter_fp_t cachedPassband2{0.0f, 0.0f};
    vnnamespace::vtwinfilter_fp_t cachedLimits{0.0f, 0.0f};
    int cachedEditIndex = -1;
    QString cachedFilterName;

    // Knob-label caches.
    int knobFunctionCache = -1;
    int rxvolCache = -1;
    int sqlthrCache = -1;
    int sqlthrFmCache = -1;
    int rfgCache = -1;
    quint32 knobStringColor = 0;
    QString mfkLabelKey;
    int mfkLabelDelay = 0;

    bool meterReset = true;     // the first tick only zeroes the meters
    bool languageChanged = false;

    QVector<int> pendingUpdates;

    VTagButtonStyle tagStyle;
    // The PRE and ATT buttons' two styles.
    QString vfoTagStyleOn;
    QString vfoTagStyleOff;
    QList<button_map_t> buttonMaps;

    // Knob menus.
    QList<mfkgroup_t> mfkGroups;
    int mfkMenuIndex = 0;
    int mfkLastMenuIndex = 0;
    QString mfkParamGroup;
    QString mfkParamName;

    int builtinPttState = 0;
    // The built-in PTT key is held, as the input worker last reported it.
    bool builtinPttDown = false;
    // Each transmit request's level as its requester sees it, and its un-key
    // into the link that never waits for this thread: the built-in PTT (the
    // input worker), CAT (the CAT server's thread) and the modem panel's
    // message (the modem's transmit thread; it keys through the engine's
    // own guard, so only the un-key is used).
    std::shared_ptr<VTransmitRequestLine> builtinPttLine =
        std::make_shared<VTransmitRequestLine>(QStringLiteral("built-in PTT"));
    // The built-in PTT's grant when the window keys on its own events (no
    // input worker reported a level).
    VAirGuard::Grant windowPttGrant;
    std::shared_ptr<VTransmitRequestLine> catPttLine =
        std::make_shared<VTransmitRequestLine>(QStringLiteral("CAT transmit request"));
    std::shared_ptr<VTransmitRequestLine> modemTxLine =
        std::make_shared<VTransmitRequestLine>(QStringLiteral("modem message"));
    // A message's grant when the window keys one its panel asked no grant
    // for, held until the message's end.
    VAirGuard::Grant windowModemGrant;
    // The transmissions a panel keeps, the SWR sweep's and the calibration's:
    // their lines, and the keys that stop them, which end them from the
    // input worker's thread.
    std::shared_ptr<VTransmitRequestLine> swrTxLine =
        std::make_shared<VTransmitRequestLine>(QStringLiteral("SWR sweep"));
    std::shared_ptr<VTransmitRequestLine> calTxLine =
        std::make_shared<VTransmitRequestLine>(QStringLiteral("calibration transmission"));
    std::shared_ptr<VTransmitStopKeys> swrStopKeys = std::make_shared<VTransmitStopKeys>();
    std::shared_ptr<VTransmitStopKeys> calStopKeys = std::make_shared<VTransmitStopKeys>();
    // The modem or voice panel keys its message (its last report).
    std::shared_ptr<std::atomic<bool>> modemKeyed = std::make_shared<std::atomic<bool>>(false);
    // The program's changes of what keys the board and the board's last
    // reported transmission: the board keeps the air by a report made since.
    std::shared_ptr<VTransmitEpoch> transmitEpoch = std::make_shared<VTransmitEpoch>();
    bool enterHeld = false;
    int enterHoldTicks = 0;
    int enterHoldLimit = 30;
    bool factoryEnabled = false;

    // ----- Clock tick and lifecycle ----------------------------------------
    // The clock tick's state (power source, screen saver, backlight) and its
    // outside effects; made once the store exists.
    std::unique_ptr<VClockTick> clockTick;
    // The wide-band receiver's working-set switch.
    std::unique_ptr<VReceiverSwitch> receiverSwitch;
    // Wi-Fi polling and the Bluetooth probe (a child of the window).
    VNetworkStatus* networkStatus = nullptr;
    int btStatusDelay = 0;
    bool delayInitDone = false;
    bool shuttingDown = false;           // set first thing in the destructor
    VPressedKeys* keyGuard = nullptr;     // the window's key guard (its child)
    bool writeBackOnClose = false;       // see setWriteBackOnClose
    QPointer<QDialog> delayInitBox;      // the power-on box while it runs
    // Setting menus of menu 0 while one runs; they delete themselves when
    // left, so the pointers clear on their own.
    QPointer<VRadioSetting> radioSetting;
    QPointer<VRadioDisplaySettings> displaySetting;
    // The memory-channel list while it is open (it does not block).
    QPointer<VRadioChSetting> chSetting;
    static constexpr int kFatalErrorExitStatus = vfatalerror::kFatalErrorExitStatus;

    // The clock tick's view of the last report.
    vclock_report_t clockReport() const;
    void setBacklightLevel(int level);
    // Creates or removes the FT8 decoder as "ft8_decoder" says.
    void updateFt8Decoder();
    // Gives a tag button the on or off style.
    void showTagButton(QPushButton* button, int on);

public slots:
    void slot_rtcUpdate();
    void slot_screenResume();
    void slot_networkMonitor();
    void slot_bluetoothMonitor();
    void slot_apRssiChanged(int level);
    void slot_widebandReceiverStateChanged(qint32 state);
    void slot_delayInitProcess();
    void slot_appFatalErrorReset(int32_t code);
    // The CAT server's clock requests (queued from its thread).
    void slot_civSetDate(int32_t year, int32_t month, int32_t day);
    void slot_civSetTimeMinSec(int32_t hour, int32_t minute);
    // `offset`: signed hhmm (+0800 is 800).
    void slot_civSetUtcOffset(int32_t offset);
    // Kept for the panels that report to them; they change nothing here.
    void slot_swrScanNextPoint();
    void slot_autoCwSendUpdate(const QString& text);

public:

    // ----- Display tick ---------------------------------------------------
    // Mirrors the operating parameters to the board (all of them after
    // start-up and after each "ready").
    VParamMirror paramMirror;
    // Ahead of every key-on, in the window's thread: what the store holds
    // (or the keeper's `own` value) and the board was not last sent, by
    // whomever, goes into the link's queue first, so the board never moves
    // under its own transmission. Called outside a request line's lock (the
    // store asks the lines under its own). Returns the number of posts.
    int postOnAirChanges(const VParamMirror::OwnValues& own = VParamMirror::OwnValues());
    // The SWR sweep's point, where it keeps the front frequency (0: none).
    int sweepPoint = 0;
    // A press refused because the board is lost: said on the screen.
    static QString boardLostText();
    // A granted source's key-on its line refused (the board lost, a
    // power-off): its grant is taken back and its holder told why.
    void takeBackFailedKeyOn(VAirGuard::Source source, const VTransmitRequestLine& line);
    // The link's write of the key-on `key` failed (its thread): the board
    // was never keyed, so the source's grant is taken back and its holder
    // un-keys and says why.
    static void takeBackFailedKeyOn(VParamAdmin* store, const QString& key);
    // How many key-ons have reached the board, for a panel that shows its
    // transmission only once its own has; null without a link (no board).
    std::function<quint64()> keyOnCount() const;
    // The PTT's grant was taken back (the board lost, a power-off): the
    // line un-keyed already; the window's state follows and says why.
    void pttTakenBack(VAirGuard::Refusal why);
    // Tells the window that, from the thread that took the grant back.
    static void postPttTakenBack(const QPointer<MainWidget>& window, VAirGuard::Refusal why);
    // The link counted its board out (true) or has it again (false), on
    // the link's thread: the lines and the owner of the air refuse every
    // key-on while it is out, and every standing request and grant ends.
    static void countBoard(const std::vector<std::shared_ptr<VTransmitRequestLine>>& lines, VParamAdmin* store,
                           bool lost);
    // The same for the window's own lines.
    void countBoard(bool lost);
    // Change detection of the VFO, tag-button, function-key and scope values.
    VDisplayWatch displayWatch;
    // The report mailbox and its decoded copy, the warning line, the meter
    // values and the lost/ready state; made once the store exists.
    std::unique_ptr<VBasebandState> baseband;
    // The latest 475-value spectrum for the CAT server's scope stream.
    const QVector<float>& catScopeLine() const;
    // The VFO set for the board: both VFOs after their "vi", then the
    // filter passbands.
    void updateBasebandParams();
    // Writes the band plan's eleven amateur bands and the full-band flag
    // into the link's calibration block (in memory; the write follows).
    void updateBandEdge();
    // The knob labels of the tick.
    void updateVolumeLabel(bool languageRefresh, bool modeChanged);
    void updateKnobMenuLabel(bool labelDirty);
    void drawKnobMenuLabel();
    // The short caption of a knob parameter whose translated tag is HTML.
    static QString knobLabelCaption(const QString& translatedTag);
    // Applies the scope, waterfall and other settings rows that changed.
    void applyDisplaySettings(quint32 changes, bool& ritXitDirty);

public slots:
    void slot_timerUpdate();
    void slot_slaveReportMessage(const basecomm_pack& report, quint64 madeIn = VTransmitEpoch::MadeNow);
    void slot_basebandStateChanged(qint32 state);
    void slot_calibrateParameterChanged(const QString& key, const QVariant& value);
    void slot_saveCalibrateParameters();
    void slot_receiveCommand(quint32 cmd);
    void slot_uartSuspend(bool suspend);

public:

signals:
    void startBaseComm();
    void startBaseCommIic();
    void startInputDevice();
    void sig_postParamItem(const QString& key, const QVariant& value);
    // Goes to the board ahead of everything queued, and the queued items of
    // `dropKeys` (and of `key`) are dropped: a transmitter released at once.
    void sig_postParamItemFirst(const QString& key, const QVariant& value, const QStringList& dropKeys);
    void sig_postSwrValue(float swr);
    // The parameter link wrote the front VFO's frequency to the board.
    void sig_boardFrequency(int hz);
    void sig_updateFilter();
    void sig_redrawSettingMenu();

public slots:
    void slot_languageChanged(const QString& lang);
    void slot_infoLabelHide();
    void slot_audioFFTReady(float* data, int32_t count);
    void slot_audioSamReady(float* data, int32_t count);
    void slot_updateFunctionButtons(int index, const QString& tag, const QString& value);
    void slot_chUpdateReceiver();
    void slot_slaveReportMessageEx(const QString& key, const QVariant& value);
    void slot_PowerOff(quint32 state);

public:
    // ----- Input and operating --------------------------------------------
    // The one road of every key, knob, touch and front-panel click into the
    // store: the overrides below hand their events here.
    void eventAdmin(QEvent* e);
    // The key table's keys that change what is on the air (VTransmitKeyRule).
    static VTransmitKeyRule frontKeyRule();
    // Who keeps a transmission: the requests that stand, a CW message keying
    // its line, the tuner's cycle. The test runs in any thread (the store
    // asks it for every writer of the air).
    std::function<VAirGuard::Sources()> keptTest() const;
    // A key that changes what is on the air while a transmission is kept:
    // refused on the screen; says whether it was.
    bool refuseWhileKept(const QEvent& e);
    void adminBuiltinPTT(QKeyEvent* e);
    // Sees every built-in PTT event of the input worker before a window does:
    // ends the transmission on the release (and on the un-keying press in
    // TOGGLE mode) whatever window is on top; true when it took the event.
    bool watchBuiltinPTT(const QKeyEvent& e);
    // A press or release of the built-in PTT by the PTT mode; posts "iptt".
    void applyBuiltinPTT(bool press);
    // 0..4 for the first of F1..F5 holding the focus, -1 when none does.
    int mfkIndex() const;
    // Main-knob step in Hz for a front mode and the step index of its family.
    static int mainKnobStep(int mode, int index);
    // The microphone's direct entry: whole numbers above 1004 are Hz,
    // anything else MHz, rounded to the nearest Hz.
    void openFreqEntry();
    void commitFreqEntry();
    // One step of the backlight key (wraps within the ceiling of the supply).
    void stepBacklight();

    // Function keys: a key's click binds the knob, its release runs the tool.
    void checkFunctionKeys(int menu, int key);
    // Direct-call key Ctrl+1..5: menu `menu`, or its next page when repeated.
    void selectFunctionMenu(int menu);
    // The hand microphone's programmable keys F11..F13.
    void handleFunctionKey(int key);
    // Menu 0's setting menus: SETTING1 (set 0), SETTING2 (set 1), DISPLAY.
    void openRadioSetting(int set);
    void openDisplaySetting();
    // Menu 0's SYSTEM key: the system menu, run modally.
    void openSystemMenu();
    // Menu 0's MEMORY key: opens the channel list, or closes the open one.
    void openChannelList();
    // Ctrl+6: the twin-filter panel, run modally, unless one runs already.
    void openFilterPanel();
    // Runs a setting menu modally and deletes it unless it went already.
    void runSettingMenu(VFrame* menu);
    // Service panels, run modally; refused at opening (told on the screen)
    // while another source keeps the air.
    void openFactoryMode();
    void openSwrScanner();
    bool panelRefusedAtOpening(VAirGuard::Source source, const char* what);
    // Menu 1 F1: the modem panel, modal, under the band scope.
    void openModemPanel();
    // Menu 3, first page: the editor of text macro `index` (0..4).
    void openTextEditor(int index);
    // Menu 1 F3: the voice-message player, under the band scope.
    void openVoiceCall();
    // Menu 3, second page: the recorder of voice message `index` (0..4).
    void openVoiceRecorder(int index);

    // Radio actions.
    void changeFrontVfoFrequency(int direction, int step);
    void switchVM();
    void saveVFO();
    // Starts the antenna-tuning cycle unless one runs; false when one did.
    bool startAtuTune();
    static quint32 atuParamWord(const vnnamespace::vatu_network_t& n);

    // ----- CI-V CAT server ------------------------------------------------
    // Owns the CAT server and its thread: created and started by the
    // constructor, deleted (loop stopped, thread joined) by the destructor
    // before the store it writes goes away.
    CivDeviceAdmin* civAdmin = nullptr;
    // The always-on receive-audio capture, created by the delayed
    // initialisation without a parent and deleted by the destructor.
    VAudio* audioCapture = nullptr;

public slots:
    void slot_adminDirectCallKeys(QKeyEvent* e);
    void slot_functionKeysClick();
    void slot_functionKeysRelease();
    void slot_panelDestroy(QObject* panel);
    void slot_modemTrxReceiver(uint8_t trx);
    void slot_swrScanTrxReceiver(uint8_t trx);
    void slot_swrScanTune(int hz);
public:
    // The parameter key of the front VFO's frequency ("vfoa:freq" or "vfob:freq").
    QString frontFreqKey() const;
public slots:
    void slot_calibrationTrxReceiver(uint8_t trx);
    // The keys that stop a panel's transmission while it keeps one, ending
    // its line from the input worker's thread (empty keys: none).
    void keepStopKeys(const std::shared_ptr<VTransmitStopKeys>& stop,
                      const std::shared_ptr<VTransmitRequestLine>& line, const QVector<int>& keys);
    void slot_civTrxStatus(int32_t flag);
    void slot_civSetAtu(int32_t v);
    void slot_atuTune();
    void slot_modemDecodeMessage(const QStringList& lines);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void customEvent(QEvent* e) override;

protected:
    void changeEvent(QEvent* e) override;

private:
    // Construction steps, in the order the constructor runs them.
    static void registerMetaTypes();
    // A "wparam" item as an int (0 when the store lacks it).
    int wparamInt(const char* name) const;
    void startReportWorker();
    void startParamWorker();
    // Gives each transmit request's line its un-key into the link, cut when
    // the link's thread finishes.
    void connectTransmitLines();
    void startInputWorker();
    // Every transmit request off, ahead of anything queued for the board,
    // and the CW keying stopped (the window's PTT state with them).
    void releaseTransmitRequests();
    // The same without the window's state: safe from any thread.
    void endTransmissions();
    void stopWorkers();

    // Layout steps.
    void layoutFormAdjustments();
    void layoutBandScope();
    void layoutAudioScopes();
    void layoutStatusIcons();
    void layoutLeftColumn();
    void layoutFrontFrequencyDisplay();
    void layoutBigFrequencyAndBar();
    void layoutMainMeter();
    void layoutSwrMeter();
    void layoutBackVfoFrame();
    void layoutInfoLabel();
    void layoutKnobLabels();
    void layoutTopRows();
    void layoutCornerLabels();
    void layoutTwinFilterDisplay();
    void layoutFt8TextBox();

    // The span stage of updateFilterAndSpan.
    void updateScopeSpan();

    void trace(const QString& step) const;
};
