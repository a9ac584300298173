#pragma once

#include <QObject>

class SimPtyNode;

// Two pseudo-terminals joined back to back: what the program writes to its
// end (e.g. <sysroot>/dev/ttyS2) comes out of the outside end (e.g.
// <sysroot>/ext/civ) and the other way round, so a CAT program or a test can
// talk to the radio program as over a cable.
class SimSerialBridge : public QObject
{
    Q_OBJECT
public:
    SimSerialBridge(SimPtyNode* programEnd, SimPtyNode* outsideEnd, QObject* parent = nullptr);
    quint64 bytesToOutside() const { return m_toOutside; }
    quint64 bytesToProgram() const { return m_toProgram; }

private:
    SimPtyNode* m_program;
    SimPtyNode* m_outside;
    quint64 m_toOutside = 0;
    quint64 m_toProgram = 0;
};
