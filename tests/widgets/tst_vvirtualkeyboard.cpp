/*
 * Operates an on-screen keyboard dialog through knob turns, the front Enter key and F1 to F5, and
 * checks its text, its selected key, what a receiving widget gets and how the dialog ends. Each
 * test starts with a new keyboard on a parent that records the keys it receives, so a key the
 * keyboard did not use shows up there. Text is typed by turning the knob to a key and clicking
 * Enter, which works just for characters in the key set now shown; a test that needs another set
 * switches to it first.
 */
#include "keyrecorder.h"
#include "krtest.h"
#include "vvirtualkeyboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace uitest;

namespace {

// Makes the keyboard's inner state public, so that the tests can steer by the selected key and
// compare the text itself with the line that displays it.
class TestKeyboard : public VVirtualKeyboard
{
public:
    using VVirtualKeyboard::VVirtualKeyboard;
    using VVirtualKeyboard::functionButtons;
    using VVirtualKeyboard::keyButtons;
    using VVirtualKeyboard::keyIndex;
    using VVirtualKeyboard::keyType;
    using VVirtualKeyboard::textBuffer;
    using VVirtualKeyboard::textLine;

    // The object name holds the plain character, while a caption may differ from it: "&&" for the
    // ampersand, "SPACE" for the blank.
    QString selectedValue() const { return keyButtons.at(keyIndex)->objectName(); }
    // The buffer has the bare text; the visible line adds a "|" at its end as cursor.
    QString text() const { return textBuffer->text(); }
};

} // namespace

class TestVVirtualKeyboard : public QObject
{
    Q_OBJECT

private:
    KeyRecorder* parent = nullptr;
    TestKeyboard* kb = nullptr;

    // Turns the multi-function knob forward until `value` is selected.
    bool turnTo(const QString& value)
    {
        // The limit makes a character missing from the key set end in false instead of an endless
        // loop. It has to stay above the number of keys in the largest set, or keys far ahead
        // would not be found.
        for (int i = 0; i < 60; ++i) {
            if (kb->selectedValue() == value)
                return true;
            turnKnob(kb, -1);
        }
        return false;
    }

    // Types `text` with the knob and the front-panel Enter key.
    bool type(const QString& text)
    {
        for (const QChar c : text) {
            // Stops at the first character that cannot be selected; those before it stay typed.
            if (!turnTo(QString(c)))
                return false;
            clickKey(kb, Qt::Key_Enter, QStringLiteral("ENTER"));
            QCoreApplication::processEvents();
        }
        return true;
    }

private slots:
    void init()
    {
        parent = new KeyRecorder;
        parent->show();
        kb = new TestKeyboard(parent);
        kb->setGeometry(5, 239, 790, 240);
        kb->show();
    }
    void cleanup()
    {
        // Deletes the keyboard too, as it is a child of this window; `kb` must just be cleared,
        // not deleted again.
        delete parent;
        parent = nullptr;
        kb = nullptr;
    }

    void typesTextWithKnobAndEnter()
    {
        // Upper and lower case lie in one set. The knob is turned forward only, so reaching "A",
        // the first key, after "z" also takes the selection round the end.
        QVERIFY(type(QStringLiteral("KRzA")));
        QCOMPARE(kb->text(), QStringLiteral("KRzA"));
        QCOMPARE(kb->textLine->text(), QStringLiteral("KRzA|"));
        QVERIFY(parent->keys.isEmpty());   // Enter was used, not handed on
    }

