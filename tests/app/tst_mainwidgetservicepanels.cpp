/*
 * Feeds key events to a live main window and checks the two modal dialogs they open, by size, by
 * effect on the stored parameters and by the order of the posts the window sends. One window
 * serves all the tests, so each sets the values it depends on first. A dialog runs its own event
 * loop inside the key call, so the checks on it are queued as a zero-delay timer before the key
 * goes out, and that callback has to close the dialog for the key call to return. The recorded
 * posts are examined only afterwards.
 */
#include "mainwidgettest.h"

#include "dialogfactorymode.h"
#include "dialogswrscanner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

using namespace mwtest;

// The service panels as the window opens them: the factory calibration
// dialog on a held ENTER, the SWR sweep from the tool menu.
class TestMainWidgetServicePanels : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;

    void key(QWidget* to, QEvent::Type type, int k, Qt::KeyboardModifiers mods, const QString& text)
    {
        QKeyEvent e(type, k, mods, text, false, 1);
        QApplication::sendEvent(to, &e);
    }
    // Position of the first post with this key and value, or -1. Both values go through toInt(),
    // so true and 1 count as equal, and a value that is not a number matches 0.
    static int indexOf(const QList<Post>& list, const QString& key, const QVariant& v)
    {
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).first == key && list.at(i).second.toInt() == v.toInt())
                return i;
        return -1;
    }

private slots:
    void initTestCase()
    {
        w = std::make_unique<MainWidget>();
        w->delayInitTimer->stop();
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    void cleanupTestCase() { w.reset(); }

    void heldEnterOpensFactoryModeAndLeavingEndsItsTransmit()
    {
        w->factoryEnabled = true;
        w->paramAdmin->setVfoFront("freq", 14200000);
        auto spy = postSpy(w.get());
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<DialogFactoryMode*>(QApplication::activeModalWidget());
            if (!d)
                return;
            opened = true;
            QCOMPARE(d->size(), QSize(800, w->height() - 300));
            key(d, QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier, "ENTER");   // calibration transmit
            QVERIFY(d->transmitting());
            // Closed while still transmitting, so the caltx 0 and cal 0 looked for below have to
            // come from leaving the dialog.
            d->close();
        });
        key(w.get(), QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, "ENTER");
        // Takes the place of waiting: with the counter put at its limit between press and release,
        // the key counts as held long enough.
        w->enterHoldTicks = w->enterHoldLimit;
        key(w.get(), QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier, "ENTER");
        QVERIFY(opened);
        const QList<Post> p = posts(*spy);
        const int calOn = indexOf(p, "cal", 1);
        const int txOn = indexOf(p, "caltx", 1);
        const int txOff = indexOf(p, "caltx", 0);
        const int calOff = indexOf(p, "cal", 0);
        // One chain proves presence as well as order: a missing post has index -1, so with caltx 1
        // at 5 and no caltx 0 the test 5 < -1 fails.
        QVERIFY(calOn >= 0 && calOn < txOn && txOn < txOff && txOff < calOff);
        w->factoryEnabled = false;
    }

    void enterIsNotCountedWithoutFactoryMode()
    {
        // Only a held ENTER with the factory mode enabled is counted towards
        // the dialog; the display tick counts while it is held.
        w->factoryEnabled = false;
        key(w.get(), QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, "ENTER");
        QVERIFY(!w->enterHeld);
        key(w.get(), QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier, "ENTER");
        w->factoryEnabled = true;
        key(w.get(), QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, "ENTER");
        QVERIFY(w->enterHeld);
        key(w.get(), QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier, "ENTER");
        QVERIFY(!w->enterHeld);
        w->factoryEnabled = false;
    }

    void swrScanFromToolMenuSweepsAndRestores()
    {
        w->paramAdmin->setVfoFront("freq", 14200000);
        // Differs from the 1.0 the scan uses, so lowering and restoring can both be seen.
        w->paramAdmin->setParamItem("wparam", "txpwr", 5.0f);
        key(w.get(), QEvent::KeyPress, Qt::Key_2, Qt::ControlModifier, "^2");
        auto spy = postSpy(w.get());
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<DialogSwrScanner*>(QApplication::activeModalWidget());
            if (!d)
                return;
            opened = true;
            QCOMPARE(d->size(), QSize(800, w->height() - w->scopeRect.top()));
            QCOMPARE(w->paramAdmin->paramItem("wparam", "txpwr").value.toFloat(), 1.0f);
            d->functionButton(0)->click();   // START
            for (int i = 0; i < 12; ++i)
                emit w->sig_postSwrValue(1.3f);
            QVERIFY(w->paramAdmin->vfoFront("freq").value.toInt() != 14200000);
            QVERIFY(d->pointIndex() > 0);
            d->close();
        });
        key(w.get(), QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier, QString());
        key(w.get(), QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier, QString());
        QVERIFY(opened);
        // Closing has only scheduled the deletion and no event loop runs here, so the deferred
        // delete is delivered by hand; the checks on the restored values need the dialog gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<Post> p = posts(*spy);
        const int flagOn = indexOf(p, "tune_flag", 1);
        const int txOn = indexOf(p, "swrt", 1);
        const int flagOff = indexOf(p, "tune_flag", 0);
        QVERIFY(flagOn >= 0 && flagOn < txOn && txOn < flagOff);
        // Deleted later: transmission ends and the VFO and power come back.
        QVERIFY(indexOf(p, "swrt", 0) > txOn);
        QCOMPARE(w->paramAdmin->vfoFront("freq").value.toInt(), 14200000);
        QCOMPARE(w->paramAdmin->paramItem("wparam", "txpwr").value.toFloat(), 5.0f);
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetServicePanels)
#include "tst_mainwidgetservicepanels.moc"
