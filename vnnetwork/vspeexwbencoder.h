#pragma once

#include <speex/speex_bits.h>

// A Speex wide-band encoder: one 320-sample frame (20 ms at 16000 Hz) in,
// at most MaxBytes of packed bits out. Owns the encoder state and its bit
// buffer and frees both.
class VSpeexWbEncoder
{
public:
    static constexpr int MaxBytes = 200;

    VSpeexWbEncoder() = default;
    ~VSpeexWbEncoder();
    VSpeexWbEncoder(const VSpeexWbEncoder&) = delete;
    VSpeexWbEncoder& operator=(const VSpeexWbEncoder&) = delete;

    // Creates the encoder at `quality` and reads its frame size. False (and
    // logged) when the library reports no usable frame size; the encoder is
    // then freed again.
    bool open(int quality);
    bool isOpen() const { return m_state != nullptr; }
    int frameSize() const { return m_frameSize; }

    // Encodes frameSize() samples (16-bit range; the library may overwrite
    // them) and writes the packed bits to `out`; returns the byte count
    // written (at most `maxBytes`).
    int encode(float* frame, char* out, int maxBytes);

private:
    void close();

    void* m_state = nullptr;
    SpeexBits m_bits{};
    bool m_bitsInit = false;
    int m_frameSize = 0;
};
