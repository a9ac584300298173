/*
 * Generates a BPSK carrier from queued text, one block per exec call. Slots append to or clear the
 * text under text_lock, while exec pulls bits through loadBits whenever the current group is used
 * up. A transmission runs as preamble, characters and a plain carrier tail, after which active
 * drops and exec returns 0. Phase, envelope and bit position carry over between blocks.
 */
#include "vmodempskmod.h"

#include "varicode.h"

#include <cmath>

std::atomic<int> VModemPSKMod::m_instCount{0};

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;
constexpr int kPreambleUnits = 10;   // of 8 zero bits: 80 reversals
constexpr int kTailSamples = 24000;  // 1.5 s of carrier at 16 kHz
} // namespace

VModemPSKMod::VModemPSKMod(QObject* parent, float sample_rate_, float carrier_)
    : QObject(parent)
    , carrier(carrier_)
    , phase_step(kTwoPi * carrier_ / sample_rate_)
    , sample_rate(sample_rate_)
{
    ++m_instCount;
    for (auto& b : bits)
        b = 0;
    // Half a cosine from 1 towards -1, the envelope of one reversal; its zero crossing in the
    // middle is where the carrier changes phase.
    for (unsigned i = 0; i < table_len; ++i)
        shape[i] = std::cos(kPi * float(i) / float(table_len));
}

VModemPSKMod::~VModemPSKMod()
{
    --m_instCount;
}

void VModemPSKMod::SetCarrier(float c)
{
    if (!std::isfinite(c) || sample_rate <= 0)
        return;
    // Only the step changes, not the accumulated phase, so retuning during a transmission causes
    // no jump in the waveform.
    carrier = c;
    phase_step = kTwoPi * c / sample_rate;
}

void VModemPSKMod::slot_modMsgReceiver(const QString& msg)
{
    if (msg.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(text_lock);
    text += msg;
    if (!active.load()) {
        // The transmit thread clears the bit machine at its next block, so
        // nothing it owns is written from here.
        restart = true;
        active = true;
    }
}

// Leaves active set: exec finishes the bits already loaded, then sends the tail. abort instead
// cuts the carrier without one.
void VModemPSKMod::slot_modStop()
{
    std::lock_guard<std::mutex> lock(text_lock);
    text.clear();
}

void VModemPSKMod::abort()
{
    std::lock_guard<std::mutex> lock(text_lock);
    text.clear();
    // The next message starts from a clean bit machine (see
    // slot_modMsgReceiver).
    active = false;
    finished = true;
}

bool VModemPSKMod::loadBits()
{
    bit_pos = 0;
    bit_total = 0;
    if (preamble_count < kPreambleUnits) {
        ++preamble_count;
        for (int i = 0; i < 8; ++i)
            bits[i] = 0;
        bit_total = 8;
        return true;
    }
    // Characters without a code are counted and skipped.
    for (;;) {
        uint32_t ch;
        {
            // The lock covers taking one character and is released before the emit, so a slot
            // called directly may queue more text without deadlock.
            std::lock_guard<std::mutex> lock(text_lock);
            if (text.isEmpty())
                return false;
            ch = text.at(0).unicode();
            text.remove(0, 1);
        }
        const int cnt = ++sent_count;
        emit sig_txCharCount(cnt);
        // These are UTF-16 units, so a character outside the basic plane counts as two and both
        // are skipped.
        if (ch > 255)
            continue;
        const int n = varicode_get_bits_stream(ch, bits);
        if (n > 0) {
            bit_total = unsigned(n);
            return true;
        }
    }
}

int VModemPSKMod::exec(float* out, int count)
{
    if (!out || count <= 0) {
        active = false;
        return 0;
    }
    if (restart.exchange(false)) {
        for (auto& b : bits)
            b = 0;
        bit_total = bit_pos = 0;
        symbol_pos = 0;
        preamble_count = 0;
        tail_count = 0;
        envelope = 0;
        sign = 1.0f;
        phase = 0;
    }
    if (!active.load()) {
        // The first idle call after a transmission blanks the buffer once; later ones leave it
        // untouched. Both return 0.
        if (zero_pending) {
            zero_pending = 0;
            for (int i = 0; i < count; ++i)
                out[i] = 0;
        }
        return 0;
    }
    const int r = rate_index.load();
    // A larger step crosses the same shape in fewer samples, doubling or quadrupling the symbol
    // rate. Other index values use the base rate.
    const unsigned step = unsigned(table_step) * (r == 1 ? 2 : r == 2 ? 4 : 1);
    zero_pending = 1;
    finished = false;
    const float pstep = phase_step.load();

    for (out_index = 0; out_index < count; ++out_index) {
        const float c = std::sin(phase);
        phase += pstep;
        if (phase > kTwoPi)
            phase -= kTwoPi;
        if (!active.load()) {
            // The tail ended inside this block: the rest is silence.
            out[out_index] = 0;
            continue;
        }
        // Without bits the last envelope is held, and loadBits is tried again for each tail
        // sample. Text arriving during the tail therefore continues without a new preamble, and
        // the full tail follows it.
        if (bit_pos >= bit_total && !loadBits()) {
            if (++tail_count >= kTailSamples) {
                active = false;
                finished = true;
            }
            out[out_index] = c * envelope;
            continue;
        }
        tail_count = 0;
        if (bits[bit_pos] == 0) {
            envelope = shape[symbol_pos] * sign;
        } else {
            envelope = sign;
        }
        symbol_pos += step;
        if (symbol_pos >= table_len) {
            symbol_pos = 0;
            // The shape has just moved the envelope from sign to about -sign, so flipping here
            // lets the next symbol start where this one ended. A 1 bit keeps the sign and a
            // constant envelope.
            if (bits[bit_pos] == 0)
                sign = -sign;
            ++bit_pos;
        }
        out[out_index] = c * envelope;
    }
    return count;
}
