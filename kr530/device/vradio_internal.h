#pragma once

// What the older device record's files share: the record in use, the
// register writer's and the frame reader's threads, and the transmit bits the
// request levels hold. Private to the device layer.

#include "vradio.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class VParamAdmin;

namespace kr530 {
namespace vradio_detail {

// Read by the device layer's threads as they come; set and cleared in the
// GUI thread.
extern std::atomic<vradio_t*> g_current;

constexpr char kUartPath[] = "/dev/ttyS1";
constexpr int kUartReadSize = 8272;
// Words the writer compares; the block mark (55) goes only with the whole block.
constexpr int kComparedWords = 55;
constexpr int kQuietPassesPerBlock = 1000;
constexpr int kLinkPasses = 1000;
constexpr int kEmptyReadsBeforeResync = 5;
constexpr int kNoPortPassesPerLog = 1000;
// Reader passes between two attempts to open a lost port: about a second.
constexpr int kReopenPasses = 1000;

using Regs = vradio_regs_t;

constexpr uint32_t kTransmitFlags = Regs::FlagSwrScan | Regs::FlagModemTx | Regs::FlagCalibrationTx | Regs::FlagPtt;
// What an end of the program lets go: the transmit requests and the tuner's
// start (a tuning run transmits its carrier until the bit falls).
constexpr uint32_t kReleasedFlags = kTransmitFlags | Regs::FlagAtuStart;
// The bits whose rise keys the board.
constexpr uint32_t kKeyingFlags = kReleasedFlags;

inline void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The low `bits` bits of v (two's complement for negative values) at `shift`.
constexpr uint32_t field(qint64 v, int bits, int shift)
{
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    return (uint32_t(v) & mask) << shift;
}

int wparamInt(const VParamAdmin& store, const char* name);

// The register writer (vradio_writer.cpp).
void fillVfo(vradio_t* r, int first, const VParamAdmin& store, bool front);
void thread_remote_admin(vradio_t* r);
void writeLastChanges(vradio_t* r);

// The frame reader (vradio_reader.cpp).
void* thread_comm(void*);
void presetFrame(vradio_frame_t& frame);

// The transmit record (vradio.cpp).
uint32_t heldTransmitFlags(const vradio_t* r);
void dropReleasedTransmit(vradio_t* r);

} // namespace vradio_detail
} // namespace kr530
