/*
 * Turns blocks of 16 kHz audio into varicode characters. exec halves the rate, mixes the tone down
 * to zero frequency, decimates again and levels the result, then hands each baseband sample to
 * symbolSync. That picks one sample per symbol for decodeSymbol, which compares its phase with the
 * previous symbol, updates the quality figure and passes one bit to decodeBit. Filter indices,
 * oscillator phase and symbol state persist between calls, so blocks need not line up with
 * symbols.
 */
#include "vmodempskdem.h"

#include "sampleguard.h"
#include "varicode.h"

#include <QDebug>

#include <cmath>

std::atomic<int> VModemPSKDem::m_instCount{0};

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;
// Half a symbol after each best-energy position: where the decision moves.
constexpr int kHalfSymbol[16] = {7, 8, 9, 10, 11, 12, 13, 14, 0, 1, 2, 3, 4, 5, 6, 7};
} // namespace

// The oscillator runs after the first halving, so its step is in radians per sample at 8 kHz. The
// step does not follow sample_rate, which only sets the dem_rate shown in the log.
VModemPSKDem::VModemPSKDem(QObject* parent, float sample_rate, float fc)
    : QObject(parent)
    , rx_fc(fc)
    , dem_rate(int(sample_rate / 2))
    , nco_step(kTwoPi * fc / 8000.0f)
{
    ++m_instCount;
    decim1 = firdecim_rrrf_create_kaiser(decim1_factor, 1, 80.0f);
    firdecim_rrrf_set_scale(decim1, 1.0f);
    decim2 = firdecim_crcf_create_kaiser(decim2_factor, 8, 80.0f);
    firdecim_crcf_set_scale(decim2, 1.0f / float(decim2_factor));
    // Both baseband filters see 16 samples per symbol at each rate, so a cutoff of 0.0625 is one
    // symbol rate (31.25 Hz for BPSK31) and a rate change can keep them.
    symbol_filter = firfilt_crcf_create_kaiser(100, 0.0625f, 80.0f, 0.0f);
    firfilt_crcf_set_scale(symbol_filter, 0.0625f);
    level_filter = firfilt_crcf_create_kaiser(100, 0.1f, 80.0f, 0.0f);
    firfilt_crcf_set_scale(level_filter, 0.1f);
    for (auto& c : decim2_in)
        c = {0, 0};
    buildRevTable();
    resetDetector();
    qDebug() << "PSK Demod created! fs=" << dem_rate << " ,mode=" << rate_index.load();
}

VModemPSKDem::~VModemPSKDem()
{
    firdecim_rrrf_destroy(decim1);
    firdecim_crcf_destroy(decim2);
    firfilt_crcf_destroy(symbol_filter);
    firfilt_crcf_destroy(level_filter);
    --m_instCount;
}

void VModemPSKDem::buildRevTable()
{
    for (auto& r : rev_table)
        r = 0;
    for (int i = 0; i < VARICODE_TABLE_SIZE; ++i) {
        const uint32_t code = varicode_table_code(VARICODE_TABLE[i]);
        const uint32_t u = code >> 1;
        // An entry left at 0 tells decodeBit that the pattern has no character. The limit matches
        // the 11-bit index formed there.
        if (code && u < 2048)
            rev_table[u] = uint8_t(i);
    }
}

void VModemPSKDem::resetDetector()
{
    for (auto& e : bin_energy)
        e = 0;
    quality = 10;
    run_no_change = 0;
    run_reversal = 0;
    // The metric runs opposite to quality: 90 here corresponds to the quality of 10 set above.
    quality_metric = 90.0f;
}

void VModemPSKDem::setRXFrequency(float fc)
{
    if (!std::isfinite(fc))
        return;
    rx_fc = fc;
    nco_step = kTwoPi * fc / 8000.0f;
}

int VModemPSKDem::getSingleChar(char* out)
{
    return ring.get(out) ? 1 : 0;
}

