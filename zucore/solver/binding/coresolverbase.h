#pragma once
// Binding of the solver library's library-wide calls: start and end, version, data
// folders, running mode, solver-wide options and the player factory.
#include <cstdint>

namespace zucore::solver {

namespace motreel {
class IMotreelFactory;
}

// The library version: four 16-bit fields, the first from the lowest bits.
struct SolverLibVersion {
    uint16_t parts[4] = {0, 0, 0, 0};
};

class CoreSolverBase {
public:
    // Initialises the library (this object as user pointer) and reads its version.
    CoreSolverBase();
    virtual ~CoreSolverBase();
    // Loading progress of a raw recording (library thread, or the pre-calculating caller).
    virtual void onRawFileLoadingProgress(int current, int total) = 0;

    static SolverLibVersion libVersion();

    void setDataFolders(const char* dataFolder, const char* secondFolder);
    void setSensorSuitType(int type);  // 0 and 1 only
    void enableFootLock(bool on);
    bool isFootLockEnabled();
    void enableLostDataFitting(bool on);
    void enableGameModeForFingers(bool on);
    void setFeetContactOptimizationLevel(int level);
    void preCalculateRawFile(bool on);
    void setLibraryRunningMode(int mode);  // 0 live, 1 raw; other values make no call
    // Hands the player factory to the library and registers the loading progress.
    void createMotreel(motreel::IMotreelFactory* factory);
    // Closes the library's player, then releases the library.
    void release();

    void* motreelHandle() const { return motreel_; }

protected:
    // Initialises the library and reads its version (the constructor does it once; a
    // service started again after release does it again).
    void initLibrary();

    CoreSolverBase(const CoreSolverBase&) = delete;
    CoreSolverBase& operator=(const CoreSolverBase&) = delete;

private:
    void* motreel_ = nullptr;
};

}  // namespace zucore::solver
