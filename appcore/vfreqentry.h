#pragma once

#include <QString>
#include <QtGlobal>

class QFont;
class QLineEdit;
class QRect;
class QWidget;
class VParamAdmin;

// The line the hand microphone's ENTER opens over the VFO display, to type a
// frequency in.
namespace vfreqentry {

// Accepts a positive decimal number only ("14.2", "7074000", ".5").
extern const char kPattern[];

// A new line, child of `parent`, at `rect` in `font` and the parent's
// palette, shown, raised and focused.
QLineEdit* openLine(QWidget* parent, const QRect& rect, const QFont& font);

// Deletes the line (`line` becomes null) and tunes the front VFO to the
// typed frequency (see vradioactions::freqEntryHz) when it lies in
// [minHz, maxHz]; false when the text was dropped.
bool commit(QLineEdit*& line, VParamAdmin& store, int maxWholeMhz, quint64 minHz, quint64 maxHz);

} // namespace vfreqentry
