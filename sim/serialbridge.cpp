#include "serialbridge.h"

#include "ptynode.h"

SimSerialBridge::SimSerialBridge(SimPtyNode* programEnd, SimPtyNode* outsideEnd, QObject* parent)
    : QObject(parent), m_program(programEnd), m_outside(outsideEnd)
{
    m_program->setReader([this](const QByteArray& data) { m_toOutside += quint64(m_outside->write(data)); });
    m_outside->setReader([this](const QByteArray& data) { m_toProgram += quint64(m_program->write(data)); });
}
