#include "mainwidgettest.h"

#include "mainwidgetform.h"
#include "vradiochsetting.h"
#include "vradiofiltersetting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

using namespace mwtest;

// The memory-channel list on menu 0's MEMORY key and the twin-filter panel on
// Ctrl+6, as the window opens, feeds and closes them.
class TestMainWidgetMemFilter : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;

    static void key(QWidget* to, QEvent::Type type, int k, Qt::KeyboardModifiers mods, const QString& text)
    {
        QKeyEvent e(type, k, mods, text, false, 1);
        QApplication::sendEvent(to, &e);
    }
    static void tap(QWidget* to, int k)
    {
        key(to, QEvent::KeyPress, k, Qt::NoModifier, QString());
        key(to, QEvent::KeyRelease, k, Qt::NoModifier, QString());
    }
    static void wheel(QWidget* to, int delta, Qt::KeyboardModifiers mods)
    {
        QWheelEvent e(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(to, &e);
    }
    static void drain()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QString filterNumber(QWidget* panel)
    {
        for (QLabel* l : panel->findChildren<QLabel*>())
            if (l->text().startsWith("FILTER "))
                return l->text();
        return QString();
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
    void init()
    {
        w->paramAdmin->setParamItem("wparam", "vm", 0);
        w->paramAdmin->setParamItem("wparam", "lock", 0);
        w->dispItem.lock = 0;
        key(w.get(), QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier, "^1");
        QCOMPARE(w->mfkMenuIndex, 0);
    }

    void memoryKeyOpensTheListOnceAndClosesIt()
    {
        QCOMPARE(VRadioChSetting::instanceCounter, 0);
        tap(w.get(), Qt::Key_F5);
        QPointer<VRadioChSetting> list = w->chSetting;
        QVERIFY(list);
        QCOMPARE(VRadioChSetting::instanceCounter, 1);
        QVERIFY(list->isVisible());
        QVERIFY(!list->isModal());
        QCOMPARE(list->geometry(), QRect(0, w->scopeRect.top() - 50, 800, w->height() - w->scopeRect.top() + 50));
        // The front-panel input reaches the active window: the list.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(list.data()));

        // Keys the list does not use work the window: Ctrl+2 chooses menu 1.
        key(list, QEvent::KeyPress, Qt::Key_2, Qt::ControlModifier, "^2");
        drain();
        QCOMPARE(w->mfkMenuIndex, 1);
        key(list, QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier, "^1");
        drain();
        QCOMPARE(w->mfkMenuIndex, 0);

        // The same key on the window closes the list instead of opening a second.
        tap(w.get(), Qt::Key_F5);
        QVERIFY(list);
        drain();
        QVERIFY(!list);
        QVERIFY(!w->chSetting);
        QCOMPARE(VRadioChSetting::instanceCounter, 0);

        // Opened again, its own EXIT (F5) closes it.
        tap(w.get(), Qt::Key_F5);
        list = w->chSetting;
        QVERIFY(list);
        tap(list, Qt::Key_F5);
        drain();
        QVERIFY(!list);
        QCOMPARE(VRadioChSetting::instanceCounter, 0);
    }

    void filterKeyOpensThePanelOnceAndPassesTheRadioOn()
    {
        VParamAdmin* store = w->paramAdmin;
        store->setVfoFront("mode", 2);
        store->setTwinFilterGroupIndex(0);
        store->setVfoFront("freq", 14074000);
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* panel = qobject_cast<VRadioFilterSetting*>(QApplication::activeModalWidget());
            if (!panel)
                return;
            QPointer<VRadioFilterSetting> guard(panel);
            ran = true;
            QCOMPARE(panel->geometry(), QRect(0, w->scopeRect.top(), 800, 480 - w->scopeRect.top()));
            QCOMPARE(VRadioFilterSetting::instanceCount, 1);

            // A second Ctrl+6 reaching the window opens no second panel.
            key(w.get(), QEvent::KeyPress, Qt::Key_6, Qt::ControlModifier, "^6");
            QCOMPARE(VRadioFilterSetting::instanceCount, 1);
            QCOMPARE(QApplication::activeModalWidget(), panel);

            // The microphone's Enter opens no frequency entry while it runs.
            key(panel, QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, "HMIC-Enter");
            drain();
            QVERIFY(!w->freqEntry);

            // The window's filter report refreshes the panel.
            store->setTwinFilterGroupIndex(2);
            emit w->sig_updateFilter();
            QCOMPARE(filterNumber(panel), QString("FILTER 3"));

            // The tuning knob still tunes; the multi-function knob moves the passband.
            wheel(panel, -1, Qt::KeyboardModifiers(0x1));
            drain();
            QVERIFY(store->vfoFront("freq").value.toInt() > 14074000);
            const auto before = store->twinFilter().passband[0];
            wheel(panel, -1, Qt::NoModifier);
            QCOMPARE(store->twinFilter().passband[0].lo, before.lo + 10.0f);

            // Ctrl+6 on the panel closes it.
            key(panel, QEvent::KeyPress, Qt::Key_6, Qt::ControlModifier, "^6");
            if (guard && guard->isVisible())
                guard->reject();
        });
        key(w.get(), QEvent::KeyPress, Qt::Key_6, Qt::ControlModifier, "^6");
        QVERIFY(ran);
        drain();
        QCOMPARE(VRadioFilterSetting::instanceCount, 0);
        QVERIFY(!QApplication::activeModalWidget());
        store->resetTwinFilter();
        store->setTwinFilterGroupIndex(0);

        // With no panel the microphone's Enter opens the entry again.
        key(w.get(), QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, "HMIC-Enter");
        QVERIFY(w->freqEntry);
        key(w.get(), QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, "HMIC-Enter");
        QVERIFY(!w->freqEntry);
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetMemFilter)
#include "tst_mainwidgetmemfilter.moc"
