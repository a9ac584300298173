// The window side of the input worker: the Qt events it builds from the
// worker's plain values, and the window that takes them.
#include "krtest.h"
#include "vradioevent.h"
#include "vwindowinputsink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>

#include <thread>

namespace {

// A window that keeps every input event it is sent, field by field.
class InputWindow : public QWidget
{
public:
    struct Seen
    {
        int type = 0;
        int key = 0;
        int modifiers = 0;
        QString text;
        bool autoRepeat = false;
        int count = 0;
        QPoint angleDelta;
        QPoint pixelDelta;
        quint32 code = 0;
    };
    QList<Seen> seen;

    // Short lines for the routing cases: "key+ <key hex>", "key- ...", "wheel <delta>".
    QStringList lines() const
    {
        QStringList out;
        for (const Seen& s : seen) {
            if (s.type == QEvent::Wheel)
                out << QStringLiteral("wheel %1").arg(s.angleDelta.y());
            else
                out << QStringLiteral("key%1 %2").arg(s.type == QEvent::KeyPress ? '+' : '-').arg(s.key, 0, 16);
        }
        return out;
    }

protected:
    bool event(QEvent* e) override
    {
        Seen s;
        s.type = int(e->type());
        switch (s.type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* k = static_cast<QKeyEvent*>(e);
            s.key = k->key();
            s.modifiers = int(k->modifiers());
            s.text = k->text();
            s.autoRepeat = k->isAutoRepeat();
            s.count = k->count();
            break;
        }
        case QEvent::Wheel: {
            const auto* w = static_cast<QWheelEvent*>(e);
            s.modifiers = int(w->modifiers());
            s.angleDelta = w->angleDelta();
            s.pixelDelta = w->pixelDelta();
            break;
        }
        case VRadioEvent::Clicked:
        case VRadioEvent::LongPressed:
            s.code = static_cast<VRadioEvent*>(e)->code();
            break;
        default:
            return QWidget::event(e);
        }
        seen << s;
        return true;
    }
};

} // namespace

class TestVWindowInputSink : public QObject
{
    Q_OBJECT
private:
    InputWindow* m_window = nullptr;
    VWindowInputSink m_sink;

private slots:
    void initTestCase()
    {
        m_window = new InputWindow;
        m_window->show();
        QApplication::setActiveWindow(m_window);
        QVERIFY(QApplication::activeWindow() == m_window);
    }
    void cleanupTestCase() { delete m_window; }
    void init()
    {
        QApplication::setActiveWindow(m_window);
        QCoreApplication::processEvents();
        m_window->seen.clear();
    }

