/*
 * Drives a VPanel with synthetic keys, clicks, knob turns and radio events and checks what it does
 * itself and what it hands on to its parent. The parent is a KeyRecorder, which stores the events
 * that reach it. init() makes a new recorder for each run, the case adds a panel as its child, and
 * cleanup() deletes both through the parent. The cases let the event loop run before they read the
 * recorder, since handed-on events may arrive later than the call that caused them. Function keys
 * are followed through press, repeat and release, because the action belongs to the release.
 */
#include "keyrecorder.h"
#include "krtest.h"
#include "vpanel.h"

#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace uitest;

namespace {

// Opens the panel's button list, exit settings and selection to the cases, and gives the modal run
// a way to get its buttons.
class TestPanel : public VPanel
{
public:
    using VPanel::VPanel;
    using VPanel::exitButton;
    using VPanel::exitKey;
    using VPanel::functionBar;
    using VPanel::functionButtons;
    using VPanel::selectedButton;

    // Builds the buttons from the labels field, so that field must be filled before the call.
    // QDialog::exec() then blocks in its own event loop until the dialog is closed, and returns
    // the result code.
    int exec() override
    {
        createFunctionButtons(labels);
        return QDialog::exec();
    }
    // Read only by exec(). Panels from makePanel() get their labels passed directly and leave this
    // empty.
    QStringList labels;
};

// Makes captions numbered from 1, like the function keys: labels(3) gives B1, B2 and B3. A count
// of 0 gives an empty list.
QStringList labels(int count)
{
    QStringList l;
    for (int i = 0; i < count; ++i)
        l << QStringLiteral("B%1").arg(i + 1);
    return l;
}

} // namespace

class TestVPanel : public QObject
{
    Q_OBJECT

private:
    KeyRecorder* parent = nullptr;
    // Owned by the recorder through Qt's parent and child link, so it must not be deleted
    // separately in cleanup().
    TestPanel* panel = nullptr;

    // Stores the new panel in the member as well as returning it. The panel fills the lower part
    // of the 800 x 480 recorder: 176 + 304 = 480. It must be called after init(), which creates
    // the parent.
    TestPanel* makePanel(int buttons)
    {
        panel = new TestPanel(parent, nullptr, 0, 176, 800, 304);
        panel->createFunctionButtons(labels(buttons));
        panel->show();
        return panel;
    }

private slots:
    // Qt Test calls init() before each test function and each of its data rows, so no recorded key
    // carries over from one row to the next.
    void init()
    {
        parent = new KeyRecorder;
        parent->resize(800, 480);
        parent->show();
    }
    // Runs also after a failed check, which leaves the test function early. Clearing the pointers
    // keeps a later case from using the deleted objects.
    void cleanup()
    {
        delete parent;   // deletes the panel too
        parent = nullptr;
        panel = nullptr;
    }

