#pragma once

#include <QObject>
#include <QString>

// The front panel's five evdev nodes: FIFOs beneath the sysroot into which
// the simulator writes the host's struct input_event records (with the
// SYN_REPORT a real driver sends after each). Keys go to event0; encoder
// axis n (0..3) to event(n + 1).
// As a real input device, a node queues nothing for a program that does not
// hold it: each record is written through a write end opened for it alone,
// and a node without a reader drops it. So keys sent while no program runs
// never reach the next start, and what a program left unread when it quit
// goes with the FIFO's last user.
class SimInputFifo : public QObject
{
    Q_OBJECT
public:
    enum { DeviceCount = 5 };

    explicit SimInputFifo(const QString& sysroot, QObject* parent = nullptr);

    // Checks that every node is a FIFO; nothing is held open.
    bool open(QString* error);

    // False when the record was not delivered; lastError() says why (no
    // reader holds the node, or its FIFO is full).
    bool writeEvent(int device, quint16 type, quint16 code, qint32 value);
    bool key(quint16 code, qint32 value);
    // A press now and its release after ms.
    bool holdKey(quint16 code, int ms);
    // |steps| single detents of the encoder, in the direction of steps.
    bool turn(int axis, int steps);

    // Whether a program holds the node open for reading now.
    bool hasReader(int device) const;
    QString lastError() const { return m_lastError; }

private:
    QString nodePath(int device) const;

    QString m_sysroot;
    QString m_lastError;
};
