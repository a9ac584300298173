#pragma once

#include <QLoggingCategory>

// The program's named log sources. Each returns a function-local static, so
// the first call constructs it (thread-safe) and it lives until exit. All
// message types stay enabled: every line reaches the message handler.
const QLoggingCategory& logSystem();
const QLoggingCategory& logSerial();
const QLoggingCategory& logGui();
const QLoggingCategory& logRig();
const QLoggingCategory& logAudio();
const QLoggingCategory& logUdp();
const QLoggingCategory& logUdpServer();
const QLoggingCategory& logRigCtlD();
const QLoggingCategory& logTcpServer();
const QLoggingCategory& logAudioConverter();
const QLoggingCategory& logCivDevice();
