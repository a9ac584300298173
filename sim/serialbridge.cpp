/*
 * Hands what either end reads straight to the other end's write, with no buffering here, and adds
 * the result, floored at 0, to that direction's counter.
 */
#include "serialbridge.h"

#include "ptynode.h"

SimSerialBridge::SimSerialBridge(SimPtyNode* programEnd, SimPtyNode* outsideEnd, QObject* parent)
    : QObject(parent), m_program(programEnd), m_outside(outsideEnd)
{
    // A removed end takes nothing (write answers -1).
    m_program->setReader([this](const QByteArray& data) { m_toOutside += quint64(qMax(0, m_outside->write(data))); });
    m_outside->setReader([this](const QByteArray& data) { m_toProgram += quint64(qMax(0, m_program->write(data))); });
}
