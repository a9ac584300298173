// The report stream from the baseband board: SLIP deframing, length and CRC
// checks. Whatever arrives, only well-formed reports with a good CRC come out.
#include "basecommframer.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The framer logs every malformed packet: a line per input or more, which
// filled a gigabyte of log in ten minutes and set the pace of the run.
void quiet(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quietened = [] {
        qInstallMessageHandler(quiet);
        return true;
    }();
    (void)quietened;
    BaseCommFramer framer;
    // Feed in uneven pieces, as reads from the UART arrive.
    size_t pos = 0;
    size_t step = 1;
    while (pos < size) {
        const size_t n = std::min(step, size - pos);
        framer.append(reinterpret_cast<const char*>(data + pos), int(n));
        pos += n;
        step = step * 3 % 700 + 1;
        basecomm_pack report;
        while (framer.next(&report)) {
            if (BaseCommFramer::reportCrc(report) != report.crc)
                std::abort();
        }
        if (framer.size() > BaseCommFramer::MaxFrameLength + 1024)
            std::abort();
    }
    const BaseCommFramer::Counters c = framer.counters();
    if (c.good > size / 552 + 1)
        std::abort();
    return 0;
}
