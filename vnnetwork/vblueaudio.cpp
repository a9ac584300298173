/*
 * Keeps its thread asleep until stopped; the flag is never cleared, so a later start() returns at
 * once.
 */
#include "vblueaudio.h"

#include <QThread>

VBlueAudio::VBlueAudio(QObject* parent) : QObject(parent) {}

void VBlueAudio::start()
{
    while (!m_stop.load())
        QThread::sleep(1);
}

void VBlueAudio::stop() { m_stop.store(true); }
