// What the function keys F1..F5 do: a click binds the multi-function knob
// to the key's parameter (and steps small wrapping ones), a release runs the
// key's tool; Ctrl+1..5 choose the menu and turn its pages; the hand
// microphone's F11..F13 run the action stored for them.
#include "mainwidget.h"

#include "dialogmodem.h"
#include "mainwidgetform.h"
#include "vbandscope.h"
#include "vdrawscope.h"
#include "vmoduleswitch.h"
#include "vparamadmin.h"
#include "vradiodisplaysettings.h"
#include "vradiosetting.h"
#include "basecomm.h"
#include "systemmenuopeners.h"
#include "vradiosystemsetting.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kWparam = QStringLiteral("wparam");
// Counts the function keys of one menu: it bounds the loops over getFunctionKey() and the key
// argument of checkFunctionKeys(). The number of menus is taken from mfkGroups.size() instead.
const int kMenuCount = 5;
// Positions in mfkGroups, compared with mfkMenuIndex when a key is released. Menus 2 and 4 need no
// constant here because the release does nothing for them.
const int kToolMenu = 0;
const int kAppMenu = 1;
const int kMessageMenu = 3;

// Counted from 0 like the other key numbers, so 3 is the fourth key.
const int kFt8Key = 3;

} // namespace

// Runs a setting menu in its own event loop and returns once that loop ends, then hands the menu
// to deleteLater().
void MainWidget::runSettingMenu(VFrame* menu)
{
    // Slots still run during exec(), and a second key press there may delete the menu. The guard
    // turns null in that case, so the stale pointer is not used afterwards.
    QPointer<VFrame> guard(menu);
    // Connected before exec(), so a menu deleted while it still runs also restores the function
    // keys.
    connect(menu, &QObject::destroyed, this, &MainWidget::slot_panelDestroy);
    menu->exec();
    if (guard)
        guard->deleteLater();
}

// Set 0 builds the two pages of SETTING1; another number builds the one page of SETTING2. The call
// blocks until the menu closes.
void MainWidget::openRadioSetting(int set)
{
    // The count covers both sets, as they share one class. With SETTING1 open, the key of SETTING2
    // closes it and opens nothing; a further press is needed for the other set.
    if (VRadioSetting::instanceCount != 0) {
        // The same key while a menu runs closes it.
        if (radioSetting)
            radioSetting->deleteLater();
        return;
    }
    radiosetting_params_t params;
    params.index = set;
    params.admin = paramAdmin;
    params.rect = geometry();
    auto* menu = new VRadioSetting(this, &params);
    // Must be stored before the menu runs: the press that closes it arrives in a nested call of
    // this method, which knows the menu through this member alone.
    radioSetting = menu;
    if (set == 0) {
        menu->appendParamList({tr("SETTING1(1/2) GENERAL"),
                               {"vfo:pre", "vfo:att", "vfo:agc", "txpwr", "micsel", "imicg", "hmicg", "ling",
                                "loutg", "monilevel", "cmpe", "mfkstep_ssb", "mfkstep_cw", "mfkstep_am",
                                "mfkstep_wfm"},
                               QStringLiteral("RS1_GENERAL"),
                               0});
        menu->appendParamList({tr("SETTING1(2/2) AUDIO EQULIZER"),
                               {"rxeq_p1", "rxeq_p2", "rxeq_p3", "rxeq_p4", "rxeq_p5", "rxeqwfm_p1", "rxeqwfm_p2",
                                "rxeqwfm_p3", "rxeqwfm_p4", "rxeqwfm_p5", "miceq_p1", "miceq_p2", "miceq_p3",
                                "miceq_p4", "miceq_p5", "rxeq_en", "rxeqwfm_en", "miceq_en"},
                               QStringLiteral("RS1_EQ"),
                               0});
        menu->setObjectName(QStringLiteral("RADIOSETTING1"));
    } else {
        menu->appendParamList({tr("SETTING2(1/1) MISCS"),
                               {"rit", "xit", "handle_f1", "handle_f2", "handle_f3", "sple", "pttmode", "bsmode",
                                "spmode", "chge", "inter_wifi_bt"},
                               QStringLiteral("RS2_MISCS"),
                               0});
        menu->setObjectName(QStringLiteral("RADIOSETTING2"));
    }
    // Both sets redraw when the shown VFO values change; the connection only redraws.
    connect(this, &MainWidget::sig_redrawSettingMenu, menu, &VFrame::slot_redrawButtons);
    runSettingMenu(menu);
}

