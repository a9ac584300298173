#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

// The older baseband board's serial frames: 4136 bytes, little-endian,
// sent back to back or with pauses on ttyS1.
namespace kr530 {

struct vradio_frame_t
{
    uint8_t bytes[4136];

    enum : int {
        kSize = 4136,
        kHeader = 0,          // AA 55 55 AA
        kSamples = 4,         // 512 complex samples, float I then float Q
        kSampleCount = 512,
        kStatus = 4100,       // bit 1 transmitting, 2 tuning done, 3 external power, 4 charging
        kPower = 4105,        // output power in 0.1 W
        kSwr = 4106,          // SWR x 10
        kAlc = 4107,
        kSupply = 4108,       // 0.1 V
        kBattery = 4109,      // 0.1 V
        kBatteryLevel = 4110, // %
        kPresetAfterLevel = 4111,
        kTuner = 4112,        // L, C, S
        kHandMic = 4128,      // hand-microphone key code
        kCrc = 4132,          // over the 1033 words in front of it
    };
    static constexpr uint32_t kHeaderWord = 0xAA5555AAu;

    uint32_t word(int offset) const;
    // The 512 samples as interleaved floats (I, Q, I, Q, ...): 1024 values.
    void samples(float* iq) const;
    // Whether the CRC word matches the words in front of it.
    bool crcValid() const;
};
static_assert(sizeof(vradio_frame_t) == 4136, "the frame is 4136 bytes on the wire");

// Finds frames in the bytes the reader collects. A candidate starts at a
// header and counts when its CRC matches; after a good frame the bytes that
// follow are kept (the next frame may already be in them), after a bad CRC
// one byte is dropped and the search goes on from there. The buffer never
// holds more than kLimit bytes: beyond, it keeps the bytes from the last
// header on (or the last three bytes, which may start one).
class VRadioFrameSync
{
public:
    static constexpr int kLimit = 16384;

    // Adds received bytes. Returns true when the buffer had to be cut to
    // kLimit (the caller logs it); *sizeBefore gets the size before the cut.
    bool append(const uint8_t* data, size_t len, size_t* sizeBefore = nullptr);
    // Takes the next good frame into *out. False when the buffer holds none
    // (yet); what might still become one stays.
    bool next(vradio_frame_t* out);
    void clear();
    size_t size() const { return m_bytes.size() - m_start; }
    // Candidates whose CRC did not match, since construction.
    quint64 badCrcCount() const { return m_badCrc; }

private:
    // Index (relative to m_start) of the first header at or after `from`, or -1.
    long findHeader(size_t from) const;
    long findLastHeader() const;
    void drop(size_t n);

    std::vector<uint8_t> m_bytes;
    size_t m_start = 0;   // bytes before it are consumed
    quint64 m_badCrc = 0;
};

} // namespace kr530
