#pragma once

#include <QObject>
#include <QString>

// The front panel's five evdev nodes: FIFOs beneath the sysroot into which
// the simulator writes the host's struct input_event records (with the
// SYN_REPORT a real driver sends after each). Keys go to event0; encoder
// axis n (0..3) to event(n + 1).
class SimInputFifo : public QObject
{
    Q_OBJECT
public:
    enum { DeviceCount = 5 };

    explicit SimInputFifo(const QString& sysroot, QObject* parent = nullptr);
    ~SimInputFifo() override;

    // Opens the FIFOs (read-write, so writes never wait for a reader).
    bool open(QString* error);

    bool writeEvent(int device, quint16 type, quint16 code, qint32 value);
    bool key(quint16 code, qint32 value);
    // A press now and its release after ms.
    bool holdKey(quint16 code, int ms);
    // |steps| single detents of the encoder, in the direction of steps.
    bool turn(int axis, int steps);

private:
    QString m_sysroot;
    int m_fds[DeviceCount];
};
