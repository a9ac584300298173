/*
 * Feeds one line of levels into a running average and a held peak per bin, then moves trackedMean
 * towards the line's mean; a line of another length starts the buffers afresh.
 */
#include "vbandscopemagdata.h"

#include <cmath>

void VBandScopeMagData::resizeBuffers(int n)
{
    size = n;
    average.fill(minLevel, n);
    peak.fill(minLevel, n);
    holdCount.fill(holdFrames, n);
}

void VBandScopeMagData::process(const QVector<float>& line)
{
    if (line.isEmpty())
        return;
    const int n = line.size();
    if (n != size)
        resizeBuffers(n);

    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        float c = line[i];
        if (c > maxLevel)
            c = maxLevel;
        if (!(c > minLevel))   // also catches a level that is not a number
            c = minLevel;
        average[i] = smoothing * c + (1.0f - smoothing) * average[i];
        const float d = c - peak[i];
        if (d > 0.0f) {
            peak[i] = c;
            holdCount[i] = holdFrames;
        } else if (d < 0.0f) {
            if (holdCount[i] > 0)
                --holdCount[i];
            else
                peak[i] += peakDecay * d;
        }
        sum += c;
    }
    mean = sum / n;

    const double e = std::fabs(trackedMean - mean);
    // The gap e is taken before the move. Unlocked, trackedMean follows the mean and locks once
    // the gap was at most 3; locked, it stands still until the gap reaches 6, so small swings do
    // not shift it.
    if (!locked) {
        if (mean > trackedMean)
            trackedMean = riseRate * mean + (1.0 - riseRate) * trackedMean;
        else if (mean < trackedMean)
            trackedMean = fallRate * mean + (1.0 - fallRate) * trackedMean;
        if (e <= 3.0)
            locked = true;
    } else if (e >= 6.0) {
        locked = false;
    }
}
