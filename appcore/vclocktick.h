#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class VParamAdmin;

// The report values the clock tick reads (the window's copy of the last
// baseband report).
struct vclock_report_t
{
    bool extPower = false;
    bool charging = false;
    bool noBattery = false;
    bool powerFail = false;
    int battery = 100;      // percent
    float volt1 = 13.8f;    // V
    float volt2 = 8.0f;     // V
    int countdown = 0;      // s left before the board cuts the supply
    bool linkAlive = true;  // the board's reports arrive
};

// What differs between the models' clock ticks.
struct vclock_profile_t
{
    float txPowerMaxExternal = 8.0f;   // W
    float txPowerMaxBattery = 5.0f;    // W
    // On battery "bllevel" is capped at half of its item's maximum; else at
    // half of the level the window started with; never below the item's
    // minimum.
    bool backlightCapFromMaximum = false;
    // Battery levels below this are red (the next band up to 60 % yellow).
    int redBelow = 20;
    bool screenSaver = true;
    // The battery button's power-source prefixes besides charging (no
    // battery, external power).
    bool sourcePrefixes = true;
    // Powered down by the battery's own level (a grace, then a countdown
    // shown each second), not by the board's power-fail countdown.
    bool lowBatteryPowerDown = false;
    // The start-up seconds' voltages (13.8 V, 8.0 V) also on the last of
    // them, when the icons appear; else that tick reads the board's.
    bool startVoltsOnLastDelayTick = false;

    static vclock_profile_t standard() { return vclock_profile_t(); }
    static vclock_profile_t kr530();
};

// What one tick asks the window to show. The window applies it to its
// widgets; everything else (store, backlight, power-off) the tick does itself.
struct vclock_tick_result_t
{
    enum IconChange { KeepIcons, ShowIcons, HideIcons };

    QString timeText;       // rich text of the time label
    QString voltageText;    // text of the voltage button ("13.8V")
    IconChange powerIcons = KeepIcons;   // voltage and battery buttons
    QString chargeText;     // battery button: power-source prefix and glyph
    QString chargeStyle;    // battery button's style sheet
    QString infoText;       // pop-up message, empty: none
    int infoMs = 0;         // how long the pop-up stays
    bool wfServerRunning = false;   // the remote-server button's visibility
};

// The self-contained part of the main window's one-second clock tick: time
// label, supply voltage, power-source debounce with the transmit-power
// ceiling and backlight cap, battery icon, power-fail (or low-battery)
// countdown with power-off, and the screen saver with the backlight it
// drives; the model's differences come in a profile. No widget:
// tick() returns what to show, and the outside effects go through hooks
// that tests replace.
class VClockTick
{
public:
    struct Hooks
    {
        // The wall clock (default: the current date and time).
        std::function<QDateTime()> now;
        // Runs the backlight's command line (default: queued on the
        // backlight's queue, vbacklight::writeLine: the window's thread does
        // not wait for the write, and a newer level replaces a queued one).
        std::function<void(const QString& line)> runCommand;
        // Writes every parameter back to the database (default: the store's
        // syncDatabase()).
        std::function<bool()> writeBack;
        // Powers the radio down, at the power fail's or the low battery's
        // end, after the power-off mark and releaseTransmit (default:
        // writeBack, then "poweroff" through VPowerOffMark::runCommand,
        // whose failure lifts the mark and is told).
        std::function<void()> powerOff;
        // Ends every transmission the program makes (the board's requests,
        // the CW keying line) before either power-off (default: nothing).
        std::function<void()> releaseTransmit;
        // Where powerOff runs (default: at once, in the tick's thread). The
        // programs hand it to their input worker, as the power key's, so the
        // window's thread goes on through the command and its waits.
        std::function<void(std::function<void()> powerOff)> runPowerOff;
    };

    // `store` must outlive this object. The backlight start level is the
    // store's "bllevel" as read here.
    explicit VClockTick(VParamAdmin* store);
    VClockTick(VParamAdmin* store, Hooks hooks, const vclock_profile_t& profile = vclock_profile_t::standard());

    const vclock_profile_t& profile() const { return m_profile; }

    // One second passed: runs the tick with the latest report.
    vclock_tick_result_t tick(const vclock_report_t& report);

    // Back to a fully lit screen: restarts the screen saver and sets the
    // backlight to the stored "bllevel" (at least kLowestLitLevel).
    void screenResume();
    // Writes the backlight level, unless it is the level last written.
    void setBacklightLevel(int level);

    // The pieces of the tick, also used on their own.
    static QString timeText(const QDateTime& now);
    static QString voltageText(float volt1, float volt2);
    static QChar batteryGlyph(int percent);
    static QString batteryStyle(int percent, int redBelow = 20);   // style on battery power
    // Battery button text and style for the report and the "chge" item.
    static void chargeIcon(const vclock_report_t& report, int chargerEnabled, QString* text, QString* style,
                           const vclock_profile_t& profile = vclock_profile_t::standard());
    static QString powerFailText(int countdown);
    static QString lowBatteryText(int secondsLeft);
    // The CW decoder line: speed and the decoded text.
    static QString cwDecodeText(float wpm, const QString& text);

    static const char* const kStyleRed;
    static const char* const kStyleYellow;
    static const char* const kStyleWhite;
    static const char* const kWfServerPidFile;
    static const char* const kBacklightFile;
    // The low-battery rule: below this level, on battery, with the link
    // alive and the battery under kLowBatteryVolt, the grace runs out first
    // and then the countdown.
    static constexpr int kLowBatteryPercent = 5;
    static constexpr float kLowBatteryVolt = 7.3f;
    static constexpr int kLowBatteryGrace = 10;        // s
    static constexpr int kLowBatteryCountdown = 30;    // s
    // The dimmed screen's level; 0 is dark.
    static constexpr int kLowestLitLevel = 1;

    // Clock-tick state; public so the window and the tests can read it.
    bool extPowerShown = true;    // power source last applied
    int powerIconDelay = 10;      // start-up seconds with the power icons hidden
    int powerSourceState = 0;     // debounce: 0 idle, 1 counting, 2 apply
    int powerSourceTicks = 0;
    int startBacklight = 0;       // "bllevel" when the window was built
    quint8 screenState = 0;       // 0 start, 1 dim count, 2 dimmed, 3 off count, 4 dark
    quint16 dimCountdown = 0;     // s
    quint16 offCountdown = 0;     // s
    int backlightWritten = 2147483647;   // no level yet: the first write always runs
    bool powerFailPoweredOff = false;    // this power fail's power-off has run
    int lowBatteryGrace = kLowBatteryGrace;
    int lowBatteryCount = 0;             // seconds of the countdown run

private:
    int wparam(const char* name) const;
    void updatePowerSource(bool extPower);
    void updateScreenSaver();
    void handlePowerFail(const vclock_report_t& report, vclock_tick_result_t& result);
    void handleLowBattery(const vclock_report_t& report, float batteryVolt, vclock_tick_result_t& result);
    // Either power-off: marked first (nothing keys from here on), every
    // transmission ended, then the powerOff hook.
    void powerDown();

    VParamAdmin* m_store;
    Hooks m_hooks;
    vclock_profile_t m_profile;
    int m_backlightCap = 0;
};
