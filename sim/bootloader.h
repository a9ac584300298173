#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class SimBoard;
class SimControl;
class SimPtyNode;

// The board's boot loader on the report line, entered by host command
// 0x800A: reports stop, 'c' is answered 'y', 'r' (erase) and 'p' (program)
// 'g', then an XMODEM-1K image is received with every block's CRC-16 checked.
// At the end the image, its 0xFF padding stripped, is compared with the file
// the control line named, and the board starts again (reports resume).
//
// The older board's loader is entered by its reset line instead and greets
// first (enterGreeting): 'A' (after any wrong bytes asked for), then one
// non-zero byte to each of 'r' and 'p' unless muted. Left without a command
// for the receive time-out, it starts the application again, unless it has
// erased the flash: then it waits, silent, for the next reset. A reset
// restarts it whatever it was doing.
class SimBootLoader : public QObject
{
    Q_OBJECT
public:
    enum class State { Off, Command, Receive };

    SimBootLoader(SimBoard* board, SimPtyNode* line, QObject* parent = nullptr);

    void enter();
    void enterGreeting();
    // The reset with the boot line high: the application runs again, when
    // the loader has not erased it.
    void startApplication();
    void leave();
    void onInput(const QByteArray& data);

    // Faults on request: reject a packet a number of times; answer nothing.
    void setNak(int packet, int times);
    void setSilent(bool on) { m_silent = on; }
    void setExpected(const QByteArray& image) { m_expected = image; m_haveExpected = true; }
    void setReceiveTimeoutMs(int ms) { m_timeout.setInterval(ms); }
    // Greeting mode: wrong bytes before the 'A'; commands left unanswered.
    void setWrongGreetings(int n) { m_wrongGreetings = n; }
    void setMuted(char command, bool on);

    // The control line's "boot" command on this loader.
    void addCommands(SimControl* control, const QString& sysroot);

    QString status() const;

    static quint16 crc16(const char* data, int len);

private:
    void reply(const QByteArray& bytes);
    void command(char c);
    void receive();
    void finish();
    void abandon(const char* why);

    SimBoard* m_board;
    SimPtyNode* m_line;
    State m_state = State::Off;
    bool m_greeting = false;
    int m_wrongGreetings = 0;
    bool m_muteErase = false;
    bool m_muteProgram = false;
    bool m_silent = false;
    bool m_erased = false;
    int m_nakPacket = 0;
    int m_nakTimes = 0;
    int m_packets = 0;
    int m_naks = 0;
    int m_entries = 0;
    quint8 m_expectedNumber = 1;
    QByteArray m_buffer;
    QByteArray m_image;
    QByteArray m_expected;
    bool m_haveExpected = false;
    QString m_result = QStringLiteral("none");
    int m_lastSize = 0;
    QTimer m_timeout;
};
