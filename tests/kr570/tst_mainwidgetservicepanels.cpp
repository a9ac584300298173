#include "mainwidgettest.h"

#include "dialogfactorymode.h"
#include "dialogswrscanner.h"
#include "windowinput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>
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
            key(d, QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, "ENTER");   // calibration transmit
            key(d, QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier, "ENTER");
            QVERIFY(d->transmitting());
            d->close();
        });
        key(w.get(), QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, "ENTER");
        w->enterHoldTicks = w->enterHoldLimit;
        key(w.get(), QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier, "ENTER");
        QVERIFY(opened);
        const QList<Post> p = posts(*spy);
        const int calOn = indexOf(p, "cal", 1);
        const int txOn = indexOf(p, "caltx", 1);
        const int txOff = indexOf(p, "caltx", 0);
        const int calOff = indexOf(p, "cal", 0);
        QVERIFY(calOn >= 0 && calOn < txOn && txOn < txOff && txOff < calOff);
        w->factoryEnabled = false;
    }

    // The backlight key while a service panel is open: the panel hands its
    // click on, and the window steps the level as it does without a panel.
    void backlightKeyStepsWhileAServicePanelIsOpen_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::newRow("SWR SCAN") << "DialogSwrScanner";
        QTest::newRow("calibration") << "DialogFactoryMode";
    }
    void backlightKeyStepsWhileAServicePanelIsOpen()
    {
        QFETCH(QString, panel);
        w->paramAdmin->setParamItem("wparam", "bllevel", 2);
        bool opened = false;
        bool stepped = false;
        QTimer::singleShot(0, [&] {
            QWidget* d = QApplication::activeModalWidget();
            if (!d)
                return;
            auto closing = qScopeGuard([d] { d->close(); });
            opened = d->inherits(qPrintable(panel));
            krtest::sendRadioEvent(d, 1000, 216);
            stepped = krtest::waitFor([&] { return w->paramAdmin->paramItem("wparam", "bllevel").value.toInt() == 3; },
                                      30000);
        });
        if (panel == QLatin1String("DialogSwrScanner"))
            w->openSwrScanner();
        else
            w->openFactoryMode();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(opened);
        QVERIFY(stepped);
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
        w->paramAdmin->setParamItem("wparam", "txpwr", 5.0f);
        w->paramAdmin->setParamItem("wparam", "swrs_span", 5000);
        key(w.get(), QEvent::KeyPress, Qt::Key_2, Qt::ControlModifier, "^2");
        auto spy = postSpy(w.get());
        QSignalSpy first(w.get(), &MainWidget::sig_postParamItemFirst);
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<DialogSwrScanner*>(QApplication::activeModalWidget());
            if (!d)
                return;
            opened = true;
            // Closed whatever the checks below find, so the modal loop ends.
            auto closing = qScopeGuard([d] { d->close(); });
            QCOMPARE(d->size(), QSize(800, w->height() - w->scopeRect.top()));
            // Opened, not started: the board is not set up for the sweep
            // (a PTT or CAT transmission meanwhile goes out as the operator
            // set it).
            QCOMPARE(w->paramAdmin->paramItem("wparam", "txpwr").value.toFloat(), 5.0f);
            QCOMPARE(indexOf(posts(*spy), "tune_flag", 1), -1);
            d->functionButton(0)->click();   // START
            QCOMPARE(w->paramAdmin->paramItem("wparam", "txpwr").value.toFloat(), 1.0f);
            // Readings count once the link says the board has the point.
            for (int point = 0; point < 3; ++point) {
                w->slot_slaveReportMessageEx("vfoa:freq", 14200000 + 5000 * (point - 25));
                for (int i = 0; i < 5; ++i)
                    emit w->sig_postSwrValue(1.3f);
            }
            QCOMPARE(d->pointIndex(), 3);
            // The store keeps the operator's frequency throughout.
            QCOMPARE(w->paramAdmin->vfoFront("freq").value.toInt(), 14200000);
        });
        key(w.get(), QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier, QString());
        key(w.get(), QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier, QString());
        QVERIFY(opened);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<Post> p = posts(*spy);
        const int flagOn = indexOf(p, "tune_flag", 1);
        const int tuned = indexOf(p, "vfoa:freq", 14200000 - 25 * 5000);
        const int txOn = indexOf(p, "swrt", 1);
        const int flagOff = indexOf(p, "tune_flag", 0);
        // The first point is tuned before the transmitter is keyed, the
        // tune flag set with the key-on; each point is the frequency alone.
        QVERIFY(tuned >= 0 && tuned < flagOn && flagOn < txOn && txOn < flagOff);
        QCOMPARE(p.at(txOn + 1), Post("vfoa:freq", 14200000 - 24 * 5000));
        // EXIT released the transmitter ahead of the queue, the retune that
        // may still wait dropped, and the board went back to the VFO.
        QVERIFY(!first.isEmpty());
        QCOMPARE(first.at(0).at(0).toString(), QStringLiteral("swrt"));
        QCOMPARE(first.at(0).at(1).toInt(), 0);
        QCOMPARE(first.at(0).at(2).toStringList(), QStringList{"vfoa:freq"});
        QVERIFY(indexOf(p, "vfoa:freq", 14200000) > txOn);
        QCOMPARE(w->paramAdmin->vfoFront("freq").value.toInt(), 14200000);
        QCOMPARE(w->paramAdmin->paramItem("wparam", "txpwr").value.toFloat(), 5.0f);
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetServicePanels)
#include "tst_mainwidgetservicepanels.moc"