void VModemPSKDem::exec(float* samples, int count)
{
    const int want = rate_index.load();
    // The switch is made here because exec is what uses decim2. The request is recorded before it
    // is checked, so a bad value is logged once and the old filter stays. The block that brings
    // the change is dropped.
    if (want != rate_applied) {
        rate_applied = want;
        static const unsigned factors[3] = {16, 8, 4};
        static const unsigned semi[3] = {8, 8, 2};
        static const char* const names[3] = {"BPSK31,fs_dem=", "BPSK63,fs_dem=", "BPSK125,fs_dem="};
        if (want >= 0 && want <= 2) {
            firdecim_crcf_destroy(decim2);
            decim2_factor = factors[want];
            decim2 = firdecim_crcf_create_kaiser(decim2_factor, semi[want], 80.0f);
            firdecim_crcf_set_scale(decim2, 1.0f / float(decim2_factor));
            decim2_index = 0;
            qDebug() << names[want] << dem_rate / int(decim2_factor);
        } else {
            qDebug() << "Error Baudrate!" << want;
        }
        decim1_index = 0;
        decim1_in[0] = decim1_in[1] = 0;
        resetDetector();
        return;
    }
    if (!samples || count <= 0)
        return;

    const float step = nco_step.load();
    for (int i = 0; i < count; ++i) {
        decim1_in[decim1_index++] = sanitizeSample(samples[i]);
        if (decim1_index < decim1_factor)
            continue;
        decim1_index = 0;
        float y = 0;
        firdecim_rrrf_execute(decim1, decim1_in, &y);
        // The input is real, so turning by +fc brings its negative-frequency half to zero; phase
        // reversals look the same in either half.
        decim2_in[decim2_index++] = y * std::complex<float>(std::cos(nco_phase), std::sin(nco_phase));
        nco_phase += step;
        if (nco_phase > kTwoPi)
            nco_phase -= kTwoPi;
        if (decim2_index < decim2_factor)
            continue;
        decim2_index = 0;
        std::complex<float> z;
        if (decim2_factor == 1)
            z = decim2_in[0];
        else
            firdecim_crcf_execute(decim2, decim2_in, &z);

        std::complex<float> zs, zl;
        firfilt_crcf_execute_one(symbol_filter, z, &zs);
        firfilt_crcf_execute_one(level_filter, z, &zl);
        zs *= 10000.0f;
        zl *= 10000.0f;

        const float a = std::abs(zl);
        // The level rises by 0.005 of the distance per sample and falls by 0.002, so it holds
        // through the envelope dips at reversals. Below 1 nothing is divided, which also covers
        // the starting value of 0.
        if (a > agc_level)
            agc_level += (a - agc_level) * 0.005f;
        else if (a < agc_level)
            agc_level += (a - agc_level) * 0.002f;
        if (agc_level >= 1.0f) {
            zs /= agc_level;
            zl /= agc_level;
        }
        symbolSync(zs);
    }

    // The signals pass references to these locals, so a slot must use them before the emit
    // returns.
    qint32 q = quality;
    emit sig_demRSSI(q);
    float fc = rx_fc;
    emit sig_demActualFC(fc);
}