// Follows the same open-or-close pattern as openRadioSetting(), but with its own instance count
// and pointer, so the two do not close each other.
void MainWidget::openDisplaySetting()
{
    if (VRadioDisplaySettings::instanceCount != 0) {
        if (displaySetting)
            displaySetting->deleteLater();
        return;
    }
    const QRect r = geometry();
    auto* menu = new VRadioDisplaySettings(this, paramAdmin, r.x(), r.y(), r.width(), r.height());
    displaySetting = menu;
    menu->appendParamList({tr("DISPLAY(1/3)"),
                           {"fftave", "fftref", "fftdec", "fftpke", "fft_zoom_cw", "affftave", "affftref", "wfmove",
                            "wfref", "wf_map", "scope_style", "scope_ygrid_style", "scope_ratio", "bsline_width",
                            "bs_cntlnen", "param_color", "bllevel", "scr_saver", "scr_dim_time", "scr_off_time"},
                           QStringLiteral("DISP_1"),
                           0});
    menu->appendParamList({tr("DISPLAY(2/3)"),
                           {"LINE COLOR", "bsline_color_r", "bsline_color_g", "bsline_color_b", "bsline_color_a",
                            "FILL COLOR", "bsfill_color_r", "bsfill_color_g", "bsfill_color_b", "bsfill_color_a",
                            "BWMK COLOR", "bwmarker_color_r", "bwmarker_color_g", "bwmarker_color_b",
                            "bwmarker_color_a"},
                           QStringLiteral("DISP_2"),
                           0});
    menu->appendParamList({tr("DISPLAY(3/3)"), {"show_rx_dbm", "wf_speed", "bandscope_3d"}, QStringLiteral("DISP_3"), 0});
    menu->setObjectName(QStringLiteral("DISPLAY"));
    runSettingMenu(menu);
}

void MainWidget::openSystemMenu()
{
    // Placed at 0, 0 with this widget's own size, whereas the setting menus get geometry(), whose
    // origin is this widget's position in its parent.
    auto* menu = new VRadioSystemSetting(this, paramAdmin, 0, 0, width(), height());
    connect(menu, &QObject::destroyed, this, &MainWidget::slot_panelDestroy);
    connect(menu, &VRadioSystemSetting::sig_languageChanged, this, &MainWidget::slot_languageChanged);
    // The firmware upgrade reaches the report link through the menu, and
    // asks for its descriptor only when a run starts.
    menu->setPortSource([this] { return baseComm ? baseComm->portDescriptor() : -1; });
    connect(menu, &VRadioSystemSetting::sig_uartSuspend, this, &MainWidget::slot_uartSuspend);
    connect(menu, &VRadioSystemSetting::sig_sendCommand, this, &MainWidget::slot_receiveCommand);

    menu->setOpeners(systemMenuOpeners());

    menu->createFunctionButtons({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
                                 tr("EXIT")});
    // The three blank entries keep the places between LANGUAGE, the seventh entry, and FACTORY
    // RESET, the eleventh. Removing one would shift the last entry's position.
    menu->createMenu({tr("TIME\nSETTING"), tr("SYSTEM\nINFO"), tr("FIRMWARE\nUPGRADE"), tr("WLAN"), tr("BLUETOOTH"),
                      tr("WFSERVER"), tr("LANGUAGE"), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
                      tr("FACTORY\nRESET")});
    // Pairs with the fifth function button above, the one that carries the EXIT caption; move both
    // together.
    menu->setExitKey(Qt::Key_F5);
    // Same reason as in runSettingMenu(): the menu may be gone by the time exec() returns.
    QPointer<VRadioSystemSetting> guard(menu);
    menu->exec();
    if (guard)
        guard->deleteLater();
}

