#pragma once

#include <QMutex>
#include <QObject>
#include <QSerialPort>
#include <QStringList>

#include <atomic>

// Worker of the wide-band receiver module: finds a "ttyACM" port, initialises
// the module with AT commands, keeps it alive and passes on the commands the
// main window posts. Runs its loop in the thread of its owner VWBReceiver.
class VWBReceiverComm : public QObject
{
    Q_OBJECT
public:
    enum ReceiverState { ReceiverOffLine = 0, ReceiverOnLine = 1 };
    Q_ENUM(ReceiverState)
    enum PortState { PortErrorCountMax = 5 };
    Q_ENUM(PortState)

    explicit VWBReceiverComm(QObject* parent = nullptr);
    ~VWBReceiverComm() override;

    // One command exchange: up to 1 + retries tries, each waiting up to
    // timeoutMs for the write and for an answer containing "OK".
    bool writeAtCommand(QSerialPort* port, const QString& cmd, int timeoutMs, int retries);

    // The ports the system offers (under a sysroot: the tty nodes of its /dev,
    // which Qt's enumeration would not list for pseudo-terminals).
    static QStringList systemPorts();

public slots:
    void start();
    void stop();
    void postAtCommand(const QString& cmd);
    void commError(QSerialPort::SerialPortError error);

signals:
    void receiverStateChanged(qint32 state);

private:
    void searchStep();
    bool initStep();
    void onlineStep();
    void closePort();
    // Sleeps up to ms, returning early once stop() was called.
    void pause(int ms);

    std::atomic<bool> m_stop { false };
    bool m_portError = false;
    quint8 m_state = 0;
    quint16 m_keepAlive = 0;
    quint8 m_initRetries = 0;
    quint8 m_timeoutErrors = 0;
    quint8 m_ioErrors = 0;
    QStringList m_commands;
    QStringList m_candidates;
    QMutex m_commandMutex;
    QSerialPort* m_port = nullptr;
};
