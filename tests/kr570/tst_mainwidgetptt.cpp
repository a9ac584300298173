// The built-in PTT key as the input worker delivers it: letting go ends the
// transmission whatever window is on top, every kind of window the program
// opens, with the key pressed in the main window and let go over it, or
// pressed and let go inside it; in TOGGLE mode the press that un-keys does so
// over any window too; a held key's repeats toggle nothing. Runs under a
// private X server, as the program does.
#include "mainwidgettest.h"
#include "windowinput.h"

#include "dialogbtexec.h"
#include "dialogexecutecmd.h"
#include "mainwidgetform.h"
#include "modalscript.h"
#include "panelround.h"
#include "systemmenuopeners.h"
#include "vradiochsetting.h"
#include "vradiosystemsetting.h"
#include "vtransmitrequestline.h"
#include "vvirtualkeyboard.h"
#include "xvfbrun.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace mwtest;

namespace {

// One window opened from inside the loop of the one before (the first over
// the main window): the class expected on top once it is open, and how.
struct OpenStep
{
    const char* window;
    std::function<void(MainWidget*, QWidget* under)> open;
};
using OpenSteps = QList<OpenStep>;

// How the transmitter is keyed and let go.
enum class Way {
    PressedInMainReleasedOver,   // NORMAL: pressed in the main window, let go over the window
    PressedAndReleasedInside,    // NORMAL: both over the window
    ToggledOffOver,              // TOGGLE: keyed in the main window, the next press over the window
};

OpenSteps mainWindowOpens(const char* window, std::function<void(MainWidget*)> open)
{
    return {{window, [open](MainWidget* w, QWidget*) { open(w); }}};
}

OpenSteps systemMenuOpens(const char* window, const char* word)
{
    const QString entry = QString::fromLatin1(word);
    return {{"VRadioSystemSetting", [](MainWidget* w, QWidget*) { w->openSystemMenu(); }},
            {window, [entry](MainWidget*, QWidget* under) {
                 systemMenuOpeners().value(entry)(qobject_cast<VRadioSystemSetting*>(under));
             }}};
}

} // namespace

Q_DECLARE_METATYPE(OpenSteps)
Q_DECLARE_METATYPE(Way)

