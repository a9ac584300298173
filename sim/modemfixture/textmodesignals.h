#pragma once

// BPSK31, RTTY and CW signals for receive-audio fixtures, rendered by the
// program's own modulators and Morse table, and any pre-rendered signal.

#include "audiofixture.h"

#include <memory>
#include <string>
#include <vector>

namespace kraudio {

// Samples (full scale ±1.0 at the fixture's rate) placed at a start time.
class SampledSignal : public AudioSignal
{
public:
    SampledSignal(std::vector<float> samples, double startSeconds);
    void render(double* out, std::size_t first, std::size_t count, unsigned rate) const override;
    std::size_t length() const { return m_samples.size(); }

private:
    std::vector<float> m_samples;
    double m_start;
};

// The whole BPSK transmission of `text` (preamble, text, carrier tail) at
// `hz`, peak `amplitude`, from `startSeconds`. rateIndex 0 is BPSK31.
std::shared_ptr<SampledSignal> makePskSignal(const std::string& text, double hz, double amplitude,
                                             double startSeconds, int rateIndex = 0);

// The whole RTTY transmission of `text` around `hz`.
std::shared_ptr<SampledSignal> makeRttySignal(const std::string& text, double hz, double baud, double shift,
                                              double amplitude, double startSeconds);

// `text` keyed as Morse at `wpm` (PARIS timing) on a tone of `hz` with
// 5 ms raised-cosine edges, peak `amplitude`, from `startSeconds`; the
// program's own Morse table; characters it lacks are left out.
std::shared_ptr<SampledSignal> makeCwSignal(const std::string& text, double hz, int wpm, double amplitude,
                                            double startSeconds);

} // namespace kraudio
