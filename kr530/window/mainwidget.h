#pragma once

#include "mainwidgettypes.h"
#include "mfkmenu.h"
#include "vdisplaywatch.h"
#include "vtagbuttonstyle.h"
#include "vtransmitkeyrule.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class CivDeviceAdmin;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QDialog;
class QMouseEvent;
class QPushButton;
class QTimer;
class QWheelEvent;
class VAtuCycle;
class VBarMeter;
class VAudio;
class VClockTick;
class VSilenceNotice;
struct vclock_report_t;
class VInfoPopup;
class VParamAdmin;
class VRadioChSetting;
class VVFOFrequencyWidget;

namespace kr530 {

class Ui_MainWidget;
class VDrawScope;
class VRadioDisplaySettings;
class VRadioSetting;
class VScopeGL;
class VBluetooth;
class VTwinFilterWidget;
class VWifiWatch;
class XYPlot;
struct vradio_t;

// Process-wide: set by main(), for the diagnostics of the older program.
extern bool debugMode;

// The older model's single top-level window. It creates the device record,
// which owns the parameter store, and talks to the radio through it.
//
// One class, split by concern over several files:
//   mainwidget.cpp         members, construction, shut-down, small slots
//   mainwidget_layout.cpp  the layout steps: VFO displays, meters, right-hand
//                          area, top rows and the filter display
//   mainwidget_status.cpp  status icons, tag buttons, pop-up and RIT/XIT label
//   mainwidget_tick.cpp    the display tick's radio-to-screen steps: first
//                          tick, transmit state, spectrum and meters, the
//                          no-reports notice, scope settings
//   mainwidget_display.cpp the display tick's store-to-screen steps: tag
//                          buttons, VFO/memory area, twin filter, labels,
//                          scope constants
//   mainwidget_audio.cpp   the audio capture's feeds to the scope and plot
//   mainwidget_input.cpp   key, knob and key-table events
//   mainwidget_actions.cpp what the keys start: menu keys, microphone keys,
//                          VFO/memory, frequency entry, tuner cycle
//   mainwidget_menus.cpp   the knob menus on F1..F5, their keys' release
//                          actions and the panels' tear-down
//   mainwidget_clock.cpp   the clock tick: time, power supervision and the
//                          status icons
//   mainwidget_init.cpp    the delayed initialisation and the CI-V server's
//                          system-clock requests
//   mainwidget_network.cpp the Wi-Fi indicator
//
// The members are public: the display tick, the input handling, the panels
// and the tests read and write them as the window's shared state.
class MainWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MainWidget(QWidget* parent = nullptr);
    ~MainWidget() override;

    // The store the device record owns.
    VParamAdmin* paramAdmin() const;
    // The program's window writes the settings back when it goes, once
    // every writer of the store has stopped; test windows leave it off.
    void setWriteBackOnClose(bool on) { writeBackOnClose = on; }

    // ----- Status area -------------------------------------------------------
    // The centred pop-up: each call keeps it up one more second.
    void dispInfoLabel(const QString& text);
    void dispRitXitLabel(int tx, int rit, int xit);
    void showTagButton(QPushButton* button, int on);
    void showIconSpeakPhone(int on);
    void showIconLock(int on);
    // The form's function key F(i+1) for i 0..4, else null.
    QPushButton* getFunctionKey(int i) const;
    // 0..4 for the function key that holds the focus, -1 when none does.
    int mfkIndex() const;

    // ----- Display tick, radio to screen --------------------------------------
    // The first tick only resets the scope and the meters: true when it ran.
    bool tickFirst();
    // The no-reports notice follows the frame reader's link state; a PTT
    // press refused while another source keeps the air is told.
    void tickLinkNotice();
    // Meters and scope follow a change of the transmit state: true on one.
    bool tickTransmitState();
    // A new spectrum: meters, status text, band scope and the CAT line.
    void tickSpectrum();
    // Zoom, peak hold and the passband marker of the band scope, and the
    // processor's zoom and level passband, when any of them changed or a
    // step forced it (scopeRedraw).
    void tickScopeSettings();
    // The level meter's value for a reading in dBm (-123 empty, -13 full),
    // for a transmit power in W (10 W full), and the status text.
    static int rxMeterValue(float dbm, int maximum);
    static int txMeterValue(float watts, int maximum);
    static QString rxLevelText(float dbm);

