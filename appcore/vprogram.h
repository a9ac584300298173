#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// The start and end both programs share around their main window.
namespace vprogram {

// Before any thread and before the application object: under a sysroot the
// radio's audio devices come from the rooted ALSA configuration, and BlueZ
// and NetworkManager are the mocked ones on the rooted bus, never the host's.
void prepareEnvironment();

// With the application object made: the organisation and application names,
// the log file "<tmp>/<logPrefix>-<start time>.log" and the message handler.
void setUpApplication(const QString& applicationName, const QString& logPrefix);

// Makes the window, shows it, gives it the focus (no window manager may be
// there to do it) and runs the event loop; SIGTERM and SIGINT end the loop,
// so the window is torn down in the normal order before this returns the
// loop's exit code. When the settings could not be saved on the way (see
// settingsNotSaved) it says so in the log's last line and on standard error
// and returns kExitSettingsNotSaved instead of a zero exit code. Removes the
// message handler at the end. Between the two, with the transmitter
// released, the clock's, the factory erase's and the module's command queues
// get at most kQuitQueuesMs together to finish what they hold (a warning in
// the log when that runs out).
constexpr int kQuitQueuesMs = 5000;
int runWindow(const std::function<std::unique_ptr<QWidget>()>& makeWindow);

// Deletes the panels still open on the window (its direct QDialog
// children), newest last. A window being torn down calls it first: the panels
// use the store, report their end to the window and may hold a transmit
// request they release on the way out, so they go while all of that stands.
void closePanels(QWidget* window);

// The exit status of a program whose settings were not saved on quit (a
// fatal error ends with 1).
constexpr int kExitSettingsNotSaved = 2;

// Called by a window being torn down when the settings it held could not be
// written back: the window is gone before the program ends, so nothing on
// screen can say it any more.
void settingsNotSaved();

} // namespace vprogram
