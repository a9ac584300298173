#pragma once

#include <QStringList>

// The audio codec's mixer set-up both programs run once at start-up: capture
// from the first microphone and the line path, playback to the headphone
// output. The results are not examined.
namespace vcodecmixer {

// The amixer lines, in the order they run.
QStringList commands();

// Runs them through the command runner.
void setUp();

} // namespace vcodecmixer
