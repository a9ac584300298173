// The audio capture's feeds: its spectrum to the audio scope, its samples
// to the waveform plot.
#include "mainwidget.h"

#include "glwidgets.h"
#include "vdrawscopegl.h"

#include <algorithm>

namespace kr530 {

void MainWidget::slot_audioFFTReady(float* mag, int32_t len)
{
    if (!audioScope || !mag || len <= 0)
        return;
    QVector<float> line(len);
    std::copy(mag, mag + len, line.begin());
    audioScope->setSamples(line);
    audioScope->replot();
}

void MainWidget::slot_audioSamReady(float* ptr, int32_t len)
{
    if (!xyPlot || !ptr || len <= 0)
        return;
    QVector<float> block(len);
    std::copy(ptr, ptr + len, block.begin());
    xyPlot->setSamples(block);
    xyPlot->update();
}

} // namespace kr530
