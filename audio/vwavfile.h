#pragma once

// Mono 16-bit PCM WAV files for float sample arrays (full scale ±1.0).

// Writes samples as a canonical 44-byte-header WAV file. Samples are clamped
// to ±1.0. Returns 0, or -1 (logged) when the file cannot be written.
int save_wav(const float* samples, int count, int rate, const char* path);

// Reads a mono 16-bit PCM WAV file whose data chunk follows its 16-byte
// format chunk. On entry *count is the room in samples; on success it is
// the number read and *rate the file's rate, and 0 is returned. -1: not
// such a file (or unreadable, or shorter than its header announces);
// -2: more samples than the room (count and rate left unchanged).
int load_wav(float* samples, int* count, int* rate, const char* path);
