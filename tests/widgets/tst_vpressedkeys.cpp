#include "keyrecorder.h"
#include "krtest.h"
#include "vpressedkeys.h"

#include <QSignalSpy>
#include <QTest>

using namespace uitest;

// A window acts on a key's release only when it saw the press; any other
// release goes on to its parent, where the window that saw the press may be.
namespace {

// Key events as short words: "P1" a press of F1, "R1" its release, "p1" and
// "r1" the same marked auto-repeated. "E" is the front ENTER and "M" the hand
// microphone's Enter: one key code, told apart by their texts.
const QString kFrontEnter = QStringLiteral("ENTER");
const QString kMicEnter = QStringLiteral("HMIC-Enter");

QString keyName(int key, const QString& text)
{
    if (key == Qt::Key_Enter)
        return text == kMicEnter ? QStringLiteral("M") : QStringLiteral("E");
    return QString::number(key - Qt::Key_F1 + 1);
}

QString word(QEvent::Type type, int key, const QString& text, bool autoRepeat)
{
    const QChar kind = type == QEvent::KeyPress ? QLatin1Char(autoRepeat ? 'p' : 'P')
                                                : QLatin1Char(autoRepeat ? 'r' : 'R');
    return kind + keyName(key, text);
}

QString words(const QList<KeyRecorder::Key>& keys)
{
    QStringList out;
    for (const KeyRecorder::Key& k : keys)
        out << word(k.type, k.key, k.text, k.autoRepeat);
    return out.join(QLatin1Char(' '));
}

void sendWord(QWidget* to, const QString& w)
{
    const QChar kind = w.at(0);
    const bool press = kind == QLatin1Char('P') || kind == QLatin1Char('p');
    const bool repeat = kind == QLatin1Char('p') || kind == QLatin1Char('r');
    const QString name = w.mid(1);
    int key = Qt::Key_Enter;
    QString text;
    if (name == QLatin1String("E"))
        text = kFrontEnter;
    else if (name == QLatin1String("M"))
        text = kMicEnter;
    else
        key = Qt::Key_F1 + name.toInt() - 1;
    sendKey(to, press ? QEvent::KeyPress : QEvent::KeyRelease, key, text, repeat);
}

void sendWords(QWidget* to, const QString& sequence)
{
    for (const QString& w : sequence.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        sendWord(to, w);
}

// Runs every event posted so far and those they post in turn, so handed-on
// copies arrive and a release lost on the way is noticed.
void settle()
{
    for (int i = 0; i < 50; ++i)
        QCoreApplication::sendPostedEvents();
}

// A panel that hands every key press to its parent, as the memory list does,
// and its releases too or none of them.
class HandingOn : public KeyRecorder
{
public:
    bool releasesHandedOn = false;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        KeyRecorder::keyPressEvent(e);
        handOn(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        KeyRecorder::keyReleaseEvent(e);
        if (releasesHandedOn)
            handOn(e);
    }

private:
    void handOn(QKeyEvent* e)
    {
        QCoreApplication::postEvent(parentWidget(), new QKeyEvent(e->type(), e->key(), e->modifiers(), e->text()));
    }
};

QString forgottenWords(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << keyName(args.at(0).toInt(), args.at(1).toString());
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestVPressedKeys : public QObject
{
    Q_OBJECT

private slots:
    void releaseActsOnlyAfterItsPress_data()
    {
        QTest::addColumn<bool>("handsOn");    // the window hands unused keys to its parent
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("acted");   // what the window handled
        QTest::addColumn<QString>("passed");  // what went on to its parent
        QTest::newRow("press and release") << true << "P1 R1" << "P1 R1" << "";
        QTest::newRow("release alone") << true << "R1" << "" << "R1";
        QTest::newRow("auto-repeated release alone") << true << "r1" << "" << "r1";
        QTest::newRow("desktop auto-repeat") << true << "P1 r1 p1 r1 p1 R1" << "P1 r1 p1 r1 p1 R1" << "";
        QTest::newRow("front-panel auto-repeat") << true << "P1 p1 p1 R1" << "P1 p1 p1 R1" << "";
        QTest::newRow("second release") << true << "P1 R1 R1" << "P1 R1" << "R1";
        QTest::newRow("another key's release") << true << "P1 R2 R1" << "P1 R1" << "R2";
        QTest::newRow("two keys held") << true << "P1 P2 R1 R2" << "P1 P2 R1 R2" << "";
        QTest::newRow("pressed again") << true << "R1 P1 R1" << "P1 R1" << "R1";
        QTest::newRow("release alone, dropped") << false << "R1 r2" << "" << "";
        QTest::newRow("press and release, dropped") << false << "P1 R1 R1" << "P1 R1" << "";
        // One key code, two keys: each release belongs to its own press.
        QTest::newRow("ENTER and HMIC-Enter interleaved") << true << "PE PM RE RM" << "PE PM RE RM" << "";
        QTest::newRow("HMIC-Enter pressed and released while ENTER is held")
            << true << "PE PM RM RE" << "PE PM RM RE" << "";
        QTest::newRow("HMIC-Enter released alone while ENTER is held") << true << "PE RM RE" << "PE RE" << "RM";
        QTest::newRow("ENTER released alone while HMIC-Enter is held") << true << "PM RE RM" << "PM RM" << "RE";
    }
    void releaseActsOnlyAfterItsPress()
    {
        QFETCH(bool, handsOn);
        QFETCH(QString, sent);
        QFETCH(QString, acted);
        QFETCH(QString, passed);
        KeyRecorder parent;
        auto* window = new KeyRecorder;
        window->setParent(&parent, Qt::Dialog);
        VPressedKeys::guard(window, handsOn ? VPressedKeys::ToParent : VPressedKeys::Dropped);
        sendWords(window, sent);
        QCOMPARE(words(window->keys), acted);
        // Handed on as it came, once the window's handler has returned, and
        // marked as a copy: the parent's function buttons do not act on it.
        QCoreApplication::processEvents();
        QCOMPARE(words(parent.keys), passed);
        for (const KeyRecorder::Key& k : qAsConst(parent.keys))
            QVERIFY(k.handedOn);
        for (const KeyRecorder::Key& k : qAsConst(window->keys))
            QVERIFY(!k.handedOn);
    }

    // A panel opened over the window while a key is held: the release it
    // gets goes back to the window, which saw the press. A window without a
    // parent drops a release it did not see pressed.
    void releaseReachesTheWindowThatSawThePress()
    {
        KeyRecorder window;
        VPressedKeys::guard(&window);
        auto* panel = new KeyRecorder;
        panel->setParent(&window, Qt::Dialog);
        VPressedKeys::guard(panel);

        sendWords(&window, "P3");
        sendWords(panel, "R3");
        QCoreApplication::processEvents();
        QCOMPARE(words(window.keys), QString("P3 R3"));
        QVERIFY(panel->keys.isEmpty());

        sendWords(&window, "R4");
        sendWords(panel, "P5 R5");
        QCoreApplication::processEvents();
        QCOMPARE(words(window.keys), QString("P3 R3"));
        QCOMPARE(words(panel->keys), QString("P5 R5"));
    }

    // The rows whose release is handed on from a panel also pin the guard's
    // wait for that copy: one queue turn fewer and the window under the
    // panel forgets the key before the copy arrives.
    //
    // The main window "m" with two panels over it: "c" hands its presses
    // on (and its releases when the row says so), "o" hands on only the
    // releases it did not see pressed. Words are "<window>:<key word>", or
    // "o:show" and "o:hide". Whatever went on between, a window acts only on
    // releases of keys still down for it; the main window says which keys it
    // forgot.
    void releaseThatWentElsewhereIsForgotten_data()
    {
        QTest::addColumn<bool>("releasesHandedOn");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("acted");       // by the main window
        QTest::addColumn<QString>("forgotten");   // by the main window
        QTest::addColumn<QString>("otherActed");  // by "o"
        QTest::newRow("press and release handed on") << true << "c:P1 c:R1" << "P1 R1" << "" << "";
        QTest::newRow("press handed on, release lost, a later lone release")
            << false << "c:P1 c:R1 m:R1" << "P1" << "1" << "";
        QTest::newRow("press handed on, release lost, pressed in a panel that closed on it")
            << false << "c:P1 c:R1 o:P1 m:R1" << "P1" << "1" << "P1";
        QTest::newRow("held in the window, pressed in a panel that closed on it")
            << false << "m:P2 o:P2 m:R2" << "P2" << "2" << "P2";
        QTest::newRow("held in the window, released over a panel") << false << "m:P2 o:R2" << "P2 R2" << "" << "";
        QTest::newRow("held in the window, pressed again through a panel that loses the release")
            << false << "m:P2 c:P2 c:R2 m:R2" << "P2 P2" << "2 2" << "";
        QTest::newRow("held in a panel that hid, released there later")
            << false << "o:show o:P3 o:hide o:show o:R3" << "" << "" << "P3";
        QTest::newRow("ENTER held in the window, HMIC-Enter clicked over a panel")
            << false << "m:PE o:PM o:RM m:RE" << "PE RE" << "" << "PM RM";
        QTest::newRow("ENTER held in the window, HMIC-Enter handed on and its release lost")
            << false << "m:PE c:PM c:RM m:RE" << "PE PM RE" << "M" << "";
    }
    void releaseThatWentElsewhereIsForgotten()
    {
        QFETCH(bool, releasesHandedOn);
        QFETCH(QString, sent);
        QFETCH(QString, acted);
        QFETCH(QString, forgotten);
        QFETCH(QString, otherActed);
        KeyRecorder window;
        QSignalSpy forgot(VPressedKeys::guard(&window), &VPressedKeys::forgotten);
        auto* handing = new HandingOn;
        handing->releasesHandedOn = releasesHandedOn;
        handing->setParent(&window, Qt::Dialog);
        VPressedKeys::guard(handing, VPressedKeys::Dropped);
        auto* other = new KeyRecorder;
        other->setParent(&window, Qt::Dialog);
        VPressedKeys::guard(other);
        const QHash<QString, QWidget*> windows{{"m", &window}, {"c", handing}, {"o", other}};

        for (const QString& step : sent.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QWidget* to = windows.value(step.section(QLatin1Char(':'), 0, 0));
            const QString what = step.section(QLatin1Char(':'), 1);
            if (what == QLatin1String("show"))
                to->show();
            else if (what == QLatin1String("hide"))
                to->hide();
            else
                sendWord(to, what);
            settle();
        }
        QCOMPARE(words(window.keys), acted);
        QCOMPARE(forgottenWords(forgot), forgotten);
        QCOMPARE(words(other->keys), otherActed);
    }
};

KR_TEST_MAIN_GUI(TestVPressedKeys)
#include "tst_vpressedkeys.moc"
