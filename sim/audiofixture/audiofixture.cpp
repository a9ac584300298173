/*
 * Builds a synthetic recording in memory and stores it as a raw sample file. A FixtureSpec is
 * filled through chained calls; renderMono then sums its signals as doubles and adds noise,
 * renderFixture converts that to 16-bit samples in both channels, and writeFixture puts them on
 * disk. Signals are rendered before the noise because the noise level can depend on their measured
 * power.
 */
#include "audiofixture.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include <sys/stat.h>

namespace kraudio {

CarrierSignal::CarrierSignal(double hz, double amplitude, double phase)
    : m_hz(hz), m_amplitude(amplitude), m_phase(phase)
{
}

void CarrierSignal::render(double* out, std::size_t first, std::size_t count, unsigned rate) const
{
    const double w = 2.0 * M_PI * m_hz / rate;
    // The phase comes from the absolute frame number, so a signal rendered in several pieces joins
    // up without a jump.
    for (std::size_t i = 0; i < count; ++i)
        out[i] += m_amplitude * std::sin(w * double(first + i) + m_phase);
}

// NaN marks a level as not requested, since 0 dB is a valid setting for both.
FixtureSpec::FixtureSpec()
    : snrDb(std::numeric_limits<double>::quiet_NaN()), noiseDbfs(std::numeric_limits<double>::quiet_NaN())
{
}

FixtureSpec& FixtureSpec::carrier(double hz, double amplitude)
{
    signals.push_back(std::make_shared<CarrierSignal>(hz, amplitude));
    return *this;
}

FixtureSpec& FixtureSpec::add(std::shared_ptr<AudioSignal> signal)
{
    signals.push_back(std::move(signal));
    return *this;
}

FixtureSpec& FixtureSpec::snr(double db, double bandwidthHz)
{
    snrDb = db;
    noiseBandwidthHz = bandwidthHz;
    return *this;
}

FixtureSpec& FixtureSpec::noiseOnly(double dbfs)
{
    noiseDbfs = dbfs;
    return *this;
}

std::vector<double> renderMono(const FixtureSpec& spec)
{
    const std::size_t frames = spec.seconds > 0 ? std::size_t(std::llround(spec.seconds * spec.rate)) : 0;
    std::vector<double> mono(frames, 0.0);
    for (const auto& s : spec.signals)
        if (s)
            s->render(mono.data(), 0, frames, spec.rate);

    double noisePower = 0.0;
    // A requested ratio takes precedence over noiseDbfs. With silent signals the power stays 0 and
    // no noise is added.
    if (!std::isnan(spec.snrDb) && frames) {
        double signalPower = 0.0;
        for (double v : mono)
            signalPower += v * v;
        signalPower /= double(frames);
        // Noise stated within a narrower band is spread over the whole band.
        const double nyquist = spec.rate / 2.0;
        const double bw = spec.noiseBandwidthHz > 0 && spec.noiseBandwidthHz < nyquist ? spec.noiseBandwidthHz : nyquist;
        // For example, a carrier of amplitude 0.5 has mean power 0.125; 10 dB within 2500 Hz at
        // rate 16000 gives 0.0125 * (8000 / 2500) = 0.04, a deviation of 0.2.
        noisePower = signalPower / std::pow(10.0, spec.snrDb / 10.0) * (nyquist / bw);
    } else if (!std::isnan(spec.noiseDbfs)) {
        noisePower = std::pow(10.0, spec.noiseDbfs / 10.0);
    }
    if (noisePower > 0.0) {
        // Seeding a new generator on each call makes the noise repeatable for the same spec.
        std::mt19937 gen(spec.seed);
        std::normal_distribution<double> dist(0.0, std::sqrt(noisePower));
        for (double& v : mono)
            v += dist(gen);
    }
    return mono;
}

std::vector<std::int16_t> renderFixture(const FixtureSpec& spec)
{
    const std::vector<double> mono = renderMono(spec);
    std::vector<std::int16_t> out(mono.size() * kFixtureChannels);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        // Clamping must come before the cast, as converting an out-of-range double to int16_t is
        // undefined. A sum of 1.2 scales to 39320 and is stored as 32767.
        double v = std::round(mono[i] * 32767.0);
        if (v > 32767.0)
            v = 32767.0;
        if (v < -32768.0)
            v = -32768.0;
        const auto s = std::int16_t(v);
        for (unsigned c = 0; c < kFixtureChannels; ++c)
            out[i * kFixtureChannels + c] = s;
    }
    return out;
}

namespace {
bool mkdirs(const std::string& dir)
{
    if (dir.empty())
        return true;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Parents are created first, since mkdir makes only the last component.
    const auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !mkdirs(dir.substr(0, slash)))
        return false;
    // EEXIST covers a folder that another process created after the stat above.
    return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}
}

bool writeFixture(const std::string& path, const FixtureSpec& spec, std::string* errorText)
{
    auto fail = [&](const std::string& what) {
        if (errorText)
            *errorText = what + ": " + path + ": " + std::strerror(errno);
        return false;
    };
    const std::vector<std::int16_t> samples = renderFixture(spec);
    if (samples.empty()) {
        // fail() appends the text for errno, which no system call has set here.
        errno = EINVAL;
        return fail("empty fixture");
    }
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && !mkdirs(path.substr(0, slash)))
        return fail("cannot create the folder");
    // Staying in the target's folder keeps both names on one file system, which rename needs.
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return fail("cannot open");
    // The format is little-endian; so are the machines this runs on.
    const std::size_t n = std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), f);
    const bool ok = n == samples.size() && std::fflush(f) == 0;
    // fclose comes first in the condition so that the file is closed even after a failed write.
    if (std::fclose(f) != 0 || !ok) {
        std::remove(tmp.c_str());
        return fail("cannot write");
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return fail("cannot rename");
    }
    return true;
}

std::string captureFixturePath(const std::string& sysroot) { return sysroot + "/var/lib/sim/audio/capture.raw"; }
std::string playbackOutputPath(const std::string& sysroot) { return sysroot + "/var/lib/sim/audio/playback.raw"; }
std::string controlFilePath(const std::string& sysroot) { return sysroot + "/var/lib/sim/audio.ctl"; }

} // namespace kraudio
