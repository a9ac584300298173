/*
 * Defines the logging category accessors, each expanded from one macro that pairs a function with
 * its category name.
 */
#include "vlogcategories.h"

// Pass a string literal as the name: QLoggingCategory keeps the pointer, not a copy, so the text
// must outlive it.
#define KR_LOG_CATEGORY(fn, name)                 \
    const QLoggingCategory& fn()                  \
    {                                             \
        static const QLoggingCategory category(name); \
        return category;                          \
    }

KR_LOG_CATEGORY(logSystem, "system")
KR_LOG_CATEGORY(logSerial, "serial")
KR_LOG_CATEGORY(logGui, "gui")
KR_LOG_CATEGORY(logRig, "rig")
KR_LOG_CATEGORY(logAudio, "audio")
KR_LOG_CATEGORY(logUdp, "udp")
KR_LOG_CATEGORY(logUdpServer, "udp.server")
KR_LOG_CATEGORY(logRigCtlD, "rigctld")
KR_LOG_CATEGORY(logTcpServer, "tcpserver")
KR_LOG_CATEGORY(logAudioConverter, "audioconverter")
KR_LOG_CATEGORY(logCivDevice, "civdivice")
