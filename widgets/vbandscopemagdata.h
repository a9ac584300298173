#pragma once

#include <QVector>

// Per-bin smoothing and peak hold of the band scope's spectrum, and a tracker
// of the mean level that sets the automatic reference levels. Advances once
// per call of process(), that is once per repaint.
class VBandScopeMagData
{
public:
    VBandScopeMagData() = default;

    void resizeBuffers(int n);
    void process(const QVector<float>& line);

    float minLevel = -145.0f;
    float maxLevel = 0.0f;
    float smoothing = 0.75f;   // weight of the new value in the average
    float peakDecay = 0.1f;
    int size = 0;
    int holdFrames = 10;
    QVector<float> average;
    QVector<float> peak;
    QVector<int> holdCount;
    double mean = 0.0;
    double trackedMean = 0.0;
    double riseRate = 0.05;
    double fallRate = 0.5;
    bool locked = false;
};
