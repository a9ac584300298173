/*
 * Turns one report a second into the texts, styles and pop-up messages of the clock display, and
 * carries out the effects behind them. tick() first replaces report values while the start-up
 * delay runs, then lets updatePowerSource() settle the power source, because the low-battery rule
 * reads its result. The profile picks one of two ways to a power-off, and both end in powerDown().
 * Debounce, countdowns and screen saver keep their place in member fields between ticks, so their
 * times hold only if tick() is called once a second.
 */
#include "vclocktick.h"

#include "vbacklight.h"
#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vpaths.h"
#include "vpoweroffmark.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

const char* const VClockTick::kStyleRed = "QPushButton{border:0px;color:red;background:rgba(0,0,0,0);}";
const char* const VClockTick::kStyleYellow = "QPushButton{border:0px;color:yellow;background:rgba(0,0,0,0);}";
const char* const VClockTick::kStyleWhite = "QPushButton{border:0px;color:white;background:rgba(0,0,0,0);}";
const char* const VClockTick::kWfServerPidFile = "/var/run/wfserver.pid";
const char* const VClockTick::kBacklightFile = "/sys/class/backlight/backlight/brightness";

namespace {

// Power-source prefixes of the battery button, each followed by a space.
constexpr ushort kGlyphNoBattery = 0xF05E;
constexpr ushort kGlyphCharging = 0xF0E7;
constexpr ushort kGlyphExternal = 0xF1E6;

// Seconds a new power source must persist before its ceiling applies.
constexpr int kPowerSourceDebounce = 5;

// Values taken while the start-up delay runs: the board's first reports
// may not carry the supply yet.
constexpr float kStartVolt1 = 13.8f;
constexpr float kStartVolt2 = 8.0f;

// As long as the time between ticks: a message stays up while each tick renews it and goes soon
// after its cause ends.
constexpr int kPowerFailInfoMs = 1000;

// Fills the empty hooks that are called without a check. The write-back is settled before the
// power-off, whose default copies it, so a caller's own writeBack is used there too.
// releaseTransmit and runPowerOff stay empty, and powerDown() tests them.
VClockTick::Hooks withDefaults(VParamAdmin* store, VClockTick::Hooks hooks)
{
    if (!hooks.now)
        hooks.now = [] { return QDateTime::currentDateTime(); };
    if (!hooks.runCommand)
        hooks.runCommand = [](const QString& line) { vbacklight::writeLine(line); };
    if (!hooks.writeBack)
        hooks.writeBack = [store] { return store ? store->syncDatabase() : false; };
    if (!hooks.powerOff) {
        // A failed write-back is logged but does not hold up the power-off.
        hooks.powerOff = [writeBack = hooks.writeBack] {
            if (!writeBack())
                qCWarning(logSystem) << "Power off: writing the parameters back failed";
            VPowerOffMark::runCommand(QStringLiteral("poweroff"));
        };
    }
    return hooks;
}

} // namespace

vclock_profile_t vclock_profile_t::kr530()
{
    vclock_profile_t p;
    p.txPowerMaxExternal = 10.0f;
    p.txPowerMaxBattery = 5.0f;
    p.backlightCapFromMaximum = true;
    p.redBelow = 40;
    p.screenSaver = false;
    p.sourcePrefixes = false;
    p.lowBatteryPowerDown = true;
    p.startVoltsOnLastDelayTick = true;
    return p;
}

VClockTick::VClockTick(VParamAdmin* store) : VClockTick(store, Hooks()) {}

VClockTick::VClockTick(VParamAdmin* store, Hooks hooks, const vclock_profile_t& profile)
    : m_store(store), m_hooks(withDefaults(store, std::move(hooks))), m_profile(profile)
{
    startBacklight = wparam("bllevel");
    m_backlightCap = startBacklight / 2;
    if (!m_store)
        return;
    const vnnamespace::vparam_item_t level = m_store->paramItem(QStringLiteral("wparam"), QStringLiteral("bllevel"));
    // Integer halves: a maximum of 9 gives a cap of 4. A start level of 1 gives 0, which the
    // minimum below can raise again.
    if (m_profile.backlightCapFromMaximum)
        m_backlightCap = level.max.toInt() / 2;
    // Halving a low level must not darken the screen: the cap is a level
    // the item holds.
    m_backlightCap = std::max(m_backlightCap, level.min.toInt());
}