// Borrows the scope layout and the stored "qsktime" while the panel runs and puts both back
// afterwards. An early return added between the two halves would leave the modem's delay in the
// user's settings.
void MainWidget::openModemPanel()
{
    // Has to come before bandScope's position and height are read below, since the panel is placed
    // from them.
    updateScopeLayout(true);
    // While the panel keys CW, the break-in delay is five dot lengths, as
    // far as the item reaches (the slowest speed's are longer).
    const vnnamespace::vparam_item_t qskItem = paramAdmin->paramItem(kWparam, QStringLiteral("qsktime"));
    // Kept as the untouched QVariant, so the value written back at the end is exactly the one
    // found here.
    const QVariant savedQsk = qskItem.value;
    const int ks = paramAdmin->paramItem(kWparam, QStringLiteral("ks")).value.toInt();
    // A dot lasts 60000 / (ks * 50) milliseconds. With ks = 20 that is 60, so five dots give 300;
    // with ks = 5 it is 240, giving 1200, which is then held to the item's min and max. A ks of 0
    // or less keeps the stored delay and avoids the division by zero.
    const int qsk = ks > 0 ? qBound(qskItem.min.toInt(), int((60000.0f / float(ks * 50)) * 5.0f), qskItem.max.toInt())
                           : savedQsk.toInt();
    paramAdmin->setParamItem(kWparam, QStringLiteral("qsktime"), qsk);
    qDebug() << "[INFO] Set new CW QSKTIME for modem," << qsk;
    // Raises the flag that updateKnobMenuLabel() takes, so a knob label showing this parameter is
    // redrawn with the new value.
    paramAdmin->paramChanged = true;

    // One row is left free under the scope: a scope at y = 0 with height 200 puts the panel at
    // 201, and the panel takes the rest of the window's height.
    const int y = bandScope->y() + bandScope->height() + 1;
    auto* panel = new DialogModem(this, paramAdmin, bandScope->x(), y, 800, height() - y);
    connect(panel, &DialogModem::sig_setTrxStatus, this, &MainWidget::slot_modemTrxReceiver);
    // A message's end un-keys from the modem's transmit thread, through the
    // request's own line (cut once the link is gone).
    std::shared_ptr<VTransmitRequestLine> line = modemTxLine;
    // The hook captures the shared pointer by value, so the line object stays alive as long as the
    // hook does and the transmit thread never reaches through this widget.
    panel->setTransmitEndHook([line] { line->release(); });
    panel->setKeyOnCount(keyOnCount());
    connect(panel, &QObject::destroyed, this, &MainWidget::slot_panelDestroy);
    panel->setScope(audioScope);
    panel->exec();
    // Deletion waits for the event loop, so slot_panelDestroy() runs after the delay and the
    // layout below have been restored.
    panel->deleteLater();

    // Overwrites whatever "qsktime" holds by now, including a change made while the panel was
    // open.
    paramAdmin->setParamItem(kWparam, QStringLiteral("qsktime"), savedQsk);
    paramAdmin->paramChanged = true;
    updateScopeLayout(false);
}

// Finds the key by comparing sender() with the five buttons. Called directly, without a sender, it
// does nothing.
void MainWidget::slot_functionKeysClick()
{
    for (int i = 0; i < kMenuCount; ++i) {
        if (sender() && sender() == getFunctionKey(i)) {
            checkFunctionKeys(mfkMenuIndex, i);
            return;
        }
    }
}

