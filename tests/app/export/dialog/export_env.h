#pragma once
// The capture program in this process with the export module alone, and a two-actor
// recording "Take_001.raw" (Char00, Char01, 300 frames) made by the sample tool and open.
#include <QString>
#include <functional>
#include <mutex>
#include <vector>

#include "zucore/solver/outputpipe.h"

class FileExportDlg;
class FileExportModule;
class MainWindow;
class VexoApplication;

namespace exportenv {

VexoApplication* app();
MainWindow* window();
FileExportModule* module();
FileExportDlg* dialog();
// The recording and the folder it lies in.
QString recording();
QString folder();
// The root of the test's home (TMPDIR is its "tmp").
QString root();

// Processes events until `cond` or the time is up.
bool waitFor(const std::function<bool()>& cond, int ms = 30000);

// Reopens the recording (paused at 250) when a test closed it.
void ensureRecordingOpen();

// A live subscriber of this test: every BVH frame and centre-of-mass value per avatar, in
// the order they arrive. `onFrame`, when set, runs on the solver's thread for each BVH frame.
class Tap
{
public:
    Tap();
    ~Tap();
    std::vector<std::vector<float>> frames(int avatar);
    std::vector<std::vector<float>> centres(int avatar);
    void clear();
    std::function<void(int avatar)> onFrame;

private:
    zucore::solver::OutputPipe::Handle handle_ = nullptr;
    std::mutex m_;
    std::vector<std::pair<int, std::vector<float>>> frames_;
    std::vector<std::pair<int, std::vector<float>>> centres_;
};

}  // namespace exportenv