int VClockTick::wparam(const char* name) const
{
    if (!m_store)
        return 0;
    return m_store->paramItem(QStringLiteral("wparam"), QLatin1String(name)).value.toInt();
}

QString VClockTick::timeText(const QDateTime& now)
{
    return QStringLiteral("<span style= \"font-family:Ubuntu Mono;font-size:20pt;font-weight:bold;color:#ffffff;\">")
           + now.toLocalTime().toString(QStringLiteral("hh:mm:ss  "))
           + QStringLiteral("<span style= \"font-family:Ubuntu Mono;font-size:18pt;font-weight:normal;color:#efefef;\"><br>UTC ")
           + now.toUTC().toString(QStringLiteral("hh:mm"));
}

QString VClockTick::voltageText(float volt1, float volt2)
{
    return QString::asprintf("%.1fV", double(std::max(volt1, volt2)));
}

QChar VClockTick::batteryGlyph(int percent)
{
    if (percent < 20)
        return QChar(0xF244);
    if (percent < 40)
        return QChar(0xF243);
    if (percent < 60)
        return QChar(0xF242);
    if (percent < 80)
        return QChar(0xF241);
    return QChar(0xF240);
}

QString VClockTick::batteryStyle(int percent, int redBelow)
{
    // Red is tested first, so it wins where the bands overlap: with redBelow 40, 39 is red, 40 to
    // 59 yellow and 60 white.
    if (percent < redBelow)
        return QLatin1String(kStyleRed);
    if (percent < 60)
        return QLatin1String(kStyleYellow);
    return QLatin1String(kStyleWhite);
}

void VClockTick::chargeIcon(const vclock_report_t& report, int chargerEnabled, QString* text, QString* style,
                            const vclock_profile_t& profile)
{
    QString prefix;
    // Without source prefixes the colour follows the level even while charging, and noBattery and
    // extPower are not looked at. With them the first match wins: a missing battery, then
    // charging, then external power; only what is left gets the level's colour.
    if (!profile.sourcePrefixes) {
        *style = batteryStyle(report.battery, profile.redBelow);
        if (chargerEnabled != 0 && report.charging)
            prefix = QString(QChar(kGlyphCharging)) + QLatin1Char(' ');
    } else if (report.noBattery) {
        *style = QLatin1String(kStyleRed);
        prefix = QString(QChar(kGlyphNoBattery)) + QLatin1Char(' ');
    } else if (chargerEnabled != 0 && report.charging) {
        *style = QLatin1String(kStyleWhite);
        prefix = QString(QChar(kGlyphCharging)) + QLatin1Char(' ');
    } else if (report.extPower) {
        *style = QLatin1String(kStyleWhite);
        prefix = QString(QChar(kGlyphExternal)) + QLatin1Char(' ');
    } else {
        *style = batteryStyle(report.battery, profile.redBelow);
    }
    *text = prefix + batteryGlyph(report.battery);
}

QString VClockTick::powerFailText(int countdown)
{
    return QCoreApplication::translate("MainWidget", "POWER FAIL, POWER DOWN IN")
           + QStringLiteral(" %1S").arg(countdown);
}

QString VClockTick::lowBatteryText(int secondsLeft)
{
    return QStringLiteral("LOW BATTERY, POWER DOWN IN %1S").arg(secondsLeft);
}

QString VClockTick::cwDecodeText(float wpm, const QString& text)
{
    // Only the speed goes through the format; the decoded text is appended, so a percent sign in
    // it stays as it is.
    return QString::asprintf("CW DECODE (%.1f WPM)\n", double(wpm)) + text;
}