// Binds the knob to a key's parameter and, for small wrapping items, steps it at once. Indexes out
// of range are ignored.
void MainWidget::checkFunctionKeys(int menu, int key)
{
    if (menu < 0 || menu >= mfkGroups.size() || key < 0 || key >= kMenuCount)
        return;
    mfkgroup_t& group = mfkGroups[menu];
    // functionKeyParam() fills in the group and name that the rest of this method works with, and
    // its result tells whether the key has a parameter. Without one, the focus goes to the knob
    // label instead of the key.
    const bool param = functionKeyParam(group, key, &mfkParamGroup, &mfkParamName);
    (param ? static_cast<QWidget*>(getFunctionKey(key)) : ui->labelMFK)->setFocus(Qt::OtherFocusReason);
    // Remembered for keys without a parameter too, hence before the return below.
    group.selected = key;

    if (!param)
        return;
    // Two- to four-valued wrapping items toggle at once; the others only
    // take the knob.
    const vnnamespace::vparam_item_t item = paramAdmin->paramItem(mfkParamGroup, mfkParamName);
    // The span is one less than the number of values: 0..1 gives 1 and toggles, 0..3 gives 3 and
    // still steps, 0..4 gives 4 and is left to the knob. A span of 0 has nothing to step.
    const int span = item.max.toInt() - item.min.toInt();
    if (span >= 1 && span <= 3 && item.mmflag == QLatin1String("1")) {
        paramAdmin->modifyParamItem(mfkParamGroup, mfkParamName, 1, 1, 1);
        redrawFunctionKeys(mfkMenuIndex);
    }
}

void MainWidget::slot_functionKeysRelease()
{
    int key = -1;
    for (int i = 0; i < kMenuCount; ++i)
        if (sender() && sender() == getFunctionKey(i))
            key = i;
    if (key < 0)
        return;

    // Tools are picked by the menu current at the release. The setting and modem cases block here
    // until their window closes.
    switch (mfkMenuIndex) {
    case kToolMenu:
        switch (key) {
        case 0: openRadioSetting(0); break;
        case 1: openRadioSetting(1); break;
        case 2: openDisplaySetting(); break;
        case 3: openSystemMenu(); break;
        case 4: openChannelList(); break;
        default: break;
        }
        break;
    case kAppMenu:
        if (key == 0) {
            openModemPanel();
        } else if (key == kFt8Key) {
            // Wraps, so repeated presses cycle the setting; updateFt8Decoder() follows because it
            // has to see the new value.
            paramAdmin->modifyParamItem(kWparam, QStringLiteral("ft8_decoder"), 1, 1, vnnamespace::VRadioModifyWrap);
            updateFt8Decoder();
        } else if (key == 1) {
            openSwrScanner();
        } else if (key == 2) {
            openVoiceCall();
        }
        break;
    case kMessageMenu:
        // Page 0 holds the text messages, and other pages lead to the voice recorder. The key
        // number passes through unchanged as the message's place.
        if (mfkGroups.at(kMessageMenu).page == 0)
            openTextEditor(key);
        else
            openVoiceRecorder(key);
        break;
    default:
        // The keyer and noise menus act on the click.
        break;
    }
}

// Makes a menu current, redraws its keys and stores menu and page as parameters. An index outside
// mfkGroups changes nothing.
void MainWidget::selectFunctionMenu(int m)
{
    if (m < 0 || m >= mfkGroups.size())
        return;
    mfkMenuIndex = m;
    ::selectFunctionMenu(mfkGroups, m, mfkLastMenuIndex);
    // Taken after the free function has run, so the page stored below is the one it settled on.
    // That function gets the previously chosen menu, which is why mfkLastMenuIndex is updated only
    // after it.
    const mfkgroup_t& group = mfkGroups.at(m);
    redrawFunctionKeys(m);
    mfkLastMenuIndex = m;
    paramAdmin->setParamItem(kWparam, QStringLiteral("mfk_menu_index"), m);
    paramAdmin->setParamItem(kWparam, QStringLiteral("mfk_page_index"), group.page);
    qDebug() << QStringLiteral("[DEBUG] Save Function Key Menu Context, Menu Index = %1, Page Number = %2")
                    .arg(m)
                    .arg(group.page);
}

