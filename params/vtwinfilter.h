#pragma once

#include <QString>

namespace vnnamespace {

// One passband, edges in Hz relative to the carrier (negative below it).
struct vtwinfilter_fp_t
{
    float lo = 0.0f;
    float hi = 0.0f;

    vtwinfilter_fp_t() = default;
    vtwinfilter_fp_t(float l, float h) : lo(l), hi(h) {}
    bool operator==(const vtwinfilter_fp_t& o) const { return lo == o.lo && hi == o.hi; }
    bool operator!=(const vtwinfilter_fp_t& o) const { return !(*this == o); }
};

// A twin filter: the receive passband is the overlap of filter 1 and
// filter 2. One passband at a time (editIndex) is shifted in steps of
// shiftStep, never beyond limits.
struct vtwinfilter_t
{
    bool enabled = false;          // passbands may be shifted (not for NFM and WFM)
    float offset = 0.0f;           // offset of the whole family, Hz
    float shiftStep = 10.0f;       // one shift, Hz
    float centre = 0.0f;           // middle of the limits, Hz
    qint32 editIndex = 0;          // passband a shift moves: 0 or 1
    vtwinfilter_fp_t passband[2];
    vtwinfilter_fp_t initialPassband[2];   // as built; sizes the filter editor's display
    vtwinfilter_fp_t limits;
    QString name;                  // family: "SSB", "CW", "AM", "NFM" or "WFM"

    vtwinfilter_t() = default;
    vtwinfilter_t(const QString& familyName, const vtwinfilter_fp_t& fp1, const vtwinfilter_fp_t& fp2,
                  const vtwinfilter_fp_t& limit, bool shiftable);

    // Passband 0 or 1 as "lo|hi" (six significant digits, "-250|250").
    QString passBand1() const;
    QString passBand2() const;

    // Sets passband `index` (0 or 1) from "lo|hi". Anything else (wrong
    // index, empty text, not exactly two finite numbers) changes nothing and
    // returns false.
    bool setPassband(const QString& text, int index);

    static QString passBandText(const vtwinfilter_fp_t& fp);

    // The common part of the two passbands: the larger low edge and the
    // smaller high edge (what the receiver actually passes).
    vtwinfilter_fp_t actualFp() const;
    // Middle of the limits plus the family offset, as a whole number of Hz.
    QString centerFreqency() const;
};

} // namespace vnnamespace