    void typesNumbersAndPunctuation_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("typed");
        QTest::newRow("digit") << "7" << "7";
        QTest::newRow("ampersand") << "&" << "&";
        QTest::newRow("space") << " " << " ";
        QTest::newRow("quote") << "\"" << "\"";
        QTest::newRow("backslash") << "\\" << "\\";
        // The bar is also the cursor mark of the text line, but the check reads the buffer, where
        // no cursor is added.
        QTest::newRow("bar") << "|" << "|";
    }
    void typesNumbersAndPunctuation()
    {
        QFETCH(QString, value);
        QFETCH(QString, typed);
        clickKey(kb, Qt::Key_F1);
        QCOMPARE(kb->keyType, VVirtualKeyboard::Number);
        QVERIFY(type(value));
        QCOMPARE(kb->text(), typed);
    }

    void ampersandKeyShowsOneAmpersand()
    {
        clickKey(kb, Qt::Key_F1);
        QPushButton* amp = kb->keyButtons.at(15);
        // In a button's caption a single "&" marks a shortcut letter and is not drawn; two of them
        // show one. The name and the code keep the single character.
        QCOMPARE(amp->text(), QStringLiteral("&&"));
        QCOMPARE(amp->objectName(), QStringLiteral("&"));
        QCOMPARE(amp->property("code").toInt(), int('&'));
        QCOMPARE(kb->keyButtons.at(42)->text(), QStringLiteral("SPACE"));
        QVERIFY(kb->keyButtons.at(43)->isHidden());
    }

    void typesAnIpv4Address()
    {
        clickKey(kb, Qt::Key_F1);
        clickKey(kb, Qt::Key_F1);
        QCOMPARE(kb->keyType, VVirtualKeyboard::IPv4);
        QVERIFY(type(QStringLiteral("192.168.10.1")));
        QCOMPARE(kb->text(), QStringLiteral("192.168.10.1"));
    }

    void knobSkipsHiddenKeysAndWraps_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("to");
        QTest::newRow("3 forward") << "3" << -1 << "4";
        QTest::newRow("1 back wraps") << "1" << 1 << ".";
        // Only the sign of the turn counts: -5 moves one key forward, from the last to the first,
        // and 3 in the next row moves one key back.
        QTest::newRow(". forward wraps") << "." << -5 << "1";
        QTest::newRow("6 back") << "6" << 3 << "5";
        QTest::newRow("zero delta") << "8" << 0 << "8";
    }
    void knobSkipsHiddenKeysAndWraps()
    {
        QFETCH(QString, from);
        QFETCH(int, delta);
        QFETCH(QString, to);
        kb->setKeyboardType(VVirtualKeyboard::IPv4);
        QVERIFY(turnTo(from));
        turnKnob(kb, delta, 1);   // every knob moves the selection
        QCOMPARE(kb->selectedValue(), to);
    }

    void f1CyclesKeySets()
    {
        // What the caption reads after the first, second and third F1. It names the set now shown,
        // not the one that F1 would bring next.
        const QStringList captions = {"123,.?", "IPv4", "ABCabc"};
        const QList<VVirtualKeyboard::KeyType> types = {VVirtualKeyboard::Number, VVirtualKeyboard::IPv4,
                                                        VVirtualKeyboard::Alphabet};
        QCOMPARE(kb->functionButtons.at(0)->text(), QStringLiteral("ABCabc"));
        for (int i = 0; i < 3; ++i) {
            // Moves the selection off the first key, so that index 0 after F1 proves a reset.
            turnKnob(kb, -2);
            QVERIFY(kb->keyIndex != 0);
            clickKey(kb, Qt::Key_F1);
            QCOMPARE(kb->keyType, types.at(i));
            QCOMPARE(kb->functionButtons.at(0)->text(), captions.at(i));
            QCOMPARE(kb->keyIndex, 0);
        }
        QCOMPARE(kb->selectedValue(), QStringLiteral("A"));
    }

    void backspaceErases()
    {
        kb->setText(QStringLiteral("abc"));
        QCOMPARE(kb->textLine->text(), QStringLiteral("abc|"));
        clickKey(kb, Qt::Key_F2);
        // The erased character may still be in the event queue when clickKey() returns, hence the
        // wait.
        QVERIFY(krtest::waitFor([this] { return kb->text() == QLatin1String("ab"); }));
        QCOMPARE(kb->textLine->text(), QStringLiteral("ab|"));
    }

    void keysAlsoReachTheReceivingWidget()
    {
        QLineEdit target;
        kb->setReceiveWidget(&target);
        QVERIFY(type(QStringLiteral("Ab")));
        clickKey(kb, Qt::Key_F2);
        QVERIFY(krtest::waitFor([&] { return target.text() == QLatin1String("A"); }));
        // Letters and the erase go to both places, so the buffer and the receiver stay alike: "Ab"
        // becomes "A" in each.
        QCOMPARE(kb->text(), QStringLiteral("A"));
    }

    void enterNeedsAcceptEnter()
    {
        auto* target = new KeyRecorder;
        kb->setReceiveWidget(target);
        kb->setText(QStringLiteral("hello"));
        // Until Enter is accepted, F3 neither clears the text nor sends anything to the receiver.
        clickKey(kb, Qt::Key_F3);   // disabled
        QCoreApplication::processEvents();
        QCOMPARE(kb->text(), QStringLiteral("hello"));
        QVERIFY(target->keys.isEmpty());

        kb->setAcceptEnter(true);
        clickKey(kb, Qt::Key_F3);
        QCOMPARE(kb->text(), QString());
        QVERIFY(krtest::waitFor([&] { return target->keys.size() == 1; }));
        QCOMPARE(target->keys.at(0).key, int(Qt::Key_Enter));
        QCOMPARE(target->keys.at(0).type, QEvent::KeyPress);

        delete target;   // a receiver that goes away is no longer written to
        QVERIFY(type(QStringLiteral("x")));
        // With the letter before and F3 after, this tries typing, erasing and Enter once each with
        // the receiver gone.
        clickKey(kb, Qt::Key_F2);
        clickKey(kb, Qt::Key_F3);
        QCoreApplication::processEvents();
        QCOMPARE(kb->text(), QString());
    }

    void closeAndCancel_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("emitted");
        QTest::newRow("close") << int(Qt::Key_F5) << int(QDialog::Accepted) << 1;
        QTest::newRow("cancel") << int(Qt::Key_F4) << int(QDialog::Rejected) << 0;
    }
    void closeAndCancel()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(int, emitted);
        // exec() makes the dialog modal, and a change of modality takes effect when a window is
        // shown anew, so the keyboard opened by init() is hidden first.
        kb->hide();
        kb->setText(QStringLiteral("10.0.0."));
        kb->setKeyboardType(VVirtualKeyboard::IPv4);
        QSignalSpy spy(kb, &VVirtualKeyboard::sig_textChanged);
        bool acceptedWhenEmitted = true;
        connect(kb, &VVirtualKeyboard::sig_textChanged, this, [&] { acceptedWhenEmitted = kb->isVisible(); });
        // exec() does not return until the dialog closes, so the input is scheduled beforehand and
        // runs inside its event loop.
        QTimer::singleShot(50, kb, [this, key] {
            type(QStringLiteral("7"));
            sendKey(kb, QEvent::KeyPress, Qt::Key_Up, QStringLiteral("HMIC-UP"));
            clickKey(kb, key);
        });
        QCOMPARE(kb->exec(), result);
        QCOMPARE(spy.count(), emitted);
        if (emitted) {
            QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("10.0.0.7"));
            QVERIFY(acceptedWhenEmitted);   // emitted before the dialog closed
        }
        // Lets the handed-on key reach the parent. One entry is expected: the Enter that typed the
        // "7" and the closing key were used by the keyboard.
        QCoreApplication::processEvents();
        QCOMPARE(parent->keys.size(), 1);   // an unused key reaches the parent
        QCOMPARE(parent->keys.at(0).key, int(Qt::Key_Up));
        QCOMPARE(parent->keys.at(0).text, QStringLiteral("HMIC-UP"));
    }

    // A keyboard opened by a request says what it asks; names stay text.
    void promptLineAboveTheText()
    {
        VVirtualKeyboard k;
        k.setGeometry(5, 199, 790, 280);
        QVERIFY(!k.findChild<QLabel*>("prompt"));
        QCOMPARE(k.prompt(), QString());
        k.setPrompt("PASSKEY FOR <b>x</b>");
        k.show();
        QVERIFY(QTest::qWaitForWindowExposed(&k));
        auto* label = k.findChild<QLabel*>("prompt");
        QVERIFY(label);
        // As plain text the "<b>" of a name is shown as typed and cannot format the prompt.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), QString("PASSKEY FOR <b>x</b>"));
        QVERIFY(label->isVisible());
        // Above the text line.
        QLineEdit* line = nullptr;
        // The search also returns hidden line edits, so the visible one is picked for comparing
        // positions.
        for (QLineEdit* e : k.findChildren<QLineEdit*>()) {
            if (e->isVisible())
                line = e;
        }
        QVERIFY(line);
        QVERIFY(label->geometry().bottom() < line->geometry().top());
        // An empty prompt hides the label but leaves it in place, so the pointer can still be
        // asked.
        k.setPrompt(QString());
        QVERIFY(!label->isVisible());
    }
};

KR_TEST_MAIN_GUI(TestVVirtualKeyboard)
#include "tst_vvirtualkeyboard.moc"
