#pragma once

#include "civbadframelog.h"
#include "civprofile.h"
#include "civscopeline.h"
#include "seriallinekeeper.h"
#include "vairguard.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>

class VParamAdmin;

// The CI-V CAT server. Answers as the radio with address 0xA4 on the serial
// port and, while a Bluetooth serial link is up, on "/dev/rfcomm0". Each port
// has its own receive buffer and parser state, so bytes of one port never
// complete or corrupt a frame of the other. Replies go to both ports, as on a
// shared CI-V bus, except an NG, whatever refused the frame: that goes back
// to its own port only, so line noise on one port never answers the
// controller on the other.
// A transmit request ends once the port that made it has been silent for the
// time-out, whatever the other port's controller does; the silence of both
// ports also ends the scope stream.
// The serial port is closed on a read error or hang-up (the adapter or the
// pseudo-terminal went away) and opened again about once a second until it
// opens, as the Bluetooth port is.
// What differs between radios (echo, frequency width, mode tables, scales,
// commands not served) comes from the CivProfile given at construction.
// Runs in a thread of its own (see CivDeviceAdmin): start() is the polling
// loop, stop() ends it from any thread. Reads and writes the parameter store
// directly; requests that need the main window leave as signals.
class CivDevice : public QObject
{
    Q_OBJECT
public:
    // The loop's pacing. The defaults are the radio's; tests shorten them.
    // Set before start(), or later: the running loop takes them at its next pass.
    struct Timings
    {
        int passMs = 10;           // sleep at the end of every pass
        int passesPerParse = 5;    // the parser runs every this many passes
        int silenceParses = 200;   // parser calls without a byte before the time-out
                                   // (of a port: ends its transmit request)
        int btEmptyReads = 500;    // empty Bluetooth reads before the port is closed
        int btRetryPasses = 100;   // passes between two open attempts of the Bluetooth port
        int serialRetryPasses = 100;   // passes between two open attempts of the lost serial port
    };

    static constexpr uint8_t RadioAddress = 0xA4;
    static constexpr uint8_t ReplyOk = 0xFB;
    static constexpr uint8_t ReplyNg = 0xFA;
    static constexpr int RxBufferLimit = 10240;   // bytes kept between two parser runs
    static constexpr int FrameLimit = 128;        // longest frame body collected
    static constexpr int BtReadSize = 256;

    // The two CAT ports, each with a parser of its own.
    enum Port { SerialPort = 0, BluetoothPort = 1, PortCount = 2 };

    explicit CivDevice(QObject* parent = nullptr);
    explicit CivDevice(const CivProfile& profile, QObject* parent = nullptr);
    ~CivDevice() override;

    // Keeps the store and the serial port's path and speed (a termios speed
    // constant, 14 = 19200 baud). The port is opened by start(), raw and
    // non-blocking, and again by the loop while it is missing: one
    // descriptor, nothing opened beside it.
    void setParams(VParamAdmin* store, QString path, int32_t speed);
    void setTimings(const Timings& timings);
    Timings timings() const;

    const CivProfile& profile() const { return m_profile; }
    // Bytes one read of the serial port asks for.
    int serialReadSize() const;

    // Runs the parser over `bytes` as if they had arrived on `port`, in the
    // caller's thread, and returns the replies it wrote besides (fuzzing and
    // tests; never while the loop runs). Each call is one parser call: empty
    // `bytes` is one without traffic. With the profile's echo, `echoed`
    // (when given) receives what was written back to the port.
    QByteArray processInput(const QByteArray& bytes, Port port = SerialPort, QByteArray* echoed = nullptr);

    // Appends the body of a scope frame (27 00, the fixed bytes, the front
    // VFO frequency, the fixed span, 00 and the last line taken) to `out`.
    void loadScopeData(QByteArray& out);

    // Encodings and mappings of the protocol, by the given radio's tables.
    // civmode2vnmode answers modeCount (no mode) for a code without one.
    static uint8_t vnmode2civmode(uint8_t mode, uint8_t* data, const CivProfile& profile = CivProfile());
    static uint8_t civmode2vnmode(uint8_t civMode, uint8_t data, const CivProfile& profile = CivProfile());
    static uint8_t vnbs2civbs(uint8_t band);
    static uint8_t civbs2vnbs(uint8_t code, const CivProfile& profile = CivProfile());
    // All ten digits of a field of five bytes or more, 64-bit; 0 for a
    // shorter field. Callers check isBcd first.
    static uint64_t bcd2freq(const QByteArray& bcd);
    // Five bytes, least significant pair first; digits above `digits` are
    // not sent (their bytes are 00).
    static void freq2bcd(uint64_t freq, QByteArray& out, int digits = 10);
    static void int2bcd_2bytes(int32_t value, QByteArray& out);
    static int32_t bcd2int_2bytes(const QByteArray& bcd);
    static bool isBcd(const QByteArray& bytes);
    static QString packetDump(const QByteArray& frame);
    static void dumpbcdfreq(const QByteArray& bcd, QString& out);

