#pragma once
// Exports of a stretch of the open raw recording for chosen actors: the stretch is replayed
// through the raw player at the highest speed with the solver library's own per-actor file
// exports on, then each file the library wrote is moved to the path the user chose.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zucore::solver {

class BaseActor;

// Moves `source` to `destination`: a rename when both lie on one file system, else a copy
// in fixed-size blocks into a temporary name beside the destination, renamed over it once
// every byte and the close succeeded. The source is deleted only after success; on failure
// it stays and `reason` (when given) says why.
bool moveFileByCopy(const std::string& source, const std::string& destination, std::string* reason = nullptr);

// The same, but a file already at `destination` is never replaced: the move then fails with
// the source left where it was, and `reason` names both. `error` (when given) gets the
// system's error number of a failure (EEXIST for a taken destination).
bool moveFileNoReplace(
    const std::string& source, const std::string& destination, std::string* reason = nullptr, int* error = nullptr);

// A move's reason without its note of where the source was kept (for a source that is
// removed after the failure).
std::string withoutKeptNote(const std::string& reason);

// Renames `from` to `to` on one file system unless `to` exists: 0, or the errno (EEXIST when
// taken). Where the file system refuses RENAME_NOREPLACE, a hard link and an unlink; where it
// has no hard links, an exclusively created placeholder that the rename then replaces.
int renameNoReplace(const std::string& from, const std::string& to);

// The files and folders an export run makes besides its targets are told to the observer the
// program sets, each before it is made (the library's own files as soon as it names them): it
// keeps them, so that what a run cut short left is removed at the next start, and nothing else.
class ScratchObserver
{
public:
    virtual void willMake(const std::string& path, bool folder) = 0;
    // `path` was not made after all (the name was taken): it is none of the run's.
    virtual void notMade(const std::string& path) = 0;

protected:
    ~ScratchObserver() = default;
};
void setScratchObserver(ScratchObserver* observer);
void willMakeScratch(const std::string& path, bool folder = false);
void notMadeScratch(const std::string& path);

// A new file of the run's own named `prefix` + six letters or digits + `suffix`, told to the
// observer and then created exclusively with `mode`. The descriptor (closed on exec) with its
// name in `path`, or -1 with errno.
int makeScratchFile(const std::string& prefix, const std::string& suffix, mode_t mode, std::string* path);
// A new folder of the run's own named `prefix` + six letters or digits (mode 0700), told to
// the observer first. Its path, or empty with errno.
std::string makeScratchFolder(const std::string& prefix);

class BaseExporter {
public:
    // The export driver. exportProgress runs on the solver library's playing thread.
    class IDelegate {
    public:
        virtual void exportProgress(BaseExporter* exporter, double fraction) = 0;
        // The exports are on and the replay is about to start (scratchPaths() is known).
        virtual void exportBegun(BaseExporter* exporter) { (void)exporter; }

    protected:
        ~IDelegate() = default;
    };

    using Targets = std::map<BaseActor*, std::string>;

    // One actor's outcome, read by the driver after the run.
    struct Result {
        BaseActor* actor = nullptr;
        std::string destination;
        std::string temporary;  // the file the library wrote ("" when it wrote none)
        bool delivered = false;
        std::string reason;  // why not, or what a delivered file lacks (empty: complete)
    };

    BaseExporter();
    virtual ~BaseExporter();

    // Switch the derived exporter's library exports on / off and deliver the files.
    virtual void beginExport() = 0;
    virtual void endExport() = 0;
    // What cancelling does once the replay has stopped (before the player is restored).
    virtual void onCancel();
    // Playing thread: passes the fraction to the delegate.
    virtual void onProgress(double fraction);

    // Replays frames first..last (last clamped to the recording's last frame) with the
    // exports on. False, and nothing changed, without a recording, targets or a valid range.
    bool startExport(const Targets& targets, IDelegate* delegate, int first, int last);
    // During the replay: stops the replay and the exports, delivers what was written, restores
    // the player, and returns true. While the run is being finished (the files delivered and
    // converted after the replay): asks the finish to stop after the file in hand and returns
    // false; the run is over when finishExport returns. True when nothing runs.
    bool cancelExport();
    // Ends the exports, delivers the files, restores the player and the 3D view.
    void finishExport();

    // The replay is running (false once the run is being finished).
    bool isRunning() const;
    // The files are being delivered after the replay.
    bool isFinishing() const;
    // The run was cancelled (until the next start).
    bool cancelRequested() const;
    std::vector<Result> results() const;
    // The run's own files and folders besides its targets (the solver's files, a private
    // folder), known once the run has started.
    std::vector<std::string> scratchPaths() const;
    const Targets& targets() const { return targets_; }
    int firstFrame() const { return first_; }
    int lastFrame() const { return last_; }

    BaseExporter(const BaseExporter&) = delete;
    BaseExporter& operator=(const BaseExporter&) = delete;

    class BaseExporterPrivate;

protected:
    // Cancels a running export and waits for progress calls in flight. Every derived
    // destructor calls it first, while its own operations still stand.
    void stopBeforeDestruction();
    // Moves the library's file of `actor` to its destination (never over a file that is
    // there) and records the outcome.
    void deliver(BaseActor* actor, const std::string& temporary);
    // Records the outcome of a file the derived exporter put in place itself.
    void recordResult(Result result);
    void clearResults();
    void noteScratch(const std::string& path);

    Targets targets_;
    IDelegate* delegate_ = nullptr;
    int first_ = 0;
    int last_ = 0;

private:
    std::unique_ptr<BaseExporterPrivate> d_;
    mutable std::mutex resultsMutex_;
    std::vector<Result> results_;
    std::vector<std::string> scratch_;
};

// BVH files of the chosen actors.
class BvhExporter : public BaseExporter {
public:
    // Format from the output settings.
    BvhExporter();
    ~BvhExporter() override;
    void setBvhDataFormat(bool displacement, int rotationOrder);
    bool displacement() const { return displacement_; }
    int rotationOrder() const { return rotationOrder_; }

    void beginExport() override;
    void endExport() override;
    void onCancel() override;

private:
    bool displacement_;
    int rotationOrder_;
    bool savedDisplacement_ = true;
    int savedRotationOrder_ = 1;
    std::map<BaseActor*, std::string> temporaries_;
};

// Calculation files (".calc") of the chosen actors.
class CalcExporter : public BaseExporter {
public:
    struct DataTypes {
        int quaternion = 0;
        int acceleration = 0;
        int gyro = 0;
    };
    // Types from the output settings.
    CalcExporter();
    ~CalcExporter() override;
    DataTypes dataTypes() const { return types_; }
    void setDataTypes(int quaternionType, int accelerationType, int gyroType);

    void beginExport() override;
    void endExport() override;
    void onCancel() override;

private:
    DataTypes types_;
    DataTypes saved_;
    std::map<BaseActor*, std::string> temporaries_;
};

}  // namespace zucore::solver