    void functionKeysActOnRelease_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clicked");   // -1: handed to the parent
        // The expected index is the key's distance from F1: F3 gives 2. A key beyond the last
        // button, such as F4 with three buttons, has nothing to click and goes to the parent.
        QTest::newRow("F1 of three") << 3 << int(Qt::Key_F1) << 0;
        QTest::newRow("F3 of three") << 3 << int(Qt::Key_F3) << 2;
        QTest::newRow("F4 of three") << 3 << int(Qt::Key_F4) << -1;
        QTest::newRow("F5 of three") << 3 << int(Qt::Key_F5) << -1;
        QTest::newRow("F5 of five") << 5 << int(Qt::Key_F5) << 4;
        QTest::newRow("F1 without buttons") << 0 << int(Qt::Key_F1) << -1;
    }
    void functionKeysActOnRelease()
    {
        QFETCH(int, buttons);
        QFETCH(int, key);
        QFETCH(int, clicked);
        makePanel(buttons);
        QList<QSignalSpy*> spies;
        // One spy for each button, so that a click on a wrong button is noticed as well as a
        // missing one.
        for (QPushButton* b : qAsConst(panel->functionButtons))
            spies << new QSignalSpy(b, &QPushButton::clicked);

        sendKey(panel, QEvent::KeyPress, key);
        int total = 0;
        for (QSignalSpy* s : spies)
            total += s->count();
        QCOMPARE(total, 0);   // a press only pushes the button down
        if (clicked >= 0)
            QVERIFY(panel->functionButtons.at(clicked)->isDown());

        sendKey(panel, QEvent::KeyRelease, key);
        // Gives handed-on copies time to arrive. It matters for the empty check too: without it, a
        // copy still in the queue would go unnoticed.
        QCoreApplication::processEvents();
        for (int i = 0; i < spies.size(); ++i)
            QCOMPARE(spies.at(i)->count(), i == clicked ? 1 : 0);
        if (clicked >= 0) {
            QVERIFY(!panel->functionButtons.at(clicked)->isDown());
            QCOMPARE(panel->selectedButton, clicked);
            QVERIFY(parent->keys.isEmpty());
        } else {
            // An unused key is handed on as a whole, the press and then the release, so the parent
            // sees a complete stroke.
            QCOMPARE(parent->keys.size(), 2);
            QCOMPARE(parent->keys.at(0).type, QEvent::KeyPress);
            QCOMPARE(parent->keys.at(1).type, QEvent::KeyRelease);
            QCOMPARE(parent->keys.at(1).key, key);
        }
        qDeleteAll(spies);
    }

    // While a key is held, repeated releases must not click and the button must stay down. Only
    // the final release without the repeat flag counts, so four repeat pairs and one real release
    // make one click.
    void autoRepeatIsSwallowed()
    {
        makePanel(5);
        QPushButton* b2 = panel->functionButtons.at(1);
        QSignalSpy spy(b2, &QPushButton::clicked);
        sendKey(panel, QEvent::KeyPress, Qt::Key_F2);
        for (int i = 0; i < 4; ++i) {
            // A desktop keyboard repeats as release+press pairs, the front panel as presses.
            sendKey(panel, QEvent::KeyRelease, Qt::Key_F2, QString(), true);
            sendKey(panel, QEvent::KeyPress, Qt::Key_F2, QString(), true);
            QVERIFY(b2->isDown());
        }
        QCOMPARE(spy.count(), 0);
        sendKey(panel, QEvent::KeyRelease, Qt::Key_F2);
        QCOMPARE(spy.count(), 1);
        // The clicked button is marked as selected by its background colour; a neighbour is
        // checked to make sure that the mark is not given to others.
        QVERIFY(b2->styleSheet().contains(QLatin1String("background-color:rgba(0,255,100,100)")));
        QVERIFY(!panel->functionButtons.at(0)->styleSheet().contains(QLatin1String("rgba(0,255,100,100)")));
        QCoreApplication::processEvents();
        QVERIFY(parent->keys.isEmpty());
    }

    // The exit key takes precedence over the function button on the same key. Here F5 is both: its
    // press still pushes button 5 down, but its release rejects the dialog without a click.
    void exitKeyClosesWithoutClick()
    {
        makePanel(5);
        panel->exitKey = Qt::Key_F5;
        QPushButton* b5 = panel->functionButtons.at(4);
        QSignalSpy clicks(b5, &QPushButton::clicked);
        QSignalSpy rejected(panel, &QDialog::rejected);
        sendKey(panel, QEvent::KeyPress, Qt::Key_F5);
        QVERIFY(b5->isDown());
        QVERIFY(panel->isVisible());
        sendKey(panel, QEvent::KeyRelease, Qt::Key_F5);
        QVERIFY(!panel->isVisible());
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(rejected.count(), 1);
    }

    void exitKeyEndsModalRun()
    {
        // makePanel() is not used, because exec() builds the buttons and shows the dialog itself.
        panel = new TestPanel(parent, nullptr, 0, 0, 800, 480);
        panel->labels = labels(5);
        panel->exitKey = Qt::Key_Escape;
        // Must be armed before exec(), which does not return until the dialog closes. The timer
        // fires inside the dialog's event loop, and with the panel as context it is dropped if the
        // panel is destroyed first.
        QTimer::singleShot(50, panel, [this] {
            clickKey(panel, Qt::Key_Escape);
        });
        QCOMPARE(panel->exec(), int(QDialog::Rejected));
        QCoreApplication::processEvents();
        // The press of a key that is no function key went on to the parent.
        QCOMPARE(parent->keys.size(), 1);
        // Only the press arrives. The release closed the panel and was used up by that.
        QCOMPARE(parent->keys.at(0).key, int(Qt::Key_Escape));
        QCOMPARE(parent->keys.at(0).type, QEvent::KeyPress);
    }

    // The release of a key pressed over another window (a pop-up that the
    // press closed) clicks nothing and closes nothing here; it goes on to the
    // parent. The next whole key acts as before.
    void releaseWithoutItsPressDoesNotAct_data()
    {
        QTest::addColumn<int>("exitKey");
        QTest::addColumn<int>("exitButton");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");   // what the whole key does
        QTest::newRow("function key") << 0 << -1 << int(Qt::Key_F2) << false;
        QTest::newRow("exit key") << int(Qt::Key_F5) << -1 << int(Qt::Key_F5) << true;
        // exitButton counts from 1 like the key names, while functionButtons is indexed from 0:
        // exit button 5 is F5 and sits at index 4.
        QTest::newRow("exit button") << 0 << 5 << int(Qt::Key_F5) << true;
    }
    void releaseWithoutItsPressDoesNotAct()
    {
        QFETCH(int, exitKey);
        QFETCH(int, exitButton);
        QFETCH(int, key);
        QFETCH(bool, closes);
        makePanel(5);
        panel->exitKey = exitKey;
        panel->exitButton = exitButton;
        // Turns the key into an index, F2 into 1 and F5 into 4. The keys in the rows must
        // therefore lie between F1 and F5.
        QPushButton* button = panel->functionButtons.at(key - Qt::Key_F1);
        QSignalSpy clicks(button, &QPushButton::clicked);

        sendKey(panel, QEvent::KeyRelease, key);
        QVERIFY(panel->isVisible());
        QCOMPARE(clicks.count(), 0);
        // -1 means that no button has been selected yet; the stray release must leave it so.
        QCOMPARE(panel->selectedButton, -1);
        QCoreApplication::processEvents();
        QCOMPARE(parent->keys.size(), 1);
        QCOMPARE(parent->keys.at(0).type, QEvent::KeyRelease);
        QCOMPARE(parent->keys.at(0).key, key);

        // A complete press and release follows, to show that the ignored release left no state
        // behind that would block the next key.
        clickKey(panel, key);
        QCOMPARE(panel->isVisible(), !closes);
        if (!closes)
            QCOMPARE(clicks.count(), 1);
    }

    void exitButton_data()
    {
        QTest::addColumn<int>("exitButton");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("closes");
        QTest::newRow("exit button 5 by F5") << 5 << true << true;
        QTest::newRow("exit button 5 by click") << 5 << false << true;
        QTest::newRow("no exit button") << -1 << true << false;
    }
    // An exit button has to close the panel by both routes: through the panel's key handling and
    // through the button's own click(), which involves no key. Without an exit button, F5 leaves
    // the panel open.
    void exitButton()
    {
        QFETCH(int, exitButton);
        QFETCH(bool, byKey);
        QFETCH(bool, closes);
        makePanel(5);
        panel->exitButton = exitButton;
        if (byKey)
            clickKey(panel, Qt::Key_F5);
        else
            panel->functionButtons.at(4)->click();
        QCOMPARE(panel->isVisible(), !closes);
    }

    void unusedKeysReachParentAsCopies()
    {
        makePanel(3);
        const Qt::KeyboardModifiers mods = Qt::ControlModifier;
        // Sets the text, the repeat flag and a modifier together, so that a copy that loses one of
        // them is caught below.
        sendKey(panel, QEvent::KeyPress, Qt::Key_L, QStringLiteral("HMIC-LOCK"), true, mods);
        sendKey(panel, QEvent::KeyRelease, Qt::Key_Play, QStringLiteral("BIULT-IN"));
        sendKey(panel, QEvent::KeyPress, 0x01ffffff, QStringLiteral("?"));
        // Waits for all three keys before indexing the list. The checks below expect them in the
        // order in which they were sent.
        QVERIFY(krtest::waitFor([this] { return parent->keys.size() == 3; }));
        const KeyRecorder::Key& k = parent->keys.at(0);
        QCOMPARE(k.type, QEvent::KeyPress);
        QCOMPARE(k.key, int(Qt::Key_L));
        QCOMPARE(k.modifiers, mods);
        QCOMPARE(k.text, QStringLiteral("HMIC-LOCK"));
        // A held key's repeat stays one, so the parent flips nothing twice.
        QCOMPARE(k.autoRepeat, true);
        QCOMPARE(parent->keys.at(1).type, QEvent::KeyRelease);
        QCOMPARE(parent->keys.at(1).text, QStringLiteral("BIULT-IN"));
        QCOMPARE(parent->keys.at(2).key, 0x01ffffff);
        // Marked as copies: the parent's function buttons do not act on them.
        for (const KeyRecorder::Key& key : qAsConst(parent->keys))
            QVERIFY(key.handedOn);
    }

    // The radio keys' clicks and long presses go on to the parent (the
    // main window steps the backlight while a panel is open), through a
    // panel over the panel too; knob turns and other events stay here.
    void radioKeysReachTheParent_data()
    {
        QTest::addColumn<bool>("overAnotherPanel");
        QTest::newRow("a panel") << false;
        QTest::newRow("a panel over a panel") << true;
    }
    void radioKeysReachTheParent()
    {
        QFETCH(bool, overAnotherPanel);
        makePanel(5);
        TestPanel* top = panel;
        if (overAnotherPanel) {
            // The first panel is the parent of the second, so an event has to be handed on twice
            // before it reaches the recorder.
            top = new TestPanel(panel, nullptr, 0, 176, 800, 304);
            top->createFunctionButtons(labels(5));
            top->show();
        }
        turnKnob(top, -3);
        turnKnob(top, 2, 1);
        // The event can live on the stack because sendEvent() delivers it before returning and
        // does not take ownership, as postEvent() would.
        auto radioEvent = [top](int type, quint32 code) {
            VRadioEvent e(QEvent::Type(type), code);
            QCoreApplication::sendEvent(top, &e);
        };
        radioEvent(VRadioEvent::Clicked, 216);
        radioEvent(VRadioEvent::UserDefined, 216);
        radioEvent(VRadioEvent::LongPressed, 209);
        QEvent custom(QEvent::Type(QEvent::User + 7));
        QCoreApplication::sendEvent(top, &custom);
        QVERIFY(krtest::waitFor([this] { return parent->radio.size() >= 2; }, 30000));
        // The wait above ends at the second event. This further pass lets surplus ones arrive, so
        // that the exact comparison below can catch them.
        QCoreApplication::processEvents();
        QCOMPARE(parent->radio, (QList<QPair<int, quint32>>{{VRadioEvent::Clicked, 216u},
                                                            {VRadioEvent::LongPressed, 209u}}));
        QCOMPARE(parent->wheels, 0);
        QVERIFY(parent->keys.isEmpty());
        QVERIFY(top->isVisible());
    }

    // An empty label list removes the buttons and hides the bar; a later list that is not empty
    // brings both back.
    void emptyLabelsHideTheBar()
    {
        makePanel(5);
        QVERIFY(panel->functionBar->isVisible());
        panel->createFunctionButtons({});
        // isHidden() asks whether the bar itself was hidden, which does not depend on the
        // visibility of its parents.
        QVERIFY(panel->functionBar->isHidden());
        QVERIFY(panel->functionButtons.isEmpty());
        clickKey(panel, Qt::Key_F1);   // no buttons: the key goes on
        QVERIFY(krtest::waitFor([this] { return parent->keys.size() == 2; }));
        panel->createFunctionButtons(labels(2));
        QVERIFY(!panel->functionBar->isHidden());
        QCOMPARE(panel->functionButtons.size(), 2);
        QCOMPARE(panel->functionButton(1)->objectName(), QStringLiteral("Button_F2"));
        // Exactly one match shows that no button of the first set can still be found under this
        // name after the rebuild.
        QCOMPARE(panel->findChildren<QPushButton*>(QStringLiteral("Button_F1")).size(), 1);
        // Two buttons leave 0 and 1 as the valid indexes. Those just outside, 2 and -1, give a
        // null pointer.
        QVERIFY(!panel->functionButton(2));
        QVERIFY(!panel->functionButton(-1));
    }

    // The handler replaces the button whose clicked signal is still being emitted. That button
    // must outlive the handler, because control returns into it afterwards; hence it may only be
    // deleted later.
    void buttonsRebuiltFromTheirOwnClick()
    {
        makePanel(3);
        QPushButton* b1 = panel->functionButtons.at(0);
        connect(b1, &QPushButton::clicked, panel, [this] { panel->createFunctionButtons(labels(4)); });
        clickKey(panel, Qt::Key_F1);
        QCOMPARE(panel->functionButtons.size(), 4);
        // Carries out pending deleteLater() requests at once. Before that, replaced buttons could
        // still be children of the panel and spoil the count of 4.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(panel->findChildren<QPushButton*>().size(), 4);
    }

    void iconGlyphLabelsSelectIconFont_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pointSize");
        QTest::newRow("icon") << QString(QChar(0xF023)) << "FontAwesome" << 20;
        QTest::newRow("text") << QStringLiteral("EXIT") << "Ubuntu" << 16;
        QTest::newRow("empty") << QString() << "Ubuntu" << 16;
    }
    void iconGlyphLabelsSelectIconFont()
    {
        QFETCH(QString, first);
        QFETCH(QString, family);
        QFETCH(int, pointSize);
        makePanel(0);
        // Text and icon labels are mixed on purpose: the last one is an icon in each row, yet all
        // buttons must follow the first label.
        panel->createFunctionButtons({first, QStringLiteral("NEXT"), QString(QChar(0xF025))});
        for (QPushButton* b : qAsConst(panel->functionButtons)) {
            QCOMPARE(b->font().family(), family);
            QCOMPARE(b->font().pointSize(), pointSize);
        }
    }

    void contentRectangleLiesBetweenTitleAndBar()
    {
        makePanel(5);
        panel->setPanelTitle(QStringLiteral(" WLAN SETTING"));
        const QRect user = panel->userGeometry();
        QCOMPARE(user.x(), 5);
        QCOMPARE(user.width(), 790);
        QVERIFY(user.top() > 4);
        // The bar is 55 high and 4 in from the sides: 304 - 55 = 249 is its top row and 800 - 2 *
        // 4 = 792 its width. The content ends at 304 - 54 = 250, exclusive, so its last row is 249
        // too and the two share that one row.
        QCOMPARE(panel->functionBar->geometry(), QRect(4, 304 - 55, 792, 55));
        QCOMPARE(user.y() + user.height(), 304 - 54);
    }

    void captionsAsPictures()
    {
        makePanel(5);
        QPushButton* b = panel->functionButtons.at(2);
        panel->setFunctionButtonText(2, QStringLiteral("<b>SCAN</b><br>ON"));
        // The caption is drawn into the button's icon and the text is left empty, so code that
        // looks for a caption in text() finds nothing here.
        QVERIFY(b->text().isEmpty());
        QVERIFY(!b->icon().isNull());
        panel->setFunctionButtonText(3, QStringLiteral("WIFI"), QStringLiteral("ON"));
        QVERIFY(panel->functionButtons.at(3)->text().isEmpty());
        QVERIFY(!panel->functionButtons.at(3)->icon().isNull());
        panel->setFunctionButtonText(9, QStringLiteral("A"), QStringLiteral("B"));   // ignored
        panel->setFunctionButtonText(9, QStringLiteral("<b>A</b>"));                  // ignored
        panel->setAllButtonsEnable(false);
        QSignalSpy spy(b, &QPushButton::clicked);
        // The key goes to the panel and not to the button, so Qt's own blocking of input to
        // disabled widgets does not cover this route.
        clickKey(panel, Qt::Key_F3);
        QCOMPARE(spy.count(), 0);   // a disabled button ignores its key
    }
};

KR_TEST_MAIN_GUI(TestVPanel)
#include "tst_vpanel.moc"
