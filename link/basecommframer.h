#pragma once

#include "basecommtypes.h"

#include <QByteArray>

#include <atomic>

// Cuts SLIP frames out of the report stream and checks them. Owned by the
// report link's worker thread; the counters may be read from any thread.
//
// Every complete frame in the buffer is handled on each call of next(), so
// several reports in one read are all delivered. Empty frames (an END that
// opens a frame, or ENDs in a row) are skipped. A frame of the wrong length
// or with a bad CRC is counted and dropped, never delivered. The buffer never
// holds more than MaxFrameLength bytes without an END: such data can never
// become an acceptable frame and is dropped.
class BaseCommFramer
{
public:
    enum : int {
        ReportSize = int(sizeof(basecomm_pack)),
        MaxFrameLength = 20480,   // longest frame accepted, as encoded on the line
    };

    struct Counters
    {
        quint64 good = 0;
        quint64 badLength = 0;     // decoded length not 552, or malformed
        quint64 badCrc = 0;
        quint64 tooLong = 0;       // frames or END-less runs above MaxFrameLength
        quint64 bytesDropped = 0;  // bytes discarded without forming a frame
        quint64 bytesIn = 0;       // bytes handed in
    };

    BaseCommFramer();

    void append(const char* data, int len);
    // Takes the next good report out of the buffer into *out; false when no
    // complete good frame is left (bad ones on the way are counted).
    bool next(basecomm_pack* out);
    // Drops what is buffered (silence, pause), counting the bytes.
    void clear();
    int size() const { return m_buf.size() - m_pos; }
    Counters counters() const;

    // Computes the CRC into the report and SLIP-encodes it (the board's side,
    // used by the simulator and tests). endFirst puts an END in front.
    static QByteArray encodeReport(basecomm_pack* report, bool endFirst = false);
    static quint32 reportCrc(const basecomm_pack& report);

private:
    void compact();
    void bound();

    QByteArray m_buf;
    int m_pos = 0;
    char m_decode[MaxFrameLength];
    std::atomic<quint64> m_good{0}, m_badLength{0}, m_badCrc{0}, m_tooLong{0}, m_dropped{0}, m_in{0};
};