    // What the band scope's passband marker shows, and the overlap of the
    // real passbands the processor measures the level in.
    struct scope_marker_t
    {
        qint32 mode = -1;
        float low = 0.0f;
        float high = 0.0f;
        float shift = 0.0f;
        qint32 levelLow = 0;
        qint32 levelHigh = 0;
        bool operator==(const scope_marker_t& o) const
        {
            return mode == o.mode && low == o.low && high == o.high && shift == o.shift
                && levelLow == o.levelLow && levelHigh == o.levelHigh;
        }
    };
    scope_marker_t scopeMarker() const;

    // ----- Front panel and hand microphone ----------------------------------
    // The microphone's F11 and F12: the action stored for each.
    void handleFunctionKey(int key);
    void switchVM();
    void saveVFO();
    void stepBacklight();
    // The microphone's first ENTER opens the entry line over the VFO
    // display; the second tunes to what it holds and closes it.
    void openFreqEntry();
    void commitFreqEntry();
    // Starts the tuner cycle unless one runs; false when one does, or when
    // the owner of the air refuses it (the screen says why). The cycle holds
    // its grant of the air until it ends.
    bool startAtuTune();
    // The owner took the tuner cycle's grant back (the board lost, a
    // power-off): the cycle ends at once and the screen says why.
    void endTuneTakenBack(VAirGuard::Refusal why);
    // The lock or memory mode holds the tuning knob.
    bool tuningLocked() const;
    // The key table's keys that change what is on the air (VTransmitKeyRule).
    static VTransmitKeyRule frontKeyRule();
    // A key that changes what is on the air while a transmission is kept:
    // refused on the screen; says whether it was.
    bool refuseWhileKept(const QEvent& event);
    // ----- Display tick, store to screen (mainwidget_display.cpp) ------------
    // In the tick's order; each redraws only what changed.
    void tickFactoryHold();
    void tickTagButtons();
    // The VFO area (and the band stack) on a change of the shown values or
    // of tx; true when the front mode changed (the filter redraws).
    bool tickVfo(bool txChanged);
    // The CW filters follow "cwtone"; true when it changed.
    bool tickCwTone();
    // The filter display, the real passbands (register words 44 to 47) and
    // the filter key, on a change of the current filter or when forced.
    void tickTwinFilter(bool force);
    void tickVolumeLabel();
    void tickKnobLabel();
    void tickScopeConstants();
    void showVfoMemoItems(disp_item_t& items);

    // The twin filter last drawn.
    struct shown_filter_t
    {
        vnnamespace::vtwinfilter_fp_t passband1{-1.0f, -1.0f};
        vnnamespace::vtwinfilter_fp_t passband2{-1.0f, -1.0f};
        vnnamespace::vtwinfilter_fp_t range{-1.0f, -1.0f};
        qint32 index = -1;
        QString name;
        bool operator==(const shown_filter_t& o) const
        {
            return passband1 == o.passband1 && passband2 == o.passband2 && range == o.range && index == o.index
                && name == o.name;
        }
    };
    shown_filter_t shownFilter;
    qint32 shownKnobFunction = -1;
    qint32 shownRxVolume = -1;
    qint32 shownSquelch = -1;
    qint32 shownRfGain = -1;
    QString shownKnobItem;
    VDisplayWatch displayWatch;
    VTagButtonStyle vfoTagStyle;

