/*
 * Measures the strength of one frequency: the coefficients are set once, a two-value recurrence
 * takes in each sample, and reading the magnitude clears it for the next block.
 */
#include "goertzel.h"

#include <cmath>

void Goertzel_SetFc(Goertzel* g, float fc, unsigned N, float scale, float sample_rate)
{
    if (N == 0 || !(sample_rate > 0))
        return;
    // Rounds to the nearest bin: 1060, N 160, scale 1, rate 16000 give 10.6, so bin 11.
    float kf = fc * scale * float(N) / sample_rate + 0.5f;
    if (!std::isfinite(kf) || kf < 0)
        kf = 0;
    if (kf > float(N))
        kf = float(N);
    g->k = int(kf);
    g->w = 2.0f * 3.14159265358979323846f * float(g->k) / float(N);
    g->sine = std::sin(g->w);
    g->cosine = std::cos(g->w);
    g->coeff = 2.0f * g->cosine;
}

void Goertzel_Sampling(Goertzel* g, float x)
{
    g->s0 = x + g->coeff * g->s1 - g->s2;
    g->s2 = g->s1;
    g->s1 = g->s0;
}

float Goertzel_GetEnergy(Goertzel* g)
{
    const float re = g->s1 - g->s2 * g->cosine;
    const float im = g->s2 * g->sine;
    g->s0 = g->s1 = g->s2 = 0;
    return std::sqrt(re * re + im * im);
}
