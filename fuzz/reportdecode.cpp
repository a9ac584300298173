// The baseband report stream: SLIP deframing, the length and CRC checks and
// the decoding of a report into the main window's state.
//
// The input is cut into reads of the sizes its first byte picks and fed to
// the framer; whatever comes out must carry a good CRC. The input is also
// taken as one report, framed as the board would send it, and must come out
// of the framer unchanged and decode to values within their scales.
#include "basecommframer.h"
#include "fuzzenv.h"
#include "slip.h"
#include "vbasebandstate.h"

#include <QVector>

#include <cmath>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzenv::setUp();
    if (size == 0)
        return 0;

    // Raw SLIP decoding: never writes more than it reads.
    {
        std::vector<char> out(size + 1, '\x55');
        const int n = slip_decode(reinterpret_cast<const char*>(data), out.data(), int(size));
        FUZZ_CHECK(n >= -1 && n <= int(size));
        FUZZ_CHECK(out[size] == '\x55');
    }

    // The stream in reads of 1..256 bytes.
    {
        BaseCommFramer framer;
        const size_t chunk = size_t(data[0]) + 1;
        basecomm_pack report;
        quint64 delivered = 0;
        for (size_t pos = 1; pos < size; pos += chunk) {
            const size_t n = std::min(chunk, size - pos);
            framer.append(reinterpret_cast<const char*>(data + pos), int(n));
            while (framer.next(&report)) {
                FUZZ_CHECK(BaseCommFramer::reportCrc(report) == report.crc);
                ++delivered;
            }
            FUZZ_CHECK(framer.size() <= BaseCommFramer::MaxFrameLength + int(chunk));
        }
        FUZZ_CHECK(framer.counters().good == delivered);
    }

    // The input as one report: framed by the board's rules it comes back.
    basecomm_pack report;
    std::memset(&report, 0, sizeof report);
    std::memcpy(&report, data, std::min(size, sizeof report));
    const QByteArray line = BaseCommFramer::encodeReport(&report, size > sizeof report && (data[size - 1] & 1));
    BaseCommFramer framer;
    framer.append(line.constData(), line.size());
    basecomm_pack back;
    FUZZ_CHECK(framer.next(&back));
    FUZZ_CHECK(std::memcmp(&back, &report, sizeof report) == 0);
    FUZZ_CHECK(!framer.next(&back));

    // Decoding: levels and meters stay within their scales.
    VBasebandState state;
    const int span = 48000 << (data[0] & 3);
    FUZZ_CHECK(state.takeReport(back, span));
    for (float v : state.reportSpectrum)
        FUZZ_CHECK(std::isfinite(v) && v >= -150.0f && v <= 105.0f);
    const VBasebandState::report_step_t step = state.useReport(state.rptTx ? 1 : 0, 100, data[0] & 1, true);
    FUZZ_CHECK(step.used);
    FUZZ_CHECK(state.civScopeLine.size() == VBasebandState::kCivPoints);
    for (float v : state.civScopeLine)
        FUZZ_CHECK(std::isfinite(v));
    FUZZ_CHECK(std::isfinite(state.powerSmoothed) && std::isfinite(state.swrSmoothed));
    state.warningText();
    return 0;
}