vclock_tick_result_t VClockTick::tick(const vclock_report_t& report)
{
    vclock_tick_result_t result;
    result.timeText = timeText(m_hooks.now());

    bool extPower = report.extPower;
    float volt1 = report.volt1;
    float volt2 = report.volt2;
    // From 10, the first nine ticks hide the icons and the tenth shows them; later ticks leave
    // them as they are.
    if (powerIconDelay > 0) {
        --powerIconDelay;
        if (powerIconDelay == 0) {
            // Differ from the source so the debounce below starts at once.
            extPowerShown = !report.extPower;
            result.powerIcons = vclock_tick_result_t::ShowIcons;
        } else {
            result.powerIcons = vclock_tick_result_t::HideIcons;
            // Matches the initial value of extPowerShown, so the debounce stays idle while the
            // icons are hidden.
            extPower = true;
        }
        // Where the last delay tick is included, its 8.0 V lies above kLowBatteryVolt and keeps
        // the low-battery grace full.
        if (powerIconDelay > 0 || m_profile.startVoltsOnLastDelayTick) {
            volt1 = kStartVolt1;
            volt2 = kStartVolt2;
        }
    }

    result.voltageText = voltageText(volt1, volt2);
    updatePowerSource(extPower);
    chargeIcon(report, wparam("chge"), &result.chargeText, &result.chargeStyle, m_profile);
    if (m_profile.lowBatteryPowerDown)
        handleLowBattery(report, volt2, result);
    else
        handlePowerFail(report, result);
    if (m_profile.screenSaver)
        updateScreenSaver();
    result.wfServerRunning = QFileInfo::exists(VPaths::map(QLatin1String(kWfServerPidFile)));
    return result;
}

void VClockTick::updatePowerSource(bool extPower)
{
    // A change is noted at once but applied six ticks later: after a change on tick 0, ticks 1 to
    // 5 count down and tick 6 applies. The source is not compared while counting; the one read on
    // the applying tick decides.
    switch (powerSourceState) {
    case 0:
        if (extPower != extPowerShown) {
            extPowerShown = extPower;
            powerSourceState = 1;
            powerSourceTicks = kPowerSourceDebounce;
        }
        break;
    case 1:
        if (powerSourceTicks > 0)
            --powerSourceTicks;
        if (powerSourceTicks <= 0)
            powerSourceState = 2;
        break;
    default:
        extPowerShown = extPower;
        powerSourceState = 0;
        if (!m_store)
            break;
        if (extPower) {
            m_store->setTxPowerMax(m_profile.txPowerMaxExternal);
        } else {
            // On battery a brighter stored level is lowered to the cap. External power coming back
            // sets its own transmit ceiling but leaves the stored level alone.
            m_store->setTxPowerMax(m_profile.txPowerMaxBattery);
            if (wparam("bllevel") > m_backlightCap)
                m_store->setParamItem(QStringLiteral("wparam"), QStringLiteral("bllevel"), m_backlightCap);
        }
        break;
    }
}

void VClockTick::handlePowerFail(const vclock_report_t& report, vclock_tick_result_t& result)
{
    if (!report.powerFail) {
        // A power fail that clears rearms the power-off for the next one.
        powerFailPoweredOff = false;
        return;
    }
    // Neither message nor power-off during the start-up delay. tick() has already counted the
    // current second, so the delay's last tick gets through.
    if (powerIconDelay != 0)
        return;
    result.infoText = powerFailText(report.countdown);
    result.infoMs = kPowerFailInfoMs;
    if (report.countdown != 0 || powerFailPoweredOff)
        return;
    // The supply is about to go: nothing may stay keyed through it; keep
    // the settings made since the last write-back, then power off, once for
    // this power fail (the message goes on while the board counts 0).
    powerFailPoweredOff = true;
    qCDebug(logSystem) << "Power fail power off";
    powerDown();
}

