#pragma once

class QAudioOutput;
class QObject;

// The voice messages' playback output: 16 kHz, 16-bit signed mono PCM on
// the first output device whose name contains "mixplayback". Null (logged)
// when there is no such device.
QAudioOutput* createVoiceOutput(QObject* parent);
