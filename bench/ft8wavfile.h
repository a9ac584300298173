#pragma once

// 16 kHz WAV recordings into the FT8 decoder: reading one 15 s window and
// running the decode worker's own pass over it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ft8wav {

constexpr unsigned kRate = 16000;
constexpr int kWindowSamples = int(kRate) * 15;

// The first channel of a 16-bit PCM WAV file at 16000 Hz (mono or stereo),
// scaled to ±1, from its first frame: at most kWindowSamples, padded with
// zeros when the file is shorter. False with *error set for anything else.
bool parseWav(const QByteArray& file, QVector<float>* window, QString* error);
bool readWav(const QString& path, QVector<float>* window, QString* error);

// The decode lines of one window, as the decode worker prints them.
QStringList decodeWindow(const QVector<float>& window);

} // namespace ft8wav
