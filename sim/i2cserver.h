#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QObject>
#include <QString>

class QSocketNotifier;
class SimRegisterFile;

// The board's I2C bus as a Unix SOCK_SEQPACKET socket at <sysroot>/dev/i2c-0:
// one request packet per transfer set, one reply (see I2cSocketBus for the
// format). Each client keeps its own register pointer, so an address-only
// write followed by a separate read works as on the bus.
class SimI2cServer : public QObject
{
    Q_OBJECT
public:
    enum : quint16 { BoardAddress = 0x72 };

    SimI2cServer(const QString& path, SimRegisterFile* regs, QObject* parent = nullptr);
    ~SimI2cServer() override;

    bool listen(QString* error);
    // A dropped link makes every transfer fail as an absent board would.
    void setLinkUp(bool up) { m_linkUp = up; }
    bool linkUp() const { return m_linkUp; }
    quint64 transfers() const { return m_transfers; }
    quint64 failedTransfers() const { return m_failed; }
    // Register and data length of each write message carried out since the
    // last call ("0x0038:4"), oldest first; a long unasked log keeps its end.
    QStringList takeWrites();
    // How often the writes turned the board's transmit request on: a key-on
    // that came and went between two asks of "get tx" still counts.
    quint64 keyOns() const { return m_keyOns; }

    // Carries out one request against the registers; the reply packet.
    // `pointer` is the client's register pointer.
    QByteArray handle(const QByteArray& request, quint16* pointer);

private:
    void onAccept();
    void onClient(int fd);

    QString m_path;
    SimRegisterFile* m_regs;
    QStringList m_writes;
    bool m_writesLost = false;
    int m_listen = -1;
    QSocketNotifier* m_acceptNotifier = nullptr;
    struct Client
    {
        QSocketNotifier* notifier = nullptr;
        quint16 pointer = 0;
    };
    QHash<int, Client> m_clients;
    bool m_linkUp = true;
    quint64 m_transfers = 0;
    quint64 m_failed = 0;
    bool m_tx = false;
    quint64 m_keyOns = 0;
};
