// The text-mode demodulators fed arbitrary float blocks (NaN, infinities and
// huge values included): nothing may crash or hit undefined behaviour, and
// each decodes a clean signal again afterwards.
//
// Input: byte 0 selects the demodulators (bits 0-2: BPSK, RTTY, CW; bit 5:
// the older program's CW decoder) and the BPSK rate (bits 3-4); the rest is
// read as native floats.

#include "modemsignals.h"
#include "rtty_dem.h"
#include "vmodem_cw.h"
#include "vmodem_cwblock.h"
#include "vmodempskdem.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The RTTY and CW clean signals come in a short form, tried first, and a
// long one (seconds of silence or of training first), tried only when the
// demodulator did not read the short one: most inputs leave it able to, and
// the run is about twice as fast. An input fails when the long form, after
// the short one, still does not come back.
struct Clean
{
    std::vector<float> psk[3];
    std::vector<float> rttyShort;
    std::vector<float> rtty;
    std::vector<float> cwShort;
    std::vector<float> cw;
};

const char* const kPskText = "cq test de kr570";
const char* const kRttyText = "RYRY TEST 73";
const char* const kCwText = "CQ TEST";

const Clean& clean()
{
    static const Clean c = [] {
        Clean k;
        for (int r = 0; r < 3; ++r) {
            k.psk[r] = modemsig::pskSignal(kPskText, r);
            k.psk[r].resize(k.psk[r].size() - 20000);  // most of the carrier tail
            modemsig::scale(k.psk[r], 5000.0f);
        }
        // Arbitrary input may leave the receiver in figures, and a plain
        // transmission assumes letters (it sends LTRS only after figures):
        // a figure first brings the LTRS along, as a real operator's "73"
        // or a serial number would.
        std::vector<float> r = modemsig::rttySignal(std::string("1 ") + kRttyText, 45.45f, 170.0f);
        modemsig::scale(r, 5000.0f);
        k.rttyShort.assign(4096, 0.0f);
        k.rttyShort.insert(k.rttyShort.end(), r.begin(), r.end());
        k.rttyShort.resize(k.rttyShort.size() + 4096, 0.0f);
        // The tracking detector needs a few seconds to forget a huge burst.
        k.rtty.assign(16000 * 6, 0.0f);
        k.rtty.insert(k.rtty.end(), r.begin(), r.end());
        k.rtty.resize(k.rtty.size() + 4096, 0.0f);
        // Two words of training and a short lead: the tail stays, the
        // decoder ends the last word only after a long gap.
        k.cwShort = modemsig::cwSignal(std::string("PARIS PARIS ") + kCwText, 20, 800.0f, 10000.0f, 5.0f, 0.5f,
                                       3.0f);
        k.cw = modemsig::cwSignal(std::string("PARIS PARIS PARIS PARIS PARIS ") + kCwText, 20, 800.0f, 10000.0f,
                                  5.0f, 3.5f, 3.0f);
        return k;
    }();
    return c;
}

