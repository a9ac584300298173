// Character error rate of the text-mode demodulators against SNR, with
// signals from the project's own modulators (CW: a keyed tone with 5 ms
// edges) and seeded white noise over 0-8000 Hz. SNR is the signal power over
// the noise power in 2500 Hz. Also the median time to demodulate one second
// of audio, and a file mode:
//   bench_modemcer                      the table
//   bench_modemcer FILE.wav MODE [options]
//     MODE: bpsk31 bpsk63 bpsk125 rtty cw cw-older
//     --fc HZ (BPSK and RTTY centre, default 1000)  --baud N (RTTY, 45.45)
//     --shift HZ (RTTY, 170)  --tone HZ (CW, 800)
//     --threshold N (CW, 10000; cw-older, 15000)
// cw-older is the older program's decoder (88-sample blocks, a fixed
// threshold on the raw tone magnitude), fed 1024 samples a call as its
// engine does.
// The WAV file is 16 kHz, 16-bit PCM, mono or stereo (the first channel).

#include "modemsignals.h"
#include "rtty_dem.h"
#include "vmodem_cw.h"
#include "vmodem_cwblock.h"
#include "vmodempskdem.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace modemsig;

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // The decoders log every key change and setting at debug level.
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}

struct Demod
{
    std::function<void(float*, int)> feed;
    std::function<std::string()> take;
    int block;
};

Demod makePsk(int rate, float fc, std::shared_ptr<void>& owner)
{
    auto dem = std::make_shared<VModemPSKDem>(nullptr, 16000.0f, fc);
    dem->rate_index = rate;
    std::vector<float> lead(2048, 0.0f);
    dem->exec(lead.data(), 2048);  // takes the rate
    owner = dem;
    VModemPSKDem* d = dem.get();
    return {[d](float* s, int n) { d->exec(s, n); },
            [d] {
                std::string s;
                char c;
                while (d->getSingleChar(&c))
                    s += c;
                return s;
            },
            2048};
}

Demod makeRtty(float fc, float baud, float shift, std::shared_ptr<void>& owner)
{
    rtty_dem_t* d = rtty_dem_create(16000.0f, fc, 2048);
    rtty_dem_set_rate(d, baud);
    rtty_dem_set_shift(d, shift);
    owner = std::shared_ptr<void>(d, [](void* p) { rtty_dem_destroy(static_cast<rtty_dem_t*>(p)); });
    return {[d](float* s, int n) { rtty_dem_process_block(d, s, uint32_t(n)); },
            [d] {
                std::string s;
                char c;
                while (rtty_getchar(d, &c))
                    s += c;
                return s;
            },
            2048};
}

// A CW decoder of either program: its record and functions.
template <class Rec>
Demod cwDemod(Rec* d, void (*destroy)(Rec*), void (*process)(Rec*, const float*, uint32_t),
              int (*getchar)(Rec*, char*), int block, std::shared_ptr<void>& owner)
{
    owner = std::shared_ptr<void>(d, [destroy](void* p) { destroy(static_cast<Rec*>(p)); });
    return {[d, process](float* s, int n) { process(d, s, uint32_t(n)); },
            [d, getchar] {
                std::string s;
                char c;
                while (getchar(d, &c))
                    if (uint8_t(c) >= 1 && uint8_t(c) <= 126)
                        s += c;
                return s;
            },
            block};
}

Demod makeCw(float tone, unsigned threshold, std::shared_ptr<void>& owner)
{
    cw_dem_t* d = cw_dem_create(16000.0f, tone);
    d->threshold = threshold;
    return cwDemod(d, cw_dem_destroy, cw_dem_process, cw_dem_getchar, int(CW_DEM_BLOCK), owner);
}

// The older decoder takes any call length; its engine reads 1024 frames.
Demod makeCwOlder(float tone, unsigned threshold, std::shared_ptr<void>& owner)
{
    kr530::cw_dem_t* d = kr530::cw_dem_create(16000.0f, tone);
    d->threshold = threshold;
    return cwDemod(d, kr530::cw_dem_destroy, kr530::cw_dem_process, kr530::cw_dem_getchar, 1024, owner);
}

