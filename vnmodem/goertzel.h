#pragma once

// Single-bin tone detector.
struct Goertzel
{
    int k = 0;
    float w = 0;
    float sine = 0;
    float cosine = 1;
    float coeff = 2;
    float s0 = 0, s1 = 0, s2 = 0;
};

void Goertzel_SetFc(Goertzel* g, float fc, unsigned N, float scale, float sample_rate);
void Goertzel_Sampling(Goertzel* g, float x);
// Magnitude of the block fed since the last call; clears the state.
float Goertzel_GetEnergy(Goertzel* g);