class TestMainWidgetPtt : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;
    std::unique_ptr<QSignalSpy> spy;

    static void ptt(QEvent::Type type)
    {
        krtest::routeKey(type, Qt::Key_Play, Qt::NoModifier, QStringLiteral("BIULT-IN"));
    }
    // One of the kernel's repeats of the held key, as the input worker
    // delivers it, and what the window on top hands on.
    static void pttRepeat()
    {
        post_key_event(
            new QKeyEvent(QEvent::KeyPress, Qt::Key_Play, Qt::NoModifier, QStringLiteral("BIULT-IN"), true, 1));
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }
    // Opens the windows of `steps`, each from inside the loop of the one
    // before, runs `keys` with the last on top, then closes them all. The
    // class found on top goes to `onTop`.
    bool runOver(const OpenSteps& steps, const std::function<void()>& keys, QString* onTop)
    {
        krtest::ModalScript script;
        QPointer<QWidget> under = w.get();
        for (const OpenStep& step : steps) {
            script.add([this, step, &under] {
                krtest::ModalScript::later(w.get(), [this, step, under] { step.open(w.get(), under); });
                return true;
            });
            script.add([this, step, &under] {
                QWidget* top = krtest::windowOnTop(w.get());
                if (!top)
                    top = w.get();
                if (!top->inherits(step.window))
                    return false;
                under = top;
                return true;
            });
        }
        script.add([&] {
            *onTop = QString::fromLatin1(under ? under->metaObject()->className() : "none");
            keys();
            return true;
        });
        script.add([this] {
            if (w->ft8Modem) {
                w->selectFunctionMenu(1);
                emit w->getFunctionKey(3)->released();
            }
            return closeAll();
        });
        return QTest::qWaitFor([&] { return script.done() || script.expired(); }, 120000) && script.done();
    }
    void setMode(int mode) { w->paramAdmin->setParamItem("wparam", "pttmode", mode); }
    // The "iptt" values posted since the spy was last cleared.
    QList<int> iptt() const
    {
        QList<int> out;
        for (const Post& p : posts(*spy))
            if (p.first == "iptt")
                out << p.second.toInt();
        return out;
    }
    // Closes what the steps opened, the last first; true once only the main
    // window is left.
    bool closeAll()
    {
        if (QWidget* top = krtest::windowOnTop(w.get())) {
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialog->reject();
            else
                top->hide();
            if (!top->isHidden())
                top->hide();
            return false;
        }
        if (w->chSetting) {
            delete w->chSetting.data();
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        w = newWindow([](VParamAdmin& s) {
            s.setParamItem("wparam", "ft8_decoder", 0);
            s.setParamItem("wparam", "vm", 0);
            s.setParamItem("vfoa", "freq", 7100000);
        });
        QVERIFY(krtest::showActive(w.get()));
        spy = postSpy(w.get());
    }
    void cleanupTestCase()
    {
        spy.reset();
        w.reset();
    }
    void init()
    {
        setMode(0);
        w->builtinPttState = 0;
        QVERIFY(krtest::showActive(w.get()));
        spy->clear();
    }

    void releaseUnkeysWhateverIsOnTop_data()
    {
        QTest::addColumn<OpenSteps>("steps");
        QTest::addColumn<Way>("way");
        const QList<QPair<QString, OpenSteps>> windows = {
            {"SETTING1 menu", mainWindowOpens("VRadioSetting", [](MainWidget* m) { m->openRadioSetting(0); })},
            {"SETTING2 menu", mainWindowOpens("VRadioSetting", [](MainWidget* m) { m->openRadioSetting(1); })},
            {"DISPLAY menu", mainWindowOpens("VRadioDisplaySettings", [](MainWidget* m) { m->openDisplaySetting(); })},
            {"system menu", mainWindowOpens("VRadioSystemSetting", [](MainWidget* m) { m->openSystemMenu(); })},
            {"TIME SETTING", systemMenuOpens("DialogTimeSetting", "TIME")},
            {"NTP keyboard of TIME SETTING",
             systemMenuOpens("DialogTimeSetting", "TIME")
                 << OpenStep{"VVirtualKeyboard", [](MainWidget*, QWidget* under) {
                                 VVirtualKeyboard::typeInto(under, under->findChild<QLineEdit*>(),
                                                            VVirtualKeyboard::Alphabet);
                             }}},
            {"SYSTEM INFO", systemMenuOpens("DialogSystemInfo", "INFO")},
            {"FIRMWARE UPGRADE", systemMenuOpens("UiFwUpgrade", "UPGRADE")},
            {"WLAN", systemMenuOpens("DialogWLanSetting", "WLAN")},
            {"BLUETOOTH", systemMenuOpens("DialogBluetoothSetting", "BLUETOOTH")},
            {"WFSERVER", systemMenuOpens("DialogWfserverSetting", "WFSERVER")},
            {"LANGUAGE", systemMenuOpens("DialogLanguageSetting", "LANGUAGE")},
            {"FACTORY RESET", systemMenuOpens("DialogFactoryReset", "RESET")},
            {"memory list", mainWindowOpens("VRadioChSetting", [](MainWidget* m) { m->openChannelList(); })},
            {"twin filter", mainWindowOpens("VRadioFilterSetting", [](MainWidget* m) { m->openFilterPanel(); })},
            {"twin filter over the memory list",
             mainWindowOpens("VRadioChSetting", [](MainWidget* m) { m->openChannelList(); })
                 << OpenStep{"VRadioFilterSetting", [](MainWidget* m, QWidget*) { m->openFilterPanel(); }}},
            {"modem", mainWindowOpens("DialogModem", [](MainWidget* m) { m->openModemPanel(); })},
            {"SWR scanner", mainWindowOpens("DialogSwrScanner", [](MainWidget* m) { m->openSwrScanner(); })},
            {"voice call", mainWindowOpens("DialogVoiceCall", [](MainWidget* m) { m->openVoiceCall(); })},
            {"voice recorder", mainWindowOpens("DialogVoiceRec", [](MainWidget* m) { m->openVoiceRecorder(0); })},
            // The decoder's box is part of the main window, which stays on top.
            {"FT8 decoder", mainWindowOpens("MainWidget", [](MainWidget* m) {
                 m->selectFunctionMenu(1);
                 emit m->getFunctionKey(3)->released();
             })},
            {"text editor", mainWindowOpens("VTextEditor", [](MainWidget* m) { m->openTextEditor(0); })},
            {"keyboard of the text editor",
             mainWindowOpens("VTextEditor", [](MainWidget* m) { m->openTextEditor(0); })
                 << OpenStep{"VVirtualKeyboard", [](MainWidget*, QWidget* under) {
                                 under->findChild<QPushButton*>(QStringLiteral("Button_F1"))->click();
                             }}},
            {"factory calibration", mainWindowOpens("DialogFactoryMode", [](MainWidget* m) { m->openFactoryMode(); })},
            {"command \"Please Wait\"", mainWindowOpens("DialogExecuteCmd", [](MainWidget* m) {
                 auto* box = new DialogExecuteCmd(m);
                 box->execCommand(1200, QStringLiteral("Please Wait"));
                 box->deleteLater();
             })},
            {"Bluetooth \"Please Wait\"", mainWindowOpens("DialogBtExec", [](MainWidget* m) {
                 auto* box = new DialogBtExec(m);
                 box->popUp(120);
                 box->deleteLater();
             })},
        };
        // The service panels key the air themselves: they are not opened
        // while the PTT keeps it (the kept-key tables try that refusal), so
        // only a press inside them is tried here.
        const QStringList refusedWhileKept = {"SWR scanner", "factory calibration"};
        for (const auto& window : windows) {
            const QByteArray name = window.first.toUtf8();
            const bool opensWhileKept = !refusedWhileKept.contains(window.first);
            if (opensWhileKept)
                QTest::newRow((name + ", pressed in the main window").constData())
                    << window.second << Way::PressedInMainReleasedOver;
            QTest::newRow((name + ", pressed inside").constData()) << window.second << Way::PressedAndReleasedInside;
            if (opensWhileKept)
                QTest::newRow((name + ", TOGGLE off over it").constData()) << window.second << Way::ToggledOffOver;
        }
    }
    void releaseUnkeysWhateverIsOnTop()
    {
        QFETCH(OpenSteps, steps);
        QFETCH(Way, way);
        setMode(way == Way::ToggledOffOver ? 1 : 0);
        if (way != Way::PressedAndReleasedInside) {
            ptt(QEvent::KeyPress);
            if (way == Way::ToggledOffOver)
                ptt(QEvent::KeyRelease);
            QCOMPARE(w->builtinPttState, 1);
        }

        QString onTop;
        QList<int> posted;
        int state = -1;
        const bool ran = runOver(steps, [&] {
            spy->clear();
            if (way == Way::PressedAndReleasedInside)
                ptt(QEvent::KeyPress);
            if (way == Way::ToggledOffOver) {
                ptt(QEvent::KeyPress);
                ptt(QEvent::KeyRelease);
            } else {
                ptt(QEvent::KeyRelease);
            }
            posted = iptt();
            state = w->builtinPttState;
        }, &onTop);
        QVERIFY2(ran, qPrintable(QStringLiteral("the steps did not all run; on top: %1").arg(onTop)));
        QCOMPARE(onTop, QString::fromLatin1(steps.last().window));
        QCOMPARE(state, 0);
        // Un-keyed once, and not keyed again by a copy handed on. A press
        // inside keys only where the window hands it on; in TOGGLE mode the
        // release posts the state it leaves.
        QList<QList<int>> expected;
        if (way == Way::PressedInMainReleasedOver)
            expected = {{0}};
        else if (way == Way::PressedAndReleasedInside)
            expected = {{0}, {1, 0}};
        else
            expected = {{0, 0}};
        QStringList shown;
        for (int v : posted)
            shown << QString::number(v);
        QVERIFY2(expected.contains(posted), qPrintable("\"iptt\" posted: " + shown.join(' ')));
    }

    // The key held down: its press, the kernel's repeats and the release, in
    // the main window or with a window over it. One physical press toggles
    // once: in TOGGLE mode the transmitter stays keyed through every repeat
    // and after the release, and the next press un-keys; in NORMAL mode the
    // repeats keep it keyed and the release un-keys. The states after each
    // key are written as one character each.
    void heldKeyActsOnce_data()
    {
        QTest::addColumn<OpenSteps>("steps");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        const QString held = QStringLiteral("1") + QString(30, QLatin1Char('1'));
        const QList<QPair<QString, OpenSteps>> windows = {
            {"main window", {}},
            {"memory list", mainWindowOpens("VRadioChSetting", [](MainWidget* m) { m->openChannelList(); })},
            {"system menu", mainWindowOpens("VRadioSystemSetting", [](MainWidget* m) { m->openSystemMenu(); })},
            {"SETTING2 menu", mainWindowOpens("VRadioSetting", [](MainWidget* m) { m->openRadioSetting(1); })},
            {"modem", mainWindowOpens("DialogModem", [](MainWidget* m) { m->openModemPanel(); })},
            {"twin filter", mainWindowOpens("VRadioFilterSetting", [](MainWidget* m) { m->openFilterPanel(); })},
        };
        // Windows that hand the key on (a press inside keys the transmitter).
        for (const auto& window : windows) {
            const QByteArray name = window.first.toUtf8();
            // TOGGLE: press, 30 repeats, release, then press and release again.
            QTest::newRow((name + ", TOGGLE").constData()) << window.second << 1 << held + "1" + "00";
            QTest::newRow((name + ", NORMAL").constData()) << window.second << 0 << held + "0";
        }
    }
    void heldKeyActsOnce()
    {
        QFETCH(OpenSteps, steps);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        setMode(mode);
        QString onTop;
        QString states;
        QList<int> posted;
        const bool ran = runOver(steps, [&] {
            spy->clear();
            const auto note = [&] { states += QString::number(w->builtinPttState); };
            ptt(QEvent::KeyPress);
            note();
            for (int i = 0; i < 30; ++i) {
                pttRepeat();
                note();
            }
            ptt(QEvent::KeyRelease);
            note();
            if (mode != 0) {
                ptt(QEvent::KeyPress);
                note();
                ptt(QEvent::KeyRelease);
                note();
            }
            posted = iptt();
        }, &onTop);
        QVERIFY2(ran, qPrintable(QStringLiteral("the steps did not all run; on top: %1").arg(onTop)));
        if (!steps.isEmpty())
            QCOMPARE(onTop, QString::fromLatin1(steps.last().window));
        QCOMPARE(states, expected);
        // The board was never told to un-key while the key was held.
        const int firstOff = posted.indexOf(0);
        QVERIFY2(firstOff < 0 || !posted.mid(firstOff).contains(1), "keyed again after un-keying");
        QVERIFY(!posted.isEmpty() && posted.first() == 1);
        QCOMPARE(posted.last(), 0);
        QCOMPARE(w->builtinPttState, 0);
    }

    // TOGGLE with the input worker toggling the PTT's line: a press that
    // keyed nothing (refused: the wide-band module tuned above the board's
    // range; or taken by the factory calibration) leaves the line unkeyed,
    // so the next press keys and the one after un-keys.
    void toggleAfterAPressThatKeyedNothing_data()
    {
        QTest::addColumn<QString>("taken");
        QTest::newRow("refused") << "refused";
        QTest::newRow("factory calibration") << "factory calibration";
    }
    void toggleAfterAPressThatKeyedNothing()
    {
        QFETCH(QString, taken);
        setMode(1);
        // A line of its own: the worker's reports stay with this case.
        const std::shared_ptr<VTransmitRequestLine> kept = w->builtinPttLine;
        w->builtinPttLine = std::make_shared<VTransmitRequestLine>(QStringLiteral("built-in PTT"));
        // As the worker delivers a press: the line toggled first, in its
        // own thread, then the key.
        const auto press = [this] {
            w->builtinPttLine->toggle();
            ptt(QEvent::KeyPress);
            ptt(QEvent::KeyRelease);
        };
        VParamAdmin* store = w->paramAdmin;
        if (taken == "refused") {
            store->widebandReceiverState = 1;
            store->setParamItem(store->vfoFrontGroup(), "freq", 145000000);
            press();
            store->widebandReceiverState = 0;
            store->setParamItem(store->vfoFrontGroup(), "freq", 7100000);
        } else {
            QString onTop;
            QVERIFY(runOver(mainWindowOpens("DialogFactoryMode", [](MainWidget* m) { m->openFactoryMode(); }),
                            press, &onTop));
            QCOMPARE(onTop, QStringLiteral("DialogFactoryMode"));
        }
        QVERIFY(!iptt().contains(1));
        QCOMPARE(w->builtinPttState, 0);
        spy->clear();
        press();
        const QList<int> keyed = iptt();
        const int stateKeyed = w->builtinPttState;
        press();
        const int stateAfter = w->builtinPttState;
        w->builtinPttLine = kept;
        QCOMPARE(keyed, QList<int>({1}));
        QCOMPARE(stateKeyed, 1);
        QCOMPARE(stateAfter, 0);
    }

    // The press that a window hands on can come after its release when the
    // two arrive together: it keys nothing then.
    void aPressHandedOnAfterItsReleaseKeysNothing()
    {
        w->openChannelList();
        QTRY_VERIFY_WITH_TIMEOUT(w->chSetting && QApplication::activeWindow() == w->chSetting.data(), 30000);
        post_key_event(new QKeyEvent(QEvent::KeyPress, Qt::Key_Play, Qt::NoModifier, QStringLiteral("BIULT-IN")));
        post_key_event(new QKeyEvent(QEvent::KeyRelease, Qt::Key_Play, Qt::NoModifier, QStringLiteral("BIULT-IN")));
        for (int i = 0; i < 6; ++i)
            QCoreApplication::sendPostedEvents();
        QCOMPARE(w->builtinPttState, 0);
        QVERIFY(!iptt().contains(1));
        // Held, the same press handed on keys as before.
        ptt(QEvent::KeyPress);
        QCOMPARE(iptt().last(), 1);
        ptt(QEvent::KeyRelease);
        QCOMPARE(iptt().last(), 0);
        QCOMPARE(w->builtinPttState, 0);
        delete w->chSetting.data();
    }
};

KR_TEST_MAIN_XVFB(TestMainWidgetPtt, "KR_PTT_XVFB")

#include "tst_mainwidgetptt.moc"
