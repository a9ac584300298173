#pragma once

// Test and benchmark signals for the text modes: the project's own
// modulators, a keyed CW tone, seeded white noise, and the character error
// rate by edit distance.

#include "rtty_mod.h"
#include "vmodempskmod.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace modemsig {

constexpr float kRate = 16000.0f;

// The whole BPSK transmission of `text` (preamble, text, tail), amplitude 1.
inline std::vector<float> pskSignal(const QString& text, int rate_index, float carrier = 1000.0f)
{
    VModemPSKMod mod(nullptr, kRate, carrier);
    mod.rate_index = rate_index;
    mod.slot_modMsgReceiver(text);
    std::vector<float> out;
    std::vector<float> block(1024);
    while (true) {
        mod.exec(block.data(), int(block.size()));
        out.insert(out.end(), block.begin(), block.end());
        if (mod.finished.load())
            break;
    }
    return out;
}

// The whole RTTY transmission of `text`, amplitude 1.
inline std::vector<float> rttySignal(const std::string& text, float baud, float shift, float fc = 1000.0f)
{
    rtty_mod_t* mod = rtty_mod_create(kRate, fc, 2048);
    rtty_mod_set_speed(mod, baud);
    rtty_mod_set_shift(mod, shift);
    rtty_mod_post_message(mod, text.data(), int(text.size()));
    std::vector<float> out;
    std::vector<float> block(1024);
    while (true) {
        rtty_mod_process_block(mod, block.data(), uint32_t(block.size()));
        out.insert(out.end(), block.begin(), block.end());
        if (rtty_mod_is_finish(mod))
            break;
    }
    rtty_mod_destroy(mod);
    return out;
}

inline const char* morseOf(char c)
{
    static const std::map<char, const char*> table = {
        {'A', ".-"},    {'B', "-..."},  {'C', "-.-."},  {'D', "-.."},   {'E', "."},     {'F', "..-."},
        {'G', "--."},   {'H', "...."},  {'I', ".."},    {'J', ".---"},  {'K', "-.-"},   {'L', ".-.."},
        {'M', "--"},    {'N', "-."},    {'O', "---"},   {'P', ".--."},  {'Q', "--.-"},  {'R', ".-."},
        {'S', "..."},   {'T', "-"},     {'U', "..-"},   {'V', "...-"},  {'W', ".--"},   {'X', "-..-"},
        {'Y', "-.--"},  {'Z', "--.."},  {'0', "-----"}, {'1', ".----"}, {'2', "..---"}, {'3', "...--"},
        {'4', "....-"}, {'5', "....."}, {'6', "-...."}, {'7', "--..."}, {'8', "---.."}, {'9', "----."},
        {'?', "..--.."}, {'.', ".-.-.-"}, {',', "--..--"}, {'/', "-..-."}, {'=', "-...-"},
    };
    auto it = table.find(c);
    return it == table.end() ? "" : it->second;
}

// A keyed tone sending `text` at `wpm` (PARIS timing) with raised-cosine
// edges of `edge_ms`, amplitude `amp`, framed by silence.
inline std::vector<float> cwSignal(const std::string& text, int wpm, float tone = 800.0f, float amp = 10000.0f,
                                   float edge_ms = 5.0f, float lead_s = 0.5f, float tail_s = 2.0f)
{
    const int unit = int(kRate * 1.2f / float(wpm));
    std::vector<int> keying;  // +n key down, -n key up (samples)
    keying.push_back(-int(kRate * lead_s));
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            keying.push_back(-4 * unit);  // with the 3 after the character: 7
            continue;
        }
        const char* code = morseOf(char(std::toupper(static_cast<unsigned char>(c))));
        for (const char* p = code; *p; ++p) {
            keying.push_back((*p == '-' ? 3 : 1) * unit);
            keying.push_back(-unit);
        }
        keying.push_back(-2 * unit);
    }
    keying.push_back(-int(kRate * tail_s));

    std::vector<float> out;
    const int edge = std::max(1, int(kRate * edge_ms / 1000.0f));
    const float w = 2.0f * float(M_PI) * tone / kRate;
    size_t n = 0;
    for (int k : keying) {
        const int len = std::abs(k);
        for (int i = 0; i < len; ++i, ++n) {
            float env = 0;
            if (k > 0) {
                env = 1;
                if (i < edge)
                    env = 0.5f - 0.5f * std::cos(float(M_PI) * float(i) / float(edge));
                else if (i >= len - edge)
                    env = 0.5f - 0.5f * std::cos(float(M_PI) * float(len - i) / float(edge));
            }
            out.push_back(amp * env * std::sin(w * float(n)));
        }
    }
    return out;
}

// Signal power (mean square) of the non-silent part.
inline double power(const std::vector<float>& s)
{
    double sum = 0;
    size_t n = 0;
    for (float x : s) {
        sum += double(x) * x;
        ++n;
    }
    return n ? sum / double(n) : 0;
}

// Adds white noise over 0-8000 Hz so that the signal power `p` over the
// noise power in 2500 Hz is `snr_db`.
inline void addNoise(std::vector<float>& s, double p, double snr_db, uint32_t seed)
{
    const double sigma2 = p / std::pow(10.0, snr_db / 10.0) * 8000.0 / 2500.0;
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0.0, std::sqrt(sigma2));
    for (float& x : s)
        x = float(x + dist(gen));
}

inline void scale(std::vector<float>& s, float k)
{
    for (float& x : s)
        x *= k;
}

// Edit distance between `got` and `want`; a prefix of `got` may be skipped
// freely when `skip_prefix` (what a decoder printed before the text).
inline int editDistance(const std::string& got, const std::string& want, bool skip_prefix = false)
{
    const size_t n = got.size(), m = want.size();
    std::vector<int> prev(m + 1), cur(m + 1);
    for (size_t j = 0; j <= m; ++j)
        prev[j] = int(j);
    for (size_t i = 1; i <= n; ++i) {
        cur[0] = skip_prefix ? 0 : int(i);
        for (size_t j = 1; j <= m; ++j) {
            const int sub = prev[j - 1] + (got[i - 1] == want[j - 1] ? 0 : 1);
            cur[j] = std::min({sub, prev[j] + 1, cur[j - 1] + 1});
        }
        std::swap(prev, cur);
    }
    return prev[m];
}

} // namespace modemsig
