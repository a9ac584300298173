#pragma once

class QAudioOutput;
class QFile;
class QObject;
class QString;
class VVoiceWavHeader;

// The voice messages' playback output: 16 kHz, 16-bit signed mono PCM on
// the first output device whose name contains "mixplayback". Null (logged)
// when there is no such device.
QAudioOutput* createVoiceOutput(QObject* parent);

// Opens a voice message for playback: `file` (closed first) on `fileName`,
// its 44-byte header read into `header`. False, logged and closed when the
// file cannot be opened or is shorter than its header.
bool openVoiceMessage(QFile& file, const QString& fileName, VVoiceWavHeader& header);