std::string run(Demod& dm, std::vector<float> sig)
{
    sig.resize(sig.size() + size_t(dm.block) * 8, 0.0f);
    std::string out;
    for (size_t i = 0; i + size_t(dm.block) <= sig.size(); i += size_t(dm.block)) {
        dm.feed(sig.data() + i, dm.block);
        out += dm.take();
    }
    return out;
}

// Seeded text of words: upper case for the modes that print upper case.
std::string makeText(uint32_t seed, size_t chars, bool upper)
{
    static const char* const words[] = {"cq", "de", "test", "the", "quick", "brown", "fox", "jumps",
                                        "over", "lazy", "dog", "rig", "ant", "wx", "sunny", "name",
                                        "qth", "rst", "599", "73", "tu", "pse", "k", "hr", "is", "radio",
                                        "band", "fine", "good", "copy", "and", "power", "watts", "1234"};
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < chars) {
        if (!s.empty())
            s += ' ';
        s += words[gen() % (sizeof(words) / sizeof(words[0]))];
    }
    s.resize(chars);
    if (upper)
        for (char& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string trimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// CwLow: the CW decoder at the operator's lower threshold of 5000. CwOlder:
// the older program's decoder at its fixed threshold of 15000.
enum class Mode { Psk31, Rtty, Cw, CwLow, CwOlder };

bool isCw(Mode m) { return m == Mode::Cw || m == Mode::CwLow || m == Mode::CwOlder; }

Demod makeCwMode(Mode mode, std::shared_ptr<void>& owner)
{
    if (mode == Mode::CwOlder)
        return makeCwOlder(800.0f, 15000u, owner);
    return makeCw(800.0f, mode == Mode::CwLow ? 5000u : 10000u, owner);
}

// Errors and sent characters of one seed at one SNR.
std::pair<int, int> trial(Mode mode, double snr, uint32_t seed, size_t chars)
{
    std::shared_ptr<void> owner;
    const std::string text = makeText(seed, chars, mode != Mode::Psk31);
    std::vector<float> sig;
    Demod dm;
    if (mode == Mode::Psk31) {
        sig = pskSignal(QString::fromStdString(text), 0);
        scale(sig, 5000.0f);
        dm = makePsk(0, 1000.0f, owner);
    } else if (mode == Mode::Rtty) {
        sig = rttySignal(text, 45.45f, 170.0f);
        scale(sig, 5000.0f);
        dm = makeRtty(1000.0f, 45.45f, 170.0f, owner);
    } else {
        const std::string preamble = "PARIS PARIS PARIS PARIS ";
        sig = cwSignal(preamble + text, 20, 800.0f, 10000.0f);
        dm = makeCwMode(mode, owner);
    }
    // Signal power of the keyed or modulated part only.
    double p = 0;
    size_t n = 0;
    for (float x : sig)
        if (x != 0.0f) {
            p += double(x) * x;
            ++n;
        }
    p = n ? p / double(n) : 0;
    addNoise(sig, p, snr, seed * 7919u + uint32_t(snr * 10 + 1000));
    std::string got = trimRight(run(dm, sig));
    int errors;
    if (mode == Mode::Rtty) {
        // The sender's trailer (line feeds, spaces, "<") is not text.
        const size_t cut = got.find("\n\n");
        if (cut != std::string::npos)
            got = trimRight(got.substr(0, cut));
        errors = editDistance(got, text);
    } else if (isCw(mode)) {
        errors = editDistance(got, text, true);  // the training preamble excluded
    } else {
        errors = editDistance(got, text);
    }
    return {errors, int(text.size())};
}

double medianSecondTime(Mode mode)
{
    std::shared_ptr<void> owner;
    std::vector<float> sig;
    Demod dm;
    if (mode == Mode::Psk31) {
        sig = pskSignal("timing text for the demodulator", 0);
        scale(sig, 5000.0f);
        dm = makePsk(0, 1000.0f, owner);
    } else if (mode == Mode::Rtty) {
        sig = rttySignal("TIMING TEXT FOR THE DEMODULATOR", 45.45f, 170.0f);
        scale(sig, 5000.0f);
        dm = makeRtty(1000.0f, 45.45f, 170.0f, owner);
    } else {
        sig = cwSignal("PARIS PARIS PARIS", 20, 800.0f, 10000.0f);
        dm = makeCwMode(mode, owner);
    }
    addNoise(sig, 5000.0 * 5000.0 / 2, 10.0, 3u);
    // One second in whole blocks.
    const size_t blocks = size_t(16000 / dm.block) + 1;
    std::vector<double> times;
    for (int rep = 0; rep < 31; ++rep) {
        const size_t start = (size_t(rep) * blocks * size_t(dm.block)) % (sig.size() - blocks * size_t(dm.block));
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t b = 0; b < blocks; ++b)
            dm.feed(sig.data() + start + b * size_t(dm.block), dm.block);
        const auto t1 = std::chrono::steady_clock::now();
        dm.take();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        times.push_back(s * 16000.0 / double(blocks * size_t(dm.block)));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int table()
{
    const Mode modes[] = {Mode::Psk31, Mode::Rtty, Mode::Cw, Mode::CwLow, Mode::CwOlder};
    const char* names[] = {"BPSK31", "RTTY 45.45/170", "CW 20 WPM", "CW thr 5000", "CW older"};
    const int nModes = int(sizeof(modes) / sizeof(modes[0]));
    const uint32_t seeds[] = {1, 2, 3};
    const size_t perSeed = 170;  // three seeds: at least 500 characters a point
    std::vector<double> snrs;
    // From +25 dB: the older CW decoder compares the raw tone magnitude with
    // a fixed threshold, so at the engine's level (a tone of 10000) the
    // noise alone keys it until the SNR is high.
    for (double s = 25.0; s >= -15.0 - 1e-9; s -= 2.5)
        snrs.push_back(s);

    printf("Character error rate against SNR (noise in 2500 Hz), %zu seeds x %zu characters\n",
           sizeof(seeds) / sizeof(seeds[0]), perSeed);
    printf("%-16s", "SNR dB");
    for (double s : snrs)
        printf("%8.1f", s);
    printf("%12s\n", "2% at dB");
    for (int m = 0; m < nModes; ++m) {
        printf("%-16s", names[m]);
        fflush(stdout);
        std::vector<double> cer;
        for (double s : snrs) {
            int err = 0, total = 0;
            for (uint32_t seed : seeds) {
                const auto r = trial(modes[m], s, seed, perSeed);
                err += r.first;
                total += r.second;
            }
            cer.push_back(double(err) / double(total));
            printf("%7.1f%%", 100.0 * cer.back());
            fflush(stdout);
        }
        // The lowest SNR down to which the rate stays within 2 %: the last
        // crossing going down (interpolated). A "*" marks a rate above 2 %
        // at some higher SNR as well (a curve that is not monotone).
        double cross = snrs.front();
        bool found = false;
        size_t at = 0;
        for (size_t i = 0; i + 1 < snrs.size(); ++i) {
            if (cer[i] <= 0.02 && cer[i + 1] > 0.02) {
                const double f = (0.02 - cer[i]) / (cer[i + 1] - cer[i]);
                cross = snrs[i] + f * (snrs[i + 1] - snrs[i]);
                found = true;
                at = i;
            }
        }
        bool bump = false;
        for (size_t i = 0; found && i < at; ++i)
            bump = bump || cer[i] > 0.02;
        if (found)
            printf("%11.1f%s\n", cross, bump ? "*" : " ");
        else if (cer.front() > 0.02)
            printf("%12s\n", "> +25");
        else
            printf("%12s\n", "< -15");
    }
    printf("\nMedian time to demodulate one second of audio\n");
    for (int m = 0; m < nModes; ++m)
        if (modes[m] != Mode::CwLow)  // the threshold does not change the work
            printf("%-16s %9.3f ms\n", names[m], 1000.0 * medianSecondTime(modes[m]));
    return 0;
}

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }

// The first channel of a 16 kHz 16-bit PCM WAV file, at the engine's scale.
bool readWav(const char* path, std::vector<float>& out, std::string& error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open file";
        return false;
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || memcmp(data.data(), "RIFF", 4) != 0 || memcmp(data.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    size_t pos = 12;
    int channels = 0, bits = 0;
    uint32_t rate = 0;
    bool fmt = false;
    while (pos + 8 <= data.size()) {
        const uint32_t len = le32(&data[pos + 4]);
        const size_t body = pos + 8;
        const size_t avail = data.size() - body;
        const size_t n = std::min<size_t>(len, avail);
        if (!memcmp(&data[pos], "fmt ", 4)) {
            if (n < 16) {
                error = "short fmt chunk";
                return false;
            }
            const uint16_t format = le16(&data[body]);
            channels = le16(&data[body + 2]);
            rate = le32(&data[body + 4]);
            bits = le16(&data[body + 14]);
            if ((format != 1 && format != 0xFFFE) || bits != 16 || channels < 1) {
                error = "only 16-bit PCM is read";
                return false;
            }
            if (rate != 16000) {
                error = "the sample rate must be 16000 Hz";
                return false;
            }
            fmt = true;
        } else if (!memcmp(&data[pos], "data", 4)) {
            if (!fmt) {
                error = "data before fmt chunk";
                return false;
            }
            const size_t frame = size_t(channels) * 2;
            for (size_t i = 0; i + frame <= n; i += frame)
                out.push_back(float(int16_t(le16(&data[body + i]))));
            return true;
        }
        pos = body + n + (n & 1);
    }
    error = "no data chunk";
    return false;
}

int fileMode(int argc, char** argv)
{
    const char* path = argv[1];
    const std::string mode = argv[2];
    float fc = 1000.0f, baud = 45.45f, shift = 170.0f, tone = 800.0f;
    unsigned threshold = mode == "cw-older" ? 15000 : 10000;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const float v = std::strtof(argv[i + 1], nullptr);
        if (k == "--fc")
            fc = v;
        else if (k == "--baud")
            baud = v;
        else if (k == "--shift")
            shift = v;
        else if (k == "--tone")
            tone = v;
        else if (k == "--threshold")
            threshold = unsigned(std::max(0.0f, std::min(v, 1.0e6f)));
        else {
            fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    std::vector<float> sig;
    std::string error;
    if (!readWav(path, sig, error)) {
        fprintf(stderr, "%s: %s\n", path, error.c_str());
        return 1;
    }
    std::shared_ptr<void> owner;
    Demod dm;
    if (mode == "bpsk31" || mode == "bpsk63" || mode == "bpsk125")
        dm = makePsk(mode == "bpsk31" ? 0 : mode == "bpsk63" ? 1 : 2, fc, owner);
    else if (mode == "rtty")
        dm = makeRtty(fc, baud, shift, owner);
    else if (mode == "cw")
        dm = makeCw(tone, threshold, owner);
    else if (mode == "cw-older")
        dm = makeCwOlder(tone, threshold, owner);
    else {
        fprintf(stderr, "unknown mode %s (bpsk31 bpsk63 bpsk125 rtty cw cw-older)\n", mode.c_str());
        return 2;
    }
    printf("%s\n", run(dm, sig).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietHandler);
    QCoreApplication app(argc, argv);
    if (argc >= 3)
        return fileMode(argc, argv);
    if (argc == 2) {
        fprintf(stderr, "usage: %s [FILE.wav MODE [options]]\n", argv[0]);
        return 2;
    }
    return table();
}
