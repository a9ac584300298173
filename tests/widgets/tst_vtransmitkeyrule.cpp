/*
 * Feeds radio, key and wheel events to a transmit key rule and checks three answers: whether an
 * event changes the air, whether it is refused while a transmission is kept, and whether it is
 * handed on to another window. Radio events are matched against the rule's table by type and code
 * together; key presses and knob turns give their answers although the table has no entries for
 * them. The hand-on is static and takes no rule, so its test installs one as the current rule
 * first. Tests that do this save the rule in force and put it back, since it is shared by all of
 * them.
 */
#include "keyrecorder.h"
#include "krtest.h"
#include "vradioevent.h"
#include "vtransmitkeyrule.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

// What a key may do while a transmission is kept: the table of keys that
// change what is on the air, and the hand-on of windows that are no panel.
class TestVTransmitKeyRule : public QObject
{
    Q_OBJECT

    static VTransmitKeyRule rule()
    {
        // A model's key table: A/B's click and long press, the tuner's long
        // press only.
        return VTransmitKeyRule({{VRadioEvent::Clicked, 207}, {VRadioEvent::LongPressed, 207},
                                 {VRadioEvent::LongPressed, 208}});
    }

    // Builds the event for one table row. The meaning of `code` depends on the kind: a radio key's
    // code for "click" and "hold", the vertical turn for "wheel", a Qt key for the rest. The
    // caller owns the result.
    static std::unique_ptr<QEvent> event(const QString& kind, int code, int mods, const QString& text)
    {
        if (kind == QLatin1String("click"))
            return std::make_unique<VRadioEvent>(QEvent::Type(VRadioEvent::Clicked), quint32(code));
        if (kind == QLatin1String("hold"))
            return std::make_unique<VRadioEvent>(QEvent::Type(VRadioEvent::LongPressed), quint32(code));
        if (kind == QLatin1String("wheel"))
            return std::make_unique<QWheelEvent>(QPointF(), QPointF(), QPoint(), QPoint(0, code), Qt::NoButton,
                                                 Qt::KeyboardModifiers(mods), Qt::NoScrollPhase, false);
        // Any kind not named above becomes a release, so "user" must not be passed in here; the
        // test builds that event itself.
        const QEvent::Type type = kind == QLatin1String("press") ? QEvent::KeyPress : QEvent::KeyRelease;
        return std::make_unique<QKeyEvent>(type, code, Qt::KeyboardModifiers(mods), text);
    }

private slots:
    void keysThatChangeTheAir_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("onAir");
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("A/B click") << "click" << 207 << none << "" << true;
        QTest::newRow("A=B") << "hold" << 207 << none << "" << true;
        QTest::newRow("tuner cycle") << "hold" << 208 << none << "" << true;
        // Code 208 is in the table with its long press alone, so the same key gives true for
        // "hold" and false for "click".
        QTest::newRow("tuner click, not in this table") << "click" << 208 << none << "" << false;
        QTest::newRow("backlight click") << "click" << 216 << none << "" << false;
        QTest::newRow("backlight hold (lock)") << "hold" << 216 << none << "" << false;
        // The code matches an entry but the type does not, which shows that a code by itself is
        // not enough.
        QTest::newRow("user-defined event of A/B") << "user" << 207 << none << "" << false;
        QTest::newRow("BAND-UP") << "press" << int(Qt::Key_PageUp) << none << "BAND-UP" << true;
        QTest::newRow("BAND-DOWN") << "press" << int(Qt::Key_PageDown) << none << "BAND-DOWN" << true;
        QTest::newRow("microphone band digit") << "press" << int(Qt::Key_7) << none << "7" << true;
        QTest::newRow("microphone 50 MHz") << "press" << int(Qt::Key_Period) << none << "." << true;
        QTest::newRow("microphone UP") << "press" << int(Qt::Key_Up) << none << "HMIC-UP" << true;
        QTest::newRow("microphone DOWN") << "press" << int(Qt::Key_Down) << none << "HMIC-DOWN" << true;
        QTest::newRow("microphone V/M") << "press" << int(Qt::Key_V) << ctrl << "HMIC-V" << true;
        QTest::newRow("microphone mode step") << "press" << int(Qt::Key_M) << ctrl << "HMIC-M" << true;
        QTest::newRow("microphone frequency entry") << "press" << int(Qt::Key_Enter) << none << "HMIC-Enter" << true;
        // Same key and modifiers as the row before; the text alone decides.
        QTest::newRow("front ENTER") << "press" << int(Qt::Key_Enter) << none << "ENTER" << false;
        QTest::newRow("function key") << "press" << int(Qt::Key_F1) << none << "" << false;
        QTest::newRow("menu key") << "press" << int(Qt::Key_2) << ctrl << "^2" << false;
        QTest::newRow("built-in PTT") << "press" << int(Qt::Key_Play) << none << "BIULT-IN" << false;
        // Ctrl and an "HMIC-" text do not suffice: V and M with them change the air, L does not.
        QTest::newRow("microphone LOCK") << "press" << int(Qt::Key_L) << ctrl << "HMIC-LOCK" << false;
        // The press with this key and text changes the air, its release does not.
        QTest::newRow("BAND-UP's release") << "release" << int(Qt::Key_PageUp) << none << "BAND-UP" << false;
        QTest::newRow("tuning knob") << "wheel" << 1 << int(Qt::AltModifier) << "" << true;
        // The three knob rows turn by the same amount, so the modifiers tell them apart. The plain
        // 1 is none of Qt's named modifiers, and a turn that carries it still counts as tuning.
        QTest::newRow("main tuning knob") << "wheel" << 1 << 1 << "" << true;
        QTest::newRow("multi-function knob") << "wheel" << 1 << none << "" << false;
    }
    void keysThatChangeTheAir()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(int, mods);
        QFETCH(QString, text);
        QFETCH(bool, onAir);
        // Both branches give a smart pointer to QEvent, so the checks below are the same for every
        // kind.
        const std::unique_ptr<QEvent> e = kind == QLatin1String("user")
            ? std::make_unique<VRadioEvent>(QEvent::Type(VRadioEvent::UserDefined), quint32(code))
            : event(kind, code, mods, text);
        QCOMPARE(rule().changesTheAir(*e), onAir);
        // Kept: refused exactly when it changes the air; the test of
        // whether one is kept is asked only then. Nothing kept: never.
        int asked = 0;
        QCOMPARE(rule().refuses(*e, [&asked] { ++asked; return true; }), onAir);
        // For the BAND-UP press the callback runs once; for the front ENTER it does not run, and
        // the count stays 0.
        QCOMPARE(asked, onAir ? 1 : 0);
        QVERIFY(!rule().refuses(*e, [] { return false; }));
    }

    // A model's keys by their roles: every click and long press of A/B, the
    // tuner and V/M, and split's long press; its key's click (AGC) acts.
    void keysByTheirRoles()
    {
        // The codes stand in the order of the roles named above, and the place decides: 222 comes
        // last, as split, and so counts with its long press but not with its click.
        const VTransmitKeyRule r = VTransmitKeyRule::forKeys({207, 208, 221, 222});
        auto onAir = [&r](int type, quint32 code) { return r.changesTheAir(VRadioEvent(QEvent::Type(type), code)); };
        for (quint32 code : {207u, 208u, 221u}) {
            QVERIFY(onAir(VRadioEvent::Clicked, code));
            QVERIFY(onAir(VRadioEvent::LongPressed, code));
        }
        QVERIFY(onAir(VRadioEvent::LongPressed, 222));
        QVERIFY(!onAir(VRadioEvent::Clicked, 222));
        // 216 here and 209 below were not given to forKeys(), so they change nothing.
        QVERIFY(!onAir(VRadioEvent::Clicked, 216));
        QVERIFY(!onAir(VRadioEvent::LongPressed, 209));
    }

    void theInstalledRuleIsTheWindowsOwn()
    {
        // Kept as a copy, so the setCurrent() calls below cannot alter what is restored at the
        // end.
        const VTransmitKeyRule before = VTransmitKeyRule::current();
        VRadioEvent ab(QEvent::Type(VRadioEvent::Clicked), 207);
        VTransmitKeyRule::setCurrent(VTransmitKeyRule({{VRadioEvent::Clicked, 207}}));
        QVERIFY(VTransmitKeyRule::current().changesTheAir(ab));
        // The same event now gets the other answer, because the new table replaces the old one and
        // is not added to it.
        VTransmitKeyRule::setCurrent(VTransmitKeyRule({{VRadioEvent::Clicked, 209}}));
        QVERIFY(!VTransmitKeyRule::current().changesTheAir(ab));
        VTransmitKeyRule::setCurrent(before);
    }

    // A panel hands on every click and long press; a window that is no panel
    // only those that change nothing on the air; other events are not for
    // hand-on.
    void handOnByTheRule_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("a panel") << true;
        QTest::newRow("a menu or list") << false;
    }
    void handOnByTheRule()
    {
        QFETCH(bool, all);
        const VTransmitKeyRule before = VTransmitKeyRule::current();
        VTransmitKeyRule::setCurrent(rule());
        KeyRecorder target;
        // Under rule() the second and third entries change the air and the two with 216 do not. A
        // panel's target therefore gets all four, any other window's target the first and the
        // last.
        const QList<QPair<int, quint32>> sent = {{VRadioEvent::Clicked, 216u},
                                                 {VRadioEvent::Clicked, 207u},
                                                 {VRadioEvent::LongPressed, 208u},
                                                 {VRadioEvent::LongPressed, 216u}};
        for (const auto& s : sent) {
            VRadioEvent e(QEvent::Type(s.first), s.second);
            // True is expected even for an event that is held back, as with 207 when `all` is
            // false. It means the event was a click or long press and has been dealt with, not
            // that the target will get it.
            QVERIFY(VTransmitKeyRule::handOnRadioEvent(&target, e, all));
        }
        VRadioEvent user(QEvent::Type(VRadioEvent::UserDefined), 216);
        // Even with `all` set, the event's type decides first: a user-defined radio event is
        // refused although its code 216 passes as a click.
        QVERIFY(!VTransmitKeyRule::handOnRadioEvent(&target, user, true));
        QEvent other(QEvent::Type(QEvent::User + 7));
        QVERIFY(!VTransmitKeyRule::handOnRadioEvent(&target, other, true));
        // The target receives its events here, after each `e` of the loop is gone, so what arrives
        // cannot be `e` itself. Without this call the list compared below would still be empty.
        QCoreApplication::sendPostedEvents(&target);
        VTransmitKeyRule::setCurrent(before);
        const QList<QPair<int, quint32>> harmless = {{VRadioEvent::Clicked, 216u}, {VRadioEvent::LongPressed, 216u}};
        QCOMPARE(target.radio, all ? sent : harmless);
    }
};

KR_TEST_MAIN_GUI(TestVTransmitKeyRule)
#include "tst_vtransmitkeyrule.moc"