    // First on purpose: the worker is the first to post in the program, from
    // its own thread, and what it posts must still be delivered in the GUI
    // thread once that thread has gone.
    void callsFromTheWorkerThreadReachTheWindow()
    {
        std::thread worker([this] {
            m_sink.key(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier, QString(), false);
            m_sink.key(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier, QString(), false);
            m_sink.wheel(-1, Qt::KeyboardModifiers(Qt::KeyboardModifier(1)));
        });
        worker.join();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->seen.size(), 3, 10000);
        QCOMPARE(m_window->lines(), QStringList({"key+ 1000031", "key- 1000031", "wheel -1"}));
    }

    // Each call arrives as one Qt event at the active window, not at another
    // window that is open: keys never auto-repeated, count 1; the knob's raw
    // step count as the vertical angle delta (not multiples of 120).
    void eachCallArrivesAsItsEventAtTheActiveWindow_data()
    {
        QTest::addColumn<QString>("call");   // "key", "wheel" or "radio"
        QTest::addColumn<int>("type");       // the type handed in; the wheel's is the event's
        QTest::addColumn<int>("value");      // key, delta or key-table code
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("F1 press") << "key" << int(QEvent::KeyPress) << int(Qt::Key_F1) << 0 << QString();
        QTest::newRow("ENTER release with its text")
            << "key" << int(QEvent::KeyRelease) << int(Qt::Key_Enter) << 0 << QStringLiteral("ENTER");
        QTest::newRow("menu key Ctrl+3") << "key" << int(QEvent::KeyPress) << int(Qt::Key_3)
                                         << int(Qt::ControlModifier) << QStringLiteral("^3");
        QTest::newRow("microphone TUNE release") << "key" << int(QEvent::KeyRelease) << int(Qt::Key_T)
                                                 << int(Qt::ControlModifier) << QStringLiteral("HMIC-TUNE");
        QTest::newRow("built-in PTT") << "key" << int(QEvent::KeyPress) << int(Qt::Key_Play) << 0
                                      << QStringLiteral("BIULT-IN");
        // A held key's repeats stay marked, as a desktop keyboard's do.
        QTest::newRow("built-in PTT held") << "repeat" << int(QEvent::KeyPress) << int(Qt::Key_Play) << 0
                                           << QStringLiteral("BIULT-IN");
        QTest::newRow("F3 held") << "repeat" << int(QEvent::KeyPress) << int(Qt::Key_F3) << 0 << QString();
        QTest::newRow("main tuning knob, modifier value 1") << "wheel" << int(QEvent::Wheel) << 5 << 1 << QString();
        QTest::newRow("second tuning control, Alt")
            << "wheel" << int(QEvent::Wheel) << -1 << int(Qt::AltModifier) << QString();
        QTest::newRow("multi-function knob, no modifier") << "wheel" << int(QEvent::Wheel) << -2 << 0 << QString();
        QTest::newRow("click 221") << "radio" << int(VRadioEvent::Clicked) << 221 << 0 << QString();
        QTest::newRow("long press 208") << "radio" << int(VRadioEvent::LongPressed) << 208 << 0 << QString();
    }
    void eachCallArrivesAsItsEventAtTheActiveWindow()
    {
        QFETCH(QString, call);
        QFETCH(int, type);
        QFETCH(int, value);
        QFETCH(int, modifiers);
        QFETCH(QString, text);

        InputWindow active;
        active.show();
        QApplication::setActiveWindow(&active);
        QVERIFY(QApplication::activeWindow() == &active);

        const auto mods = Qt::KeyboardModifiers(QFlag(modifiers));
        const bool repeat = call == QLatin1String("repeat");
        if (call == QLatin1String("key") || repeat)
            m_sink.key(QEvent::Type(type), value, mods, text, repeat);
        else if (call == QLatin1String("wheel"))
            m_sink.wheel(value, mods);
        else
            m_sink.radioEvent(QEvent::Type(type), quint32(value));

        QTRY_COMPARE_WITH_TIMEOUT(active.seen.size(), 1, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(active.seen.size(), 1);
        QCOMPARE(m_window->seen.size(), 0);
        const InputWindow::Seen& s = active.seen.first();
        QCOMPARE(s.type, type);
        if (call == QLatin1String("key") || repeat) {
            QCOMPARE(s.key, value);
            QCOMPARE(s.modifiers, modifiers);
            QCOMPARE(s.text, text);
            QCOMPARE(s.autoRepeat, repeat);
            QCOMPARE(s.count, 1);
        } else if (call == QLatin1String("wheel")) {
            QCOMPARE(s.angleDelta, QPoint(0, value));
            QCOMPARE(s.pixelDelta, QPoint(0, 0));
            QCOMPARE(s.modifiers, modifiers);
        } else {
            QCOMPARE(s.code, quint32(value));
        }
        active.hide();
    }

    // With no active window (no window manager hands the focus back when a
    // panel closes) the keys still reach the program: an open modal panel
    // first, else the main window.
    void withoutActiveWindowTheOpenPanelOrTheWindowGetsThem()
    {
        QApplication::setActiveWindow(nullptr);
        m_sink.key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), false);
        m_sink.wheel(-1, Qt::NoModifier);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->seen.size(), 2, 10000);
        QCOMPARE(m_window->lines(), QStringList({"key+ 1000030", "wheel -1"}));
        m_window->seen.clear();

        InputWindow panel;
        panel.setWindowModality(Qt::ApplicationModal);
        panel.show();
        QApplication::setActiveWindow(nullptr);
        m_sink.key(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, QString(), false);
        QTRY_COMPARE_WITH_TIMEOUT(panel.seen.size(), 1, 10000);
        QCOMPARE(panel.lines(), QStringList({"key- 1000030"}));
        QCoreApplication::processEvents();
        QCOMPARE(m_window->lines(), QStringList());
        panel.hide();
    }

    // A modal panel just shown, its activation not yet in: the window it
    // blocks is still the active one, and the panel takes the keys; a window
    // the panel opens, once active, takes them itself.
    void aModalPanelTakesTheKeysBeforeItIsActive()
    {
        InputWindow panel;
        panel.setWindowModality(Qt::ApplicationModal);
        panel.show();
        QApplication::setActiveWindow(m_window);
        m_sink.key(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, QString(), false);
        QTRY_COMPARE_WITH_TIMEOUT(panel.seen.size(), 1, 10000);
        QCOMPARE(panel.lines(), QStringList({"key+ 1000034"}));

        auto* own = new InputWindow;
        own->setParent(&panel, Qt::Dialog);
        own->show();
        QApplication::setActiveWindow(own);
        m_sink.key(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier, QString(), false);
        QTRY_COMPARE_WITH_TIMEOUT(own->seen.size(), 1, 10000);
        QCOMPARE(own->lines(), QStringList({"key- 1000034"}));
        QCoreApplication::processEvents();
        QCOMPARE(panel.seen.size(), 1);
        QCOMPARE(m_window->lines(), QStringList());
        panel.hide();
    }

    // A key watch sees each key before any window does, whichever window is
    // active, also with none; a key it takes reaches no window, the others
    // still do; knobs and key-table events pass it by.
    void keyWatchSeesEveryKeyBeforeTheWindow_data()
    {
        QTest::addColumn<bool>("withWindow");
        QTest::addColumn<bool>("take");
        QTest::newRow("watched and delivered") << true << false;
        QTest::newRow("taken by the watch") << true << true;
        QTest::newRow("no window to deliver to") << false << false;
    }
    void keyWatchSeesEveryKeyBeforeTheWindow()
    {
        QFETCH(bool, withWindow);
        QFETCH(bool, take);
        QObject owner;
        QStringList watched;
        watch_key_events(&owner, [&](const QKeyEvent& k) {
            // The window has not had the event yet.
            watched << QStringLiteral("%1 %2 %3 seen before:%4")
                           .arg(k.type() == QEvent::KeyPress ? '+' : '-')
                           .arg(k.key(), 0, 16)
                           .arg(k.text())
                           .arg(m_window->seen.size());
            return take;
        });
        if (!withWindow)
            m_window->hide();
        QApplication::setActiveWindow(withWindow ? m_window : nullptr);

        m_sink.key(QEvent::KeyPress, Qt::Key_Play, Qt::NoModifier, QStringLiteral("BIULT-IN"), false);
        m_sink.wheel(-1, Qt::NoModifier);
        m_sink.radioEvent(QEvent::Type(VRadioEvent::Clicked), 221);
        m_sink.key(QEvent::KeyRelease, Qt::Key_Play, Qt::NoModifier, QStringLiteral("BIULT-IN"), false);
        QTRY_COMPARE_WITH_TIMEOUT(watched.size(), 2, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(watched, QStringList({"+ 1020005 BIULT-IN seen before:0",
                                       QStringLiteral("- 1020005 BIULT-IN seen before:%1")
                                           .arg(withWindow ? (take ? 2 : 3) : 0)}));
        QList<int> types;
        for (const InputWindow::Seen& seen : m_window->seen)
            types << seen.type;
        if (!withWindow)
            QCOMPARE(types, QList<int>());
        else if (take)
            QCOMPARE(types, QList<int>({QEvent::Wheel, VRadioEvent::Clicked}));
        else
            QCOMPARE(types, QList<int>({QEvent::KeyPress, QEvent::Wheel, VRadioEvent::Clicked, QEvent::KeyRelease}));
        m_window->show();
    }

    // A watch goes with its owner; the keys reach the window as before.
    void keyWatchEndsWithItsOwner()
    {
        int calls = 0;
        auto* owner = new QObject;
        watch_key_events(owner, [&](const QKeyEvent&) {
            ++calls;
            return true;
        });
        m_sink.key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), false);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
        QCOMPARE(m_window->seen.size(), 0);
        delete owner;
        m_sink.key(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, QString(), false);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->seen.size(), 1, 10000);
        QCOMPARE(calls, 1);
    }
};

KR_TEST_MAIN_GUI(TestVWindowInputSink)
#include "tst_vwindowinputsink.moc"
