#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QtTest>

#include <functional>

// A "Please Wait" box's EXIT case: which key press, whether it is
// auto-repeated, and whether it ends the box (only a real EXIT, F5, does).
namespace krtest {

inline void addExitKeyRows()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("ends");
    QTest::newRow("EXIT") << int(Qt::Key_F5) << false << true;
    QTest::newRow("EXIT auto-repeated") << int(Qt::Key_F5) << true << false;
    QTest::newRow("another key") << int(Qt::Key_F1) << false << false;
}

// tick() is called from the box's own ticks once it is busy: the first call
// presses the key; a later one finds the box still open and ends it with
// `end`.
struct ExitKeyProbe
{
    int key = 0;
    bool autoRepeat = false;
    bool ends = false;   // what the row expects
    bool sent = false;
    bool stayed = false;

    // The current row of addExitKeyRows().
    static ExitKeyProbe fromRow()
    {
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, ends);
        ExitKeyProbe probe;
        probe.key = key;
        probe.autoRepeat = autoRepeat;
        probe.ends = ends;
        return probe;
    }

    void tick(QWidget* box, const std::function<void()>& end)
    {
        if (!sent) {
            sent = true;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
            QCoreApplication::sendEvent(box, &press);
            return;
        }
        stayed = true;
        end();
    }
};

} // namespace krtest