// Runs from QObject's destructor, when the panel's derived parts are already gone. Read nothing
// but QObject data such as the object name here, and do not cast back to the panel class.
void MainWidget::slot_panelDestroy(QObject* panel)
{
    // The name is matched in English and in Chinese. "RADIOSETTING1" or "DISPLAY" match neither,
    // so closing those menus leaves the module's power alone.
    const QString name = panel ? panel->objectName() : QString();
    if ((name.contains(QLatin1String("SYSTEM SETTING"), Qt::CaseInsensitive)
         || name.contains(QStringLiteral("系统"), Qt::CaseInsensitive))
        && wparamInt("wifien") == 0 && wparamInt("bten") == 0) {
        qDebug() << "WIFI OFF, Bluetooth OFF, Power down RTL8723BU";
        // In the background: the menu's EXIT does not wait on the module.
        VModuleSwitch::switchOffInBackground(paramAdmin, false);
    }
    restoreFunctionKeys();
}

// Reads the action stored for a microphone key as its display text and runs the first branch whose
// keyword occurs in it. A text without a known keyword does nothing.
void MainWidget::handleFunctionKey(int key)
{
    const char* item;
    switch (key) {
    case Qt::Key_F11: item = "handle_f1"; break;
    case Qt::Key_F12: item = "handle_f2"; break;
    case Qt::Key_F13: item = "handle_f3"; break;
    default: return;
    }
    const QString value = paramAdmin->paramItem(kWparam, QString::fromLatin1(item)).valueForDisp();
    // The display text may be in either language, so both are tried. The English test ignores
    // case; the Chinese one does not.
    auto has = [&value](const char* english, const QString& chinese) {
        return value.contains(QString::fromLatin1(english), Qt::CaseInsensitive) || value.contains(chinese);
    };
    auto step = [this](const char* name, int dir, int mode) {
        paramAdmin->modifyParamItem(kWparam, QString::fromLatin1(name), dir, -1, mode);
    };

    // Order counts, as these are substring tests: a new action whose text contains an earlier
    // keyword must go above that branch. "PRE" is matched with its case, unlike the English
    // keywords below.
    if (value.contains(QLatin1String("PRE")) || value.contains(QStringLiteral("前放")))
        paramAdmin->modifyVfoFront(QStringLiteral("pre"), 1);
    else if (has("ATT", QStringLiteral("衰减器")))
        paramAdmin->modifyVfoFront(QStringLiteral("att"), 1);
    else if (has("AGC", QStringLiteral("自动增益")))
        paramAdmin->modifyVfoFront(QStringLiteral("agc"), 1);
    else if (has("TS-", QStringLiteral("频率步进-")))
        step("ts", -1, 1);
    else if (has("TS+", QStringLiteral("频率步进+")))
        step("ts", 1, 1);
    else if (has("NR", QStringLiteral("降噪")))
        step("nre", 1, 1);
    else if (has("NB", QStringLiteral("脉噪抑制")))
        step("nbe", 1, 1);
    else if (has("DNF", QStringLiteral("陷波器")))
        step("dnfe", 1, 1);
    else if (has("CW TRAINER", QStringLiteral("CW训练器")))
        step("cwtrain", 1, 1);
    else if (has("FILTER", QStringLiteral("滤波器")))
        paramAdmin->modifyTwinFilterGroup(1);
    else if (has("SPLT", QStringLiteral("异频模式")))
        step("sple", 1, 1);
    else if (has("SCOPE STYLE", QStringLiteral("频谱样式")))
        step("scope_style", 1, -1);
    else if (has("SCOPE Y GRID", QStringLiteral("频谱Y刻度样式")))
        step("scope_ygrid_style", 1, -1);
}