    // ===== Form and owned objects ==========================================
    Ui_MainWidget* ui = nullptr;
    vradio_t* radio = nullptr;
    bool writeBackOnClose = false;   // see setWriteBackOnClose
    VVFOFrequencyWidget* mainVfoDisplay = nullptr;
    VVFOFrequencyWidget* backVfoDisplay = nullptr;
    VTwinFilterWidget* twinFilterDisplay = nullptr;
    QLabel* memoLabel = nullptr;
    VBarMeter* levelMeter = nullptr;    // S-meter in receive, power in transmit
    VBarMeter* swrMeter = nullptr;
    VBarMeter* centreMeter = nullptr;   // hidden for good by the first display tick
    VInfoPopup* infoPopup = nullptr;
    QLabel* infoLabel = nullptr;        // the pop-up's label
    // "THE BASEBAND SENDS NO REPORTS" on the pop-up while the reader hears
    // no frames.
    std::unique_ptr<VSilenceNotice> silenceNotice;
    unsigned refusedPttSeen = 0;
    VScopeGL* bandScope = nullptr;
    VDrawScope* audioScope = nullptr;
    XYPlot* xyPlot = nullptr;
    QLineEdit* freqEntry = nullptr;     // open while a frequency is typed
    VAtuCycle* atuCycle = nullptr;      // made with the device record
    VAirGuard::Grant tuneGrant;         // the cycle's air, from its ask to its end
    QTimer* displayTimer = nullptr;     // 50 ms display tick
    QTimer* clockTimer = nullptr;       // 1 s clock tick
    // The CI-V server's owner (a store user: it goes before the store).
    CivDeviceAdmin* civAdmin = nullptr;
    // Objects whose threads use the store (the CI-V server's owner, the
    // receive-audio capture): the destructor deletes them, newest first,
    // before the device record and its store go.
    void addStoreUser(QObject* user);
    QList<QPointer<QObject>> storeUsers;

    // ===== Rectangles and scales ===========================================
    QRect scopeRect;
    QRect audioScopeRect;
    QList<float> rxTicks;
    QList<float> txTicks;
    QStringList rxTickLabels;
    QStringList txTickLabels;

    // ===== Tag buttons and knob menus ======================================
    VTagButtonStyle tagStyle;
    QList<button_map_t> buttonMaps;
    QList<mfkgroup_t> mfkGroups;
    int mfkGroupIndex = 0;
    int mfkLastGroupIndex = 0;
    QString mfkTableName;
    QString mfkParamName;
    void mfkGroupInit();
    void redrawFunctionKeys(qint32 group);
    void restoreFunctionKeys();
    // Key `index` (0..4) of `group` selects its parameter for the knob.
    void checkFunctionKeys(qint32 group, qint32 index);
    // The focus shows the knob's item: key `index`, or the knob label (-1).
    void focusKnobItem(int index);
    // The release of key `index` (0..4) in the current group: its panel or
    // tool (functionkeytable.h).
    void releaseFunctionKey(int index);
    // The panels shown without blocking, kept to close them by their key
    // again; both radio-setting page sets share one.
    QPointer<VRadioSetting> radioSettingPanel;
    QPointer<VRadioDisplaySettings> displaySettingsPanel;
    QPointer<::VRadioChSetting> channelPanel;

    // ===== Display cache and spectrum ======================================
    disp_item_t dispItem;
    bool scopeRedraw = false;           // set by the steps that move the marker
    scope_marker_t lastMarker;
    float spectrumBuffer[512] = {};
    QVector<float> spectrumLine;
    static constexpr int kCivScopePoints = 475;
    QVector<float> civScopeLine;        // the CAT server's scope line

    // ===== Meter smoothing ===================================================
    float powerFactor = 0.6f;
    float smoothedPower = 0.0f;
    float swrFactor = 0.9f;
    float smoothedSwr = 0.0f;
    float lastSmeterDbm = -145.0f;