[[noreturn]] void fail(const char* what, const std::string& got)
{
    fprintf(stderr, "%s did not decode a clean signal after the input: \"%s\"\n", what, got.c_str());
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        qInstallMessageHandler(quiet);
        return true;
    }();
    (void)once;
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    const int rate = (sel >> 3) & 3;
    std::vector<float> junk((size - 1) / sizeof(float));
    if (!junk.empty())
        memcpy(junk.data(), data + 1, junk.size() * sizeof(float));
    const Clean& c = clean();

    if (sel & 1) {
        VModemPSKDem dem(nullptr, 16000.0f, 1000.0f);
        dem.rate_index = rate;  // 3 is no rate: logged and kept
        dem.exec(junk.data(), int(junk.size()));
        dem.exec(junk.data(), int(junk.size()));
        dem.exec(nullptr, 0);
        char ch;
        while (dem.getSingleChar(&ch)) {
        }
        if (rate < 3) {
            // The first characters after a burst may still be read wrong while
            // the receiver's filters and tracking settle, as after a burst of
            // noise on the air: the text sent a second time must come through.
            std::string got;
            for (int pass = 0; pass < 2; ++pass) {
                std::vector<float> s = c.psk[rate];
                got.clear();
                for (size_t i = 0; i + 2048 <= s.size(); i += 2048) {
                    dem.exec(s.data() + i, 2048);
                    while (dem.getSingleChar(&ch))
                        got += ch;
                }
                if (got.find(kPskText) != std::string::npos)
                    break;
            }
            if (got.find(kPskText) == std::string::npos)
                fail("BPSK", got);
        }
    }
    if (sel & 2) {
        rtty_dem_t* d = rtty_dem_create(16000.0f, 1000.0f, 2048);
        rtty_dem_process_block(d, junk.data(), uint32_t(junk.size()));
        char ch;
        while (rtty_getchar(d, &ch)) {
        }
        std::string got;
        for (const std::vector<float>* clean : {&c.rttyShort, &c.rtty}) {
            std::vector<float> s = *clean;
            got.clear();
            for (size_t i = 0; i + 2048 <= s.size(); i += 2048) {
                rtty_dem_process_block(d, s.data() + i, 2048);
                while (rtty_getchar(d, &ch))
                    got += ch;
            }
            if (got.find(kRttyText) != std::string::npos)
                break;
        }
        rtty_dem_destroy(d);
        if (got.find(kRttyText) == std::string::npos)
            fail("RTTY", got);
    }
    if (sel & 4) {
        cw_dem_t* d = cw_dem_create(16000.0f, 800.0f);
        d->threshold = 10000;
        std::vector<float> block(CW_DEM_BLOCK, 0.0f);
        if (!junk.empty()) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = junk[i % junk.size()];
            for (int k = 0; k < 4; ++k)
                cw_dem_process(d, block.data(), CW_DEM_BLOCK);
            cw_dem_process(d, junk.data(), uint32_t(junk.size()));
        }
        char ch;
        while (cw_dem_getchar(d, &ch)) {
        }
        (void)cw_dem_get_rssi(d);
        (void)cw_dem_get_wpm(d);
        std::string got;
        // The decoder adapts its speed: after arbitrary input it may need the
        // clean signal's training once before it reads the text again.
        const std::vector<float>* passes[] = {&c.cwShort, &c.cw, &c.cw};
        for (const std::vector<float>* clean : passes) {
            std::vector<float> s = *clean;
            got.clear();
            for (size_t i = 0; i + CW_DEM_BLOCK <= s.size(); i += CW_DEM_BLOCK) {
                cw_dem_process(d, s.data() + i, CW_DEM_BLOCK);
                while (cw_dem_getchar(d, &ch))
                    got += ch;
            }
            if (got.find(kCwText) != std::string::npos)
                break;
        }
        cw_dem_destroy(d);
        if (got.find(kCwText) == std::string::npos)
            fail("CW", got);
    }
    if (sel & 32) {
        kr530::cw_dem_t* d = kr530::cw_dem_create(16000.0f, 800.0f);
        // Any call length: the input whole, then in uneven pieces.
        kr530::cw_dem_process(d, junk.data(), uint32_t(junk.size()));
        for (size_t i = 0; i < junk.size(); i += 37)
            kr530::cw_dem_process(d, junk.data() + i, uint32_t(std::min<size_t>(37, junk.size() - i)));
        char ch;
        while (kr530::cw_dem_getchar(d, &ch)) {
        }
        (void)kr530::cw_dem_get_rssi(d);
        (void)kr530::cw_dem_get_wpm(d);
        std::string got;
        const std::vector<float>* passes[] = {&c.cwShort, &c.cw, &c.cw};
        for (const std::vector<float>* clean : passes) {
            got.clear();
            for (size_t i = 0; i < clean->size(); i += 1024) {
                kr530::cw_dem_process(d, clean->data() + i, uint32_t(std::min<size_t>(1024, clean->size() - i)));
                while (kr530::cw_dem_getchar(d, &ch))
                    got += ch;
            }
            if (got.find(kCwText) != std::string::npos)
                break;
        }
        kr530::cw_dem_destroy(d);
        if (got.find(kCwText) == std::string::npos)
            fail("older CW", got);
    }
    return 0;
}
