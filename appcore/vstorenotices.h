#pragma once

#include <QString>

class VInfoPopup;
class VParamAdmin;

// What the main window tells the operator about the parameter store, in its
// pop-up: a damaged file rebuilt from the defaults (once, at start) and a
// write-back that did not reach the file (once per run of failures, from
// whichever thread wrote back).
namespace vstorenotices {

extern const char* const kRebuiltText;
extern const char* const kNotSavedText;
constexpr int kShowMs = 10000;

// Shows the rebuilt message now when `store` was rebuilt, and the not-saved
// message whenever it reports a failed write-back; the connection ends with
// either object.
void watch(VParamAdmin* store, VInfoPopup* popup);

} // namespace vstorenotices
