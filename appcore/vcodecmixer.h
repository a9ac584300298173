#pragma once

#include <QStringList>

// The audio codec's mixer set-up both programs run once at start-up: capture
// from the first microphone and the line path, playback to the headphone
// output. The results are not examined.
namespace vcodecmixer {

// The amixer lines, in the order they run.
QStringList commands();

// Queues them, in their order, on the codec's command queue
// (VCommandQueue::codec()) and returns at once: the window comes up while
// they run, and a quit drops what has not started.
void setUp();

} // namespace vcodecmixer
