#pragma once
// Long work (a recalculation of a whole recording) on a thread of its own while the GUI
// thread keeps painting. The shell's loading indicator turns over the window, which is
// disabled (its clicks and keys are dropped) until the work has ended; a close of the window
// is held back meanwhile. The call returns when the work has ended.
#include <QString>

#include <functional>

class QWidget;

namespace busyrun {

// Runs `work` on a worker thread and waits for it with an event loop on the calling (GUI)
// thread. `over`: the window the indicator covers (null: the main window). Nested calls run
// the work at once, on the calling thread.
void run(QWidget* over, const std::function<void()>& work);

// As run(), for work that can be given up: the shell's busy overlay shows `text` and a Cancel
// that calls `cancel` on the GUI thread, after which the work is to end soon. A close of a
// window asked meanwhile calls `cancel` too, and that window is closed once the work has
// ended. `cancel` is called at most once.
void run(QWidget* over, const std::function<void()>& work, const std::function<void()>& cancel, const QString& text);

// Whether a run is under way.
bool running();

}  // namespace busyrun
