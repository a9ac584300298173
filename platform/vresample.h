#pragma once

// Resamples n values into m.
//  - Nothing happens when n or m is 0 or a pointer is null; equal sizes copy.
//  - Shrinking: each output is the mean of k inputs taken at a running float
//    position (k = n / m when m divides n, with step 1; otherwise k is the
//    ratio rounded, with step ratio / k). From 512 to 475 that is one input
//    per output, without averaging; from 512 to 256 the mean of each pair.
//  - Growing: each output takes the input at the truncated running position.
// No input index at or beyond n is ever read.
template <typename T>
void resample_1d(const T* src, unsigned n, T* dst, unsigned m)
{
    if (!src || !dst || n == 0 || m == 0)
        return;
    if (n == m) {
        for (unsigned i = 0; i < n; ++i)
            dst[i] = src[i];
        return;
    }
    const float r = float(n) / float(m);
    if (r >= 1.0f) {
        unsigned k;
        float d;
        if (n % m != 0) {
            k = unsigned(r + 0.5f);
            d = r / float(k);
        } else {
            k = n / m;
            d = 1.0f;
        }
        float p = 0.0f;
        for (unsigned o = 0; o < m; ++o) {
            T sum = T(0);
            for (unsigned j = 0; j < k; ++j) {
                const unsigned idx = unsigned(p);
                if (idx < n)
                    sum += src[idx];
                p += d;
            }
            dst[o] = sum / T(k);
        }
        return;
    }
    float p = 0.0f;
    for (unsigned o = 0; o < m; ++o) {
        const unsigned idx = unsigned(p);
        if (idx >= n)
            break;
        dst[o] = src[idx];
        p += r;
    }
}