    // Sets the mode of the front VFO (vfo 0) or the back VFO (any other) from
    // a CI-V mode code and data flag, then the filter group (1..3, clamped).
    // A code without a mode of this radio changes nothing. No command uses
    // it yet.
    void setDataMode(uint8_t vfo, uint8_t civMode, uint8_t data, uint8_t filter);

public slots:
    // The server loop; returns once stop() was called.
    void start();
    // Ends the loop at the end of the current pass. Any thread.
    void stop();
    // Called directly from the GUI thread with the band-scope levels in dB.
    // Ignored while the previous line has not been taken.
    void slot_scopeDataReceiver(const QVector<float>& scopeData);

signals:
    // CAT's transmit request made (1, on the grant the server holds for it)
    // or ended (0). The end comes from the server's thread, or from the
    // thread where the owner of the air took the grant back (the board
    // lost, a power-off): a direct connection un-keys there at once.
    void sig_setTrxStatus(int32_t flag);
    void sig_setAtuStatus(int32_t flag);
    void sig_setTimeMinSec(int32_t min, int32_t sec);
    void sig_setUtcOffset(int32_t offset);
    void sig_setDate(int32_t year, int32_t month, int32_t day);
    void sig_paramUpdate();

private slots:
    void slot_rxPhase();
    uchar vnm2civm_ex(int32_t workMode);
    int32_t civm2vnm_ex(uchar civMode);

private:
    // What a port's parser keeps between its runs.
    struct PortParser
    {
        QByteArray rxBuffer;        // bytes read since the last run
        QByteArray frame;           // the frame being collected
        int state = 0;              // 0, 1 after one FE, 2 inside a frame
        uint8_t controller = 0xE1;  // source address of the port's last frame
        CivBadFrameLog badFrames;
        bool echoCut = false;       // a short echo was logged; cleared by a whole one
        int idle = 0;               // parser calls since the port's last byte
    };

    // A chunk read from `port`: echoed when the profile says so, then kept
    // for the parser.
    void receive(Port port, const char* data, int size);
    void echo(Port port, const char* data, int size);
    void appendReceived(Port port, const char* data, int size);
    // One read of the serial port; closes it on an error or hang-up and, while
    // it is closed, tries to open it every serialRetryPasses passes.
    void pollSerial();
    // The loop's copy of timings set while it runs.
    void takeNewTimings();
    void pollBluetooth(int& emptyReads, int& openCounter);
    void parsePort(Port port);
    void dispatch(Port port, const QByteArray& frame);
    // Logs a bad frame of `port` in full when it starts a run, else counts it.
    bool logBadFrame(Port port);
    // Writes a reply to both ports, or with `onlyTo` to that port alone.
    void sendReply(uint8_t destination, const QByteArray& body, int onlyTo = -1);
    // Counts a parser call without bytes for each port and for both: a
    // port's silence ends the transmit request it made, the silence of both
    // ends every request and the scope stream. Keying is released only when
    // a request was still standing; a silence without one changes nothing.
    void idleStep();
    void sendScopeFrame();

    // Command handlers: each builds the reply body for a frame (empty: no
    // reply). Defined in civdevice_commands.cpp.
    QByteArray handleCommand(const QByteArray& f);
    QByteArray handleFrequencyAndMode(const QByteArray& f);
    QByteArray handleVfoAndSplit(const QByteArray& f);
    QByteArray handleLevel(const QByteArray& f);
    QByteArray handleMeter(const QByteArray& f);
    QByteArray handleFunction(const QByteArray& f);
    QByteArray handleSettings(const QByteArray& f);
    QByteArray handleTones(const QByteArray& f);
    QByteArray handleTransmit(const QByteArray& f);
    QByteArray handleRit(const QByteArray& f);
    QByteArray handleSelectedVfo(const QByteArray& f);
    QByteArray handleScope(const QByteArray& f);

    // The frequency field of this radio.
    QByteArray frequencyField(uint64_t freq) const;
    // Scales a store value onto 0..255 by a profile's (low, span) pair.
    static int32_t spanToByte(int value, int low, int span);

    // Store helpers.
    int32_t wparamToByte(const QString& name) const;
    bool byteToWParam(const QString& name, int32_t level);
    bool setChecked(const QString& group, const QString& name, const QVariant& value);
    QString frontGroup() const;
    QString backGroup() const;

    const CivProfile m_profile;
    // Guards what setParams and setTimings hand to the loop's thread.
    mutable QMutex m_setupMutex;
    std::atomic<bool> m_stop{false};
    QString m_path;
    int32_t m_speed = 0;
    // The loop's copies of the path and speed, taken when it starts.
    QString m_openPath;
    int32_t m_openSpeed = 0;
    QByteArray m_serialReadBuffer;   // one read of the serial port
    int m_idle = 0;                 // parser calls since the last byte of either port
    // One bit per port whose controller asked to transmit (1C 00 01) and has
    // not been silent since; any port's 1C 00 00 clears them all.
    unsigned m_transmitRequests = 0;
    // The owner's grant for the requests above, held while any stands;
    // taken back, the requests end at the loop's next pass.
    VAirGuard::Grant m_transmitGrant;
    Port m_framePort = SerialPort;  // the port of the frame being handled
    int m_passCounter = 0;
    QByteArray m_reply;
    PortParser m_ports[PortCount];
    QElapsedTimer m_clock;          // paces the bad-frame log lines
    QByteArray* m_replyTap = nullptr;
    QByteArray* m_echoTap = nullptr;
    VParamAdmin* m_store = nullptr;
    int m_btFd = -1;
    char m_btReadBuffer[2 * BtReadSize] = {};   // 256 bytes used per read
    Timings m_timings;      // the loop's own while it runs
    Timings m_setTimings;   // the last ones set (m_setupMutex)
    bool m_loopRunning = false;   // m_setupMutex
    std::atomic<bool> m_timingsChanged{false};

    // Band scope.
    int m_scopeToggle = 0;
    bool m_streaming = false;
    CivScopeLine m_scopeLine;
    uint8_t m_takenLine[CivScopeLine::Points] = {};

    // The wired port. Declared last: its destructor closes the line, and
    // its close call resets that port's parser state.
    SerialLineKeeper m_serial;
};
