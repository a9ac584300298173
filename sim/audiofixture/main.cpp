// Writes a receive-audio fixture for the simulated capture device:
//   kr_audiofixture [--seconds S] [--carrier HZ[:AMPLITUDE]]... [--snr DB[:BW]]
//                   [--ft8 TEXT@HZ[:START[:AMPLITUDE]]]... [--noise DBFS] [--seed N] OUT
// --ft8 adds an FT8 transmission of TEXT with tone 0 at HZ, starting START
// seconds into the fixture (default 0.5), amplitude default 0.05.
//                   [--psk31 HZ:START:TEXT] [--rtty HZ:START:TEXT] [--cw HZ:START:TEXT]
// --psk31 and --rtty add a BPSK31 or RTTY (45.45 Bd, 170 Hz) transmission of
// TEXT at HZ from START seconds, made by the program's own modulators; --cw
// adds TEXT keyed at 20 WPM on a tone of HZ.
// Without OUT's folder it is created. Amplitude is the peak (1.0 full scale).
#include "audiofixture.h"
#include "ft8signal.h"
#ifdef KR_FIXTURE_TEXT_MODES
#include "textmodesignals.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

static int usage()
{
    std::fputs("usage: kr_audiofixture [--seconds S] [--carrier HZ[:AMPLITUDE]]... [--snr DB[:BANDWIDTH_HZ]]\n"
               "                       [--ft8 TEXT@HZ[:START[:AMPLITUDE]]]... [--noise DBFS] [--seed N]\n"
               "                       [--psk31 HZ:START:TEXT] [--rtty HZ:START:TEXT] [--cw HZ:START:TEXT] OUT\n",
               stderr);
    return 2;
}

#ifdef KR_FIXTURE_TEXT_MODES
// "HZ:START:TEXT" (the text may hold further colons).
static bool textSignal(const char* arg, double* hz, double* start, std::string* text)
{
    char* end = nullptr;
    *hz = std::strtod(arg, &end);
    if (end == arg || *end != ':' || !(*hz > 0))
        return false;
    const char* s = end + 1;
    *start = std::strtod(s, &end);
    if (end == s || *end != ':' || *start < 0)
        return false;
    *text = end + 1;
    return !text->empty();
}
#endif

static bool number(const char* text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && (*end == '\0' || *end == ':');
}

int main(int argc, char** argv)
{
    kraudio::FixtureSpec spec;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        double v = 0;
        if (a == "--seconds" && hasValue && number(argv[i + 1], &v) && v > 0) {
            spec.seconds = v;
            ++i;
        } else if (a == "--carrier" && hasValue && number(argv[i + 1], &v)) {
            double amp = 0.5;
            const char* colon = std::strchr(argv[i + 1], ':');
            if (colon && !number(colon + 1, &amp))
                return usage();
            spec.carrier(v, amp);
            ++i;
        } else if (a == "--snr" && hasValue && number(argv[i + 1], &v)) {
            double bw = 0;
            const char* colon = std::strchr(argv[i + 1], ':');
            if (colon && !number(colon + 1, &bw))
                return usage();
            spec.snr(v, bw);
            ++i;
        } else if (a == "--ft8" && hasValue) {
            const std::string arg = argv[i + 1];
            const std::size_t at = arg.rfind('@');
            if (at == std::string::npos || at == 0 || !number(arg.c_str() + at + 1, &v))
                return usage();
            double start = 0.5;
            double amp = 0.05;
            const char* colon = std::strchr(arg.c_str() + at + 1, ':');
            if (colon && !number(colon + 1, &start))
                return usage();
            if (colon && (colon = std::strchr(colon + 1, ':')) && !number(colon + 1, &amp))
                return usage();
            bool packed = false;
            auto ft8 = std::make_shared<ft8signal::Ft8Signal>(
                ft8signal::Ft8Signal::fromText(arg.substr(0, at), v, start, amp, &packed));
            if (!packed) {
                std::fprintf(stderr, "kr_audiofixture: cannot pack FT8 message \"%s\"\n", arg.substr(0, at).c_str());
                return 2;
            }
            spec.add(ft8);
            ++i;
        } else if (a == "--noise" && hasValue && number(argv[i + 1], &v)) {
            spec.noiseOnly(v);
            ++i;
        } else if (a == "--seed" && hasValue && number(argv[i + 1], &v) && v >= 0) {
            spec.seed = std::uint32_t(v);
            ++i;
#ifdef KR_FIXTURE_TEXT_MODES
        } else if ((a == "--psk31" || a == "--rtty" || a == "--cw") && hasValue) {
            double hz = 0, start = 0;
            std::string text;
            if (!textSignal(argv[i + 1], &hz, &start, &text))
                return usage();
            if (a == "--psk31")
                spec.add(kraudio::makePskSignal(text, hz, 0.3, start));
            else if (a == "--rtty")
                spec.add(kraudio::makeRttySignal(text, hz, 45.45, 170.0, 0.3, start));
            else
                spec.add(kraudio::makeCwSignal(text, hz, 20, 0.3, start));
            ++i;
#endif
        } else if (!a.empty() && a[0] != '-' && out.empty()) {
            out = a;
        } else {
            return usage();
        }
    }
    if (out.empty())
        return usage();
    std::string err;
    if (!kraudio::writeFixture(out, spec, &err)) {
        std::fprintf(stderr, "kr_audiofixture: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