void VModemPSKDem::symbolSync(std::complex<float> z)
{
    bool decide = false;
    const int pos = sync_pos;
    if (sync_pos < 16) {
        float e = std::norm(z);
        // A burst counts as 1, so a single spike cannot pull the clock to its position.
        if (e > 4.0f)
            e = 1.0f;
        // Running average with a weight of 1/82 per symbol, about 2.6 s at BPSK31.
        bin_energy[sync_pos] = e / 82.0f + bin_energy[sync_pos] * 81.0f / 82.0f;
        if (sync_pos == sync_peak)
            decide = true;
        // Changing the decision position half a symbol away from the new one avoids losing or
        // doubling a bit. Going from 15 to 0, the change happens at position 7, so the next
        // decision comes 17 samples after the last; going from 0 to 15 it comes after 15.
        if (sync_pos == kHalfSymbol[sync_best])
            sync_peak = sync_best;
        ++sync_pos;
    }
    sync_acc += sync_step;
    // Sixteen steps make one symbol; the margin keeps float rounding from
    // stretching a symbol to seventeen samples.
    if (sync_acc >= 0.032f - 1e-6f) {
        sync_acc = std::fmod(sync_acc, 0.032f);
        // A sum accepted just under 0.032 passes through fmod unchanged and would end the next
        // symbol after one sample.
        if (sync_acc > 0.032f - 1e-6f)
            sync_acc = 0;
        if (pos == 15 && sync_peak == 15)
            decide = true;
        int best = 0;
        for (int k = 1; k < 16; ++k)
            if (bin_energy[k] > bin_energy[best])
                best = k;
        sync_best = best;
        sync_pos = 0;
    }
    if (decide)
        decodeSymbol(z);
}

void VModemPSKDem::decodeSymbol(std::complex<float> c)
{
    prev_symbol = cur_symbol;
    cur_symbol = c;
    const std::complex<float> d = c * std::conj(prev_symbol);
    const float re = d.real();
    const float im = d.imag();
    // With re as the first argument, a clean reversal (re < 0, im = 0) gives pi/2 and an unchanged
    // phase gives 3pi/2. The error is the distance from the nearer of these, at most pi/2.
    const float a = std::atan2(re, im) + kPi;
    const int bit = re > 0 ? 1 : 0;

    float error;
    if (a <= kPi) {
        error = a - kPi / 2;
        ++run_reversal;
        run_no_change = 0;
    } else {
        error = a - 3 * kPi / 2;
        ++run_no_change;
        run_reversal = 0;
    }
    // An error of 0.1 rad gives 15, which if sustained means a quality of 85. The metric improves
    // twice as fast as it worsens.
    const float g = std::fabs(error) * 150.0f;
    if (quality_metric > g)
        quality_metric -= (quality_metric - g) / 75.0f;
    else
        quality_metric += (g - quality_metric) / 150.0f;
    // From the 22nd reversal in a row, as in a preamble, quality is set to 75 so that the text
    // after it passes the threshold.
    if (run_reversal > 21)
        quality_metric = 25.0f;
    // A long unmodulated carrier has little phase error but holds no text, so quality is forced to
    // 0.
    if (run_no_change > 21)
        quality_metric = 100.0f;
    if (agc_level > 10.0f) {
        float m = quality_metric;
        // Written as a negation so that NaN also becomes 0 before the conversion to int.
        if (!(m >= 0.0f))
            m = 0.0f;
        if (m > 100.0f)
            m = 100.0f;
        const int q = 100 - int(m);
        quality = q;
        quality_ok = q >= quality_threshold;
    } else {
        quality = 0;
        quality_ok = false;
    }
    decodeBit(bit);
}

void VModemPSKDem::decodeBit(int bit)
{
    if (bit) {
        shift_reg = uint16_t((shift_reg << 1) | 1);
        last_bit_zero = 0;
        return;
    }
    // A single zero belongs to the character; a second one in a row ends it and is not shifted in.
    if (!last_bit_zero) {
        shift_reg = uint16_t(shift_reg << 1);
        last_bit_zero = 1;
        return;
    }
    // Further zeros between characters, such as a preamble, end here.
    if (shift_reg == 0)
        return;
    // The shift drops the one stored zero and the code's final 1: bits 1100 leave 110 in the
    // register, giving index 1. The mask keeps the index below 2048.
    const char ch = char(rev_table[(shift_reg & 0x1FFF) >> 2]);
    shift_reg = 0;
    if (ch && quality_ok) {
        ring.put(ch);
        QChar qc = QChar::fromLatin1(ch);
        emit sig_demCharReady(qc);
    }
}
