// WAV recordings handed to the FT8 file decoder: any file is either refused
// with a reason or read into exactly one 15 s window of samples within ±1.
#include "ft8wavfile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QVector<float> window;
    QString error;
    if (ft8wav::parseWav(file, &window, &error)) {
        if (window.size() != ft8wav::kWindowSamples)
            std::abort();
        for (float s : window)
            if (!(s >= -1.0f && s < 1.0f))
                std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