void VClockTick::powerDown()
{
    // Before the transmitter is let go: from here on nothing keys it again,
    // whatever asks, unless the power-off fails (which lifts the mark).
    VPowerOffMark::set();
    // Keying ends before the power-off is handed over, since runPowerOff may return before the
    // command has run.
    if (m_hooks.releaseTransmit)
        m_hooks.releaseTransmit();
    if (m_hooks.runPowerOff)
        m_hooks.runPowerOff(m_hooks.powerOff);
    else
        m_hooks.powerOff();
}

// With the battery at 4 % and nothing resetting the grace, low ticks 1 to 9 only use it up. Tick
// 10 brings it to 0 and already counts, showing 29S. Tick 39 shows 0S and powers down.
void VClockTick::handleLowBattery(const vclock_report_t& report, float batteryVolt, vclock_tick_result_t& result)
{
    if (report.battery >= kLowBatteryPercent)
        lowBatteryGrace = kLowBatteryGrace;
    else if (lowBatteryGrace > 0)
        --lowBatteryGrace;
    // External power, a silent board (the level is stale) or a battery
    // that still holds its voltage: no reason to power down.
    if (extPowerShown || !report.linkAlive || batteryVolt >= kLowBatteryVolt)
        lowBatteryGrace = kLowBatteryGrace;
    // Any reset of the grace also clears the countdown, so a short recovery starts both again from
    // their full time.
    if (lowBatteryGrace > 0) {
        lowBatteryCount = 0;
        return;
    }
    // Powered down once; a radio still running after that keeps saying 0S.
    lowBatteryCount = std::min(lowBatteryCount + 1, kLowBatteryCountdown + 1);
    result.infoText = lowBatteryText(std::max(kLowBatteryCountdown - lowBatteryCount, 0));
    result.infoMs = kPowerFailInfoMs;
    // The count stops one above the limit, so this equality holds on a single tick until a reset
    // of the grace clears the count.
    if (lowBatteryCount == kLowBatteryCountdown) {
        qCDebug(logSystem) << "Low battery power off";
        powerDown();
    }
}

void VClockTick::updateScreenSaver()
{
    // With the saver off each tick resumes the screen, which also makes the backlight follow a
    // changed "bllevel"; an unchanged level costs no write.
    if (wparam("scr_saver") == 0) {
        screenResume();
        return;
    }
    switch (screenState) {
    case 0: {
        // Minutes to seconds, limited before the 16-bit field: 1100 minutes are 66000 s, kept as
        // 65535 where a plain cast would give 464. A time of 0 stays in this state, so the screen
        // is not dimmed and the item is read again next tick.
        const int dim = wparam("scr_dim_time") * 60;
        dimCountdown = quint16(std::clamp(dim, 0, 0xFFFF));
        if (dimCountdown > 0)
            screenState = 1;
        break;
    }
    case 1:
        if (dimCountdown > 0)
            --dimCountdown;
        if (dimCountdown == 0) {
            screenState = 2;
            setBacklightLevel(kLowestLitLevel);
            qCDebug(logSystem) << "[DEBUG] Screen Dim";
        }
        break;
    case 2: {
        // Counted from the dimming on, not from the last resume; 0 leaves the screen dimmed.
        const int off = wparam("scr_off_time") * 60;
        offCountdown = quint16(std::clamp(off, 0, 0xFFFF));
        if (offCountdown > 0)
            screenState = 3;
        break;
    }
    case 3:
        if (offCountdown > 0)
            --offCountdown;
        if (offCountdown == 0) {
            screenState = 4;
            setBacklightLevel(0);
            qCDebug(logSystem) << "[DEBUG] Screen Off";
        }
        break;
    default:
        break;   // dark until screenResume()
    }
}

void VClockTick::screenResume()
{
    // Makes the next tick load the dim time afresh, whatever state the saver was in.
    screenState = 0;
    // A key lights a dark screen whatever the store reads.
    setBacklightLevel(std::max(wparam("bllevel"), kLowestLitLevel));
}

void VClockTick::setBacklightLevel(int level)
{
    if (level == backlightWritten)
        return;
    backlightWritten = level;
    m_hooks.runCommand(QStringLiteral("echo %1 > %2").arg(level).arg(QLatin1String(kBacklightFile)));
}
