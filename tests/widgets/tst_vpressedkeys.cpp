#include "keyrecorder.h"
#include "krtest.h"
#include "vpressedkeys.h"

#include <QTest>

using namespace uitest;

// A window acts on a key's release only when it saw the press; any other
// release goes on to its parent, where the window that saw the press may be.
namespace {

// Key events as short words: "P1" a press of F1, "R1" its release, "p1" and
// "r1" the same marked auto-repeated.
QString word(QEvent::Type type, int key, bool autoRepeat)
{
    const QChar kind = type == QEvent::KeyPress ? QLatin1Char(autoRepeat ? 'p' : 'P')
                                                : QLatin1Char(autoRepeat ? 'r' : 'R');
    return kind + QString::number(key - Qt::Key_F1 + 1);
}

QString words(const QList<KeyRecorder::Key>& keys)
{
    QStringList out;
    for (const KeyRecorder::Key& k : keys)
        out << word(k.type, k.key, k.autoRepeat);
    return out.join(QLatin1Char(' '));
}

void sendWords(QWidget* to, const QString& sequence)
{
    for (const QString& w : sequence.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar kind = w.at(0);
        const bool press = kind == QLatin1Char('P') || kind == QLatin1Char('p');
        const bool repeat = kind == QLatin1Char('p') || kind == QLatin1Char('r');
        sendKey(to, press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_F1 + w.midRef(1).toInt() - 1, QString(),
                repeat);
    }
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
        // Handed on as it came, once the window's handler has returned.
        QCoreApplication::processEvents();
        QCOMPARE(words(parent.keys), passed);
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
};

KR_TEST_MAIN_GUI(TestVPressedKeys)
#include "tst_vpressedkeys.moc"