    // ===== Clock tick and power supervision ==================================
    // The shared tick with this model's profile; tests may replace it (a
    // fixed clock, recording hooks).
    std::unique_ptr<VClockTick> clockTick;
    bool externalPower = true;  // the power source the tick last applied
    int backlightMax = 0;       // maximum of "bllevel" (the tick caps at half of it on battery)
    // Whether a Bluetooth device is connected (the Bluetooth manager's
    // answer); none: the icon stays hidden.
    std::function<bool()> bluetoothConnected;
    // What the clock tick reads of the device record.
    static vclock_report_t clockReport();
    // NetworkManager's Wi-Fi state (created by the first tick) and the
    // strength level the icon shows (0 weakest .. 3, -1 none yet).
    VWifiWatch* wifiWatch = nullptr;
    int wifiLevel = -1;

    // ===== Delayed initialisation ============================================
    QPointer<QTimer> delayInitTimer;    // the 5 s one-shot, until it fires
    QPointer<QDialog> delayInitBox;     // the power-on box while it runs
    bool delayInitDone = false;
    bool shuttingDown = false;
    VAudio* audioCapture = nullptr;     // a store user once created
    VBluetooth* bluetoothManager = nullptr;   // the window's child

    // ===== Flags =============================================================
    bool firstTick = true;
    bool swrNextPoint = false;
    bool channelListChanged = false;
    bool factoryMode = false;   // from the manufacturing file
    int enterHoldCount = 0;
    int enterHoldLimit = 30;
    bool enterHeld = false;

signals:
    void sig_updateFilter();
    void sig_postSwrValue(float swr);

public slots:
    // Transmit requests of the CI-V server, the modem panel, the SWR sweep
    // and the calibration dialog: levels the next register sync packs.
    void slot_civTrxStatus(int32_t flag);
    // The 1 s clock tick and the status icons it refreshes.
    void slot_rtcUpdate();
    void slot_networkMonitor();
    void slot_bluetoothMonitor();
    // Shows the Wi-Fi icon with the access point's strength (0..100).
    void slot_apRssiChanged(int strength);
    // Five seconds after start-up: radio module, Bluetooth, audio capture
    // and the remote-server daemon.
    void slot_delayInitProcess();
    // The CI-V server's system-clock requests.
    void slot_civSetTimeMinSec(int32_t hour, int32_t minute);
    void slot_civSetDate(int32_t year, int32_t month, int32_t day);
    void slot_civSetUtcOffset(int32_t offset);
    // The 50 ms display tick; it ends by rebuilding the register block.
    void slot_timerUpdate();
    void slot_infoLabelHide();
    void slot_chUpdateReceiver();
    void slot_autoCwSendUpdate(const QString& text);
    void slot_swrScanNextPoint();
    // The audio capture's spectrum and samples (copied: the pointers live
    // only during the call) to the audio scope and the waveform plot.
    void slot_audioFFTReady(float* mag, int32_t len);
    void slot_audioSamReady(float* ptr, int32_t len);
    void slot_appFatalErrorReset(int32_t err);
    void slot_calibrationTrxReceiver(uint8_t trx);
    void slot_modemTrxReceiver(uint8_t trx);
    void slot_swrScanTrxReceiver(uint8_t trx);
    // Ctrl+1..Ctrl+5 choose a menu (again: its next page), Ctrl+6 opens the
    // filter panel.
    void slot_adminDirectCallKeys(QKeyEvent* event);
    // One step of the tuner cycle.
    void slot_atuTune();
    // The CAT server's tuner command: 0 off, 1 on, 2 tune.
    void slot_civSetAtu(int32_t flag);
    void slot_panelDestroy(QObject* obj);
    void slot_functionKeysRelease();
    void slot_functionKeysClick();
    // Draws F(fbidx+1) with a tag and a value line; open panels relabel
    // the keys through it.
    void slot_updateFunctionButtons(qint32 fbidx, const QString& tag, const QString& param);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    // Construction steps, in the order the constructor runs them.
    void layoutStatusIcons();
    void layoutFrontVfo();
    void layoutMeters();
    void layoutRightHandArea();
    void layoutTopRows();
    void layoutTwinFilterDisplay();
    void layoutScopes();
    void startClockTick();
    void startDelayedInit();
    void stopDelayedInit();
    int wparamInt(const char* name) const;
};

} // namespace kr530
