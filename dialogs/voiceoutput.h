#pragma once

class QAudioOutput;
class QByteArray;
class QFile;
class QObject;
class QString;
class VThreadedPlayer;
struct VVoiceWavHeader;

// The voice messages' playback output: 16 kHz, 16-bit signed mono PCM on
// the first output device whose name contains "mixplayback". Null (logged)
// when there is no such device.
QAudioOutput* createVoiceOutput(QObject* parent);
// The same output in a thread of its own, for audio that goes on the air: a
// device that stops taking audio never holds the caller.
VThreadedPlayer* createVoicePlayer(QObject* parent);

// Opens a voice message for playback: `file` (closed first) on `fileName`,
// its 44-byte header read into `header`. False, logged and closed when the
// file cannot be opened or is shorter than its header.
bool openVoiceMessage(QFile& file, const QString& fileName, VVoiceWavHeader& header);

// The samples of a voice message to send: only a file in the radio's format
// (see VVoiceWavHeader::formatProblem) gives any, and only as many as its
// data chunk declares, never past the file's end nor beyond the recorder's
// 90 s. False, with a log line naming the file and what is wrong, when there
// is nothing to play.
bool readVoiceMessage(const QString& fileName, QByteArray& samples);
