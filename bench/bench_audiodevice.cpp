// The simulated audio devices: the plugin's own cost per second of audio
// moved (speed 0, so only its work is timed), and a paced real-time capture
// of 60 s (960 000 frames), reporting how far past real time the last frame
// came, in periods.
#include "audiofixture.h"
#include "vaudiopcm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Set once by laySysroot, then used to find the control file and, at the end, to remove the tree.
std::string g_root;

// Replaces the whole control file. Both benchmarks call it before they open their device, so the
// speed is in place by then.
void writeControl(const char* text)
{
    std::FILE* f = std::fopen(kraudio::controlFilePath(g_root).c_str(), "w");
    if (f) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

// A sysroot of its own: the rooted asound.conf, the plugin and a fixture.
bool laySysroot()
{
    namespace fs = std::filesystem;
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/bench-audio-XXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    g_root = tmpl;
    // Each call overwrites ec. A directory that could not be made shows up as a failed copy or
    // link into it.
    std::error_code ec;
    fs::create_directories(g_root + "/etc", ec);
    fs::create_directories(g_root + "/usr/lib/alsa-lib", ec);
    fs::copy_file(std::string(KR_SOURCE_DIR) + "/sim/sysroot/etc/asound.conf", g_root + "/etc/asound.conf", ec);
    if (ec)
        return false;
    fs::create_symlink(KR_ALSA_PLUGIN, g_root + "/usr/lib/alsa-lib/libasound_module_pcm_krsim.so", ec);
    if (ec)
        return false;
    kraudio::FixtureSpec spec;
    spec.seconds = 15;
    spec.carrier(1000, 0.3).snr(30);
    if (!kraudio::writeFixture(kraudio::captureFixturePath(g_root), spec))
        return false;
    // These must be set before the first device is opened, since alsa-lib takes its configuration
    // path from the environment. Existing values are replaced.
    setenv("KR_SYSROOT", g_root.c_str(), 1);
    setenv("ALSA_CONFIG_PATH", (g_root + "/etc/asound.conf").c_str(), 1);
    return true;
}

void BM_PluginCostPerSecondOfAudio(benchmark::State& state)
{
    writeControl("speed 0\n");
    // The argument is in bytes and a 16-bit stereo frame takes 4, so 1024, 4096 and 8192 ask for
    // 256, 1024 and 2048 frames. Opening stays outside the timed loop.
    vaudio_pcm_t pcm("mixcapture", SND_PCM_STREAM_CAPTURE, SND_PCM_FORMAT_S16_LE, 16000, 2,
                     snd_pcm_uframes_t(state.range(0)) / 4, 8192);
    if (!pcm.opened()) {
        state.SkipWithError("mixcapture did not open");
        return;
    }
    for (auto _ : state) {
        // One iteration moves at least 16000 frames, a second of audio. Whole periods overshoot:
        // full reads of 1024 frames take 16 rounds and move 16384.
        for (snd_pcm_uframes_t moved = 0; moved < 16000;) {
            const snd_pcm_sframes_t n = snd_pcm_readi(pcm.handle, pcm.buffer, pcm.period);
            // Zero counts as a failure too, as a read that moves nothing would keep this loop
            // going.
            if (n <= 0) {
                state.SkipWithError("read failed");
                return;
            }
            moved += snd_pcm_uframes_t(n);
        }
    }
    state.counters["period"] = double(pcm.period);
}
BENCHMARK(BM_PluginCostPerSecondOfAudio)->Arg(1024)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PacedCapture60s(benchmark::State& state)
{
    writeControl("speed 1\n");
    vaudio_pcm_t pcm("mixcapture", SND_PCM_STREAM_CAPTURE, SND_PCM_FORMAT_S16_LE, 16000, 2, 1024, 8192);
    if (!pcm.opened()) {
        state.SkipWithError("mixcapture did not open");
        return;
    }
    double latePeriods = 0;
    for (auto _ : state) {
        // Brings the stream to the prepared state that the explicit start below requires.
        snd_pcm_prepare(pcm.handle);
        // The clock is read before the start, so the time the start takes counts as lateness.
        const auto start = std::chrono::steady_clock::now();
        snd_pcm_start(pcm.handle);
        snd_pcm_uframes_t got = 0;
        // With full periods of 1024 the loop ends after 938 reads, at 960512 frames. Those last
        // 60.032 s, so a capture exactly on time still reports 0.5 periods.
        while (got < 960000) {
            const snd_pcm_sframes_t n = snd_pcm_readi(pcm.handle, pcm.buffer, pcm.period);
            if (n < 0) {
                state.SkipWithError("read failed (over-run?)");
                return;
            }
            got += snd_pcm_uframes_t(n);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Seconds beyond 60 become frames, then periods: 60.128 s is 2048 frames late, or 2
        // periods of 1024.
        latePeriods = (s - 60.0) * 16000.0 / double(pcm.period);
        state.counters["frames"] = double(got);
    }
    state.counters["late_periods"] = latePeriods;
}
// The count is fixed at one because an iteration takes a real minute.
BENCHMARK(BM_PacedCapture60s)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // The sysroot and its environment must exist before any benchmark opens a device.
    if (!laySysroot()) {
        std::fprintf(stderr, "bench_audiodevice: cannot lay a sysroot\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The plugin is only linked into the tree, so removing the tree leaves the built library in
    // place. An error here does not change the exit code.
    std::filesystem::remove_all(g_root, ec);
    return 0;
}
