#pragma once

// Receive audio for the simulated capture device "mixcapture": a raw stream
// of interleaved signed 16-bit little-endian frames, 2 channels, 16000 Hz
// (both channels carry the same signal), which the ALSA plugin loops. A
// fixture whose length is a whole number of 15 s follows the wall clock.
//
// A fixture is a sum of signals plus seeded white Gaussian noise at a stated
// signal-to-noise ratio. Further kinds of signal (PSK31, RTTY, FT8, ...) are
// added as AudioSignal subclasses; the writer only sums what they render.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kraudio {

constexpr unsigned kFixtureRate = 16000;
constexpr unsigned kFixtureChannels = 2;

// One signal in a fixture. render() adds the signal's samples, full scale
// ±1.0, for frames [first, first + count) to out.
class AudioSignal
{
public:
    virtual ~AudioSignal() = default;
    virtual void render(double* out, std::size_t first, std::size_t count, unsigned rate) const = 0;
};

// A steady sine carrier.
class CarrierSignal : public AudioSignal
{
public:
    // amplitude is the peak, 1.0 being full scale; phase in radians.
    CarrierSignal(double hz, double amplitude, double phase = 0.0);
    void render(double* out, std::size_t first, std::size_t count, unsigned rate) const override;

    double hz() const { return m_hz; }
    double amplitude() const { return m_amplitude; }

private:
    double m_hz;
    double m_amplitude;
    double m_phase;
};

struct FixtureSpec
{
    double seconds = 1.0;
    unsigned rate = kFixtureRate;
    std::vector<std::shared_ptr<AudioSignal>> signals;
    // Noise: absent while snrDb is NaN (the default). Otherwise white
    // Gaussian noise whose power, within noiseBandwidthHz (0: the whole band
    // up to rate / 2), is the signals' mean power less snrDb. Without
    // signals, noiseDbfs sets the noise power directly (dB of full scale,
    // a full-scale sine being -3 dB).
    double snrDb;
    double noiseBandwidthHz = 0.0;
    double noiseDbfs;
    std::uint32_t seed = 1;

    FixtureSpec();
    FixtureSpec& carrier(double hz, double amplitude);
    FixtureSpec& add(std::shared_ptr<AudioSignal> signal);
    FixtureSpec& snr(double db, double bandwidthHz = 0.0);
    FixtureSpec& noiseOnly(double dbfs);
};

// The mono signal sum with noise, before conversion (±1.0 full scale).
std::vector<double> renderMono(const FixtureSpec& spec);

// The fixture as interleaved stereo 16-bit samples (clamped to full scale).
std::vector<std::int16_t> renderFixture(const FixtureSpec& spec);

// Writes the fixture to path atomically (a temporary file renamed over it,
// so a device reading the old one never sees a half-written file). Returns
// false and leaves errorText set when it cannot.
bool writeFixture(const std::string& path, const FixtureSpec& spec, std::string* errorText = nullptr);

// Where the simulated capture device reads, playback writes and the control
// file lies, beneath a sysroot.
std::string captureFixturePath(const std::string& sysroot);
std::string playbackOutputPath(const std::string& sysroot);
std::string controlFilePath(const std::string& sysroot);

} // namespace kraudio
