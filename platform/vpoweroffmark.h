#pragma once

#include <QObject>
#include <QString>

// The process-wide mark of a power-off under way. Set first thing when any
// power-off begins (the power key, a power fail, a low battery), before the
// transmitter is let go, it makes every request line and keying path refuse
// to key until the program ends; only a power-off command that failed lifts
// it again, so the radio stays usable, and the windows tell the operator.
// The input worker ignores every press made while it stands (until that
// key's release), so only a press made after the failure keys. Reading and
// setting never wait; safe from any thread.
class VPowerOffMark : public QObject
{
    Q_OBJECT
public:
    static VPowerOffMark& instance();

    // Whether a power-off is under way: nothing may key.
    static bool isSet();
    // The sequence begins.
    static void set();
    // The sequence failed (`reason` for the log and the screen): lifted and
    // told through `failed`.
    static void fail(const QString& reason);
    // Lifted without a word (a test that goes on after a power-off).
    static void lift();
    // Runs the power-off command `line` (blocks until it returns); one that
    // failed is `fail`ed with its error and exit status. Says whether it ran.
    static bool runCommand(const QString& line);

    // Made where the program ends, around the join of the thread that may
    // run the power-off command: a command running is let go on for at most
    // boundMs, then ended (the making blocks that long at most); while it
    // lives, one started later gets what is left of the bound, none once it
    // has passed.
    class QuitBound
    {
    public:
        explicit QuitBound(int boundMs);
        ~QuitBound();
        QuitBound(const QuitBound&) = delete;
        QuitBound& operator=(const QuitBound&) = delete;
    };

signals:
    // Emitted in the thread that failed; connect queued to a window.
    void failed(const QString& reason);

private:
    VPowerOffMark() = default;
};
