#include "vradioframe.h"

#include "vcrc.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace kr530 {

namespace {

const uint8_t kHeaderBytes[4] = {0xAA, 0x55, 0x55, 0xAA};

} // namespace

uint32_t vradio_frame_t::word(int offset) const
{
    return qFromLittleEndian<quint32>(bytes + offset);
}

void vradio_frame_t::samples(float* iq) const
{
    for (int i = 0; i < 2 * kSampleCount; ++i) {
        const quint32 bits = word(kSamples + 4 * i);
        std::memcpy(&iq[i], &bits, sizeof bits);
    }
}

bool vradio_frame_t::crcValid() const
{
    return vcrc::calCRC32_STM32(bytes, kCrc) == word(kCrc);
}

long VRadioFrameSync::findHeader(size_t from) const
{
    const uint8_t* begin = m_bytes.data() + m_start;
    const uint8_t* end = m_bytes.data() + m_bytes.size();
    const uint8_t* hit = std::search(begin + std::min(from, size()), end, kHeaderBytes, kHeaderBytes + 4);
    return hit == end ? -1 : long(hit - begin);
}

long VRadioFrameSync::findLastHeader() const
{
    const uint8_t* begin = m_bytes.data() + m_start;
    const uint8_t* end = m_bytes.data() + m_bytes.size();
    const uint8_t* hit = std::find_end(begin, end, kHeaderBytes, kHeaderBytes + 4);
    return hit == end ? -1 : long(hit - begin);
}

void VRadioFrameSync::drop(size_t n)
{
    m_start += std::min(n, size());
    if (m_start == m_bytes.size()) {
        m_bytes.clear();
        m_start = 0;
    }
}

bool VRadioFrameSync::append(const uint8_t* data, size_t len, size_t* sizeBefore)
{
    if (!data || len == 0)
        return false;
    // Move the live bytes to the front before the vector grows, so the
    // consumed prefix never makes it larger than the live bytes need.
    if (m_start > 0) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + long(m_start));
        m_start = 0;
    }
    m_bytes.insert(m_bytes.end(), data, data + len);
    if (size() <= size_t(kLimit))
        return false;
    if (sizeBefore)
        *sizeBefore = size();
    const long last = findLastHeader();
    if (last >= 0)
        drop(size_t(last));
    else
        drop(size() - 3);
    // A header may sit within the last kLimit bytes only as a frame that
    // cannot be whole; still, never keep more than the bound.
    if (size() > size_t(kLimit))
        drop(size() - size_t(kLimit));
    return true;
}

bool VRadioFrameSync::next(vradio_frame_t* out)
{
    for (;;) {
        const long at = findHeader(0);
        if (at < 0) {
            // Keep a tail that may be the start of a header.
            if (size() > 3)
                drop(size() - 3);
            return false;
        }
        drop(size_t(at));
        if (size() < size_t(vradio_frame_t::kSize))
            return false;
        const uint8_t* frame = m_bytes.data() + m_start;
        const quint32 crc = vcrc::calCRC32_STM32(frame, vradio_frame_t::kCrc);
        if (crc == qFromLittleEndian<quint32>(frame + vradio_frame_t::kCrc)) {
            if (out)
                std::memcpy(out->bytes, frame, size_t(vradio_frame_t::kSize));
            drop(size_t(vradio_frame_t::kSize));
            return true;
        }
        ++m_badCrc;
        drop(1);
    }
}

void VRadioFrameSync::clear()
{
    m_bytes.clear();
    m_start = 0;
}

} // namespace kr530
