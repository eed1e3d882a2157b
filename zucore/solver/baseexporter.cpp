/*
 * Exports recorded motion by replaying a stretch of frames through RawPlayController while the
 * library writes one temporary file per actor, then moves those files to their targets.
 * startExport saves the player's state and takes over its delegate; progress turns frames into
 * fractions and pauses at the last one; finishExport or cancelExport closes the files, records the
 * results and restores the player. An atomic stage lets only one of those two end a run. The BVH
 * and calculation exporters supply the steps that open and close files and swap the shared output
 * settings. Helpers for scratch names and for moving files come first.
 */
#include "zucore/solver/baseexporter.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "zucore/solver/binding/playcontrollerbase.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/internal/originexporter.h"
#include "zucore/solver/outputsettings.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawplaycontroller.h"
#include "zucore/solver/renderprovider.h"

namespace zucore::solver {

// ---- the run's own files ----

namespace {

// Not owned. A call that has already loaded the old pointer may still use it after a change, so an
// observer must outlive such calls.
std::atomic<ScratchObserver*> g_scratchObserver{nullptr};

// The generator is shared by all threads, hence the lock around the six draws.
std::string randomSix()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex m;
    static std::mt19937_64 gen{std::random_device{}()};
    std::lock_guard<std::mutex> lk(m);
    // sizeof counts the closing null: 63 - 2 = 61, the index of the last of the 62 characters.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string out(6, 'x');
    for (char& c : out)
        c = kChars[pick(gen)];
    return out;
}

}  // namespace

void setScratchObserver(ScratchObserver* observer)
{
    g_scratchObserver.store(observer);
}

void willMakeScratch(const std::string& path, bool folder)
{
    // Loaded once into a local, so a change by another thread cannot turn the pointer null between
    // the test and the call.
    if (ScratchObserver* o = g_scratchObserver.load())
        if (!path.empty())
            o->willMake(path, folder);
}

void notMadeScratch(const std::string& path)
{
    if (ScratchObserver* o = g_scratchObserver.load())
        if (!path.empty())
            o->notMade(path);
}

// Returns an open descriptor that the caller must close, or -1 with errno set; path is written
// only on success. The observer hears of each name before the file exists and is told again when
// that name was not made, so no file appears unannounced.
int makeScratchFile(const std::string& prefix, const std::string& suffix, mode_t mode, std::string* path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomSix() + suffix;
        willMakeScratch(name);
        // O_EXCL makes open fail on a taken name, so an existing file is not opened or truncated.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (path)
                *path = name;
            return fd;
        }
        // The observer may make calls that change errno, so the value is kept and put back around
        // the notice.
        const int err = errno;
        notMadeScratch(name);
        errno = err;
        // Only a taken name is worth another try; a missing folder or a full disk would fail the
        // same way each time.
        if (err != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Follows the same protocol as makeScratchFile, with an empty string for failure. Mode 0700 keeps
// other users out of the folder.
std::string makeScratchFolder(const std::string& prefix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomSix();
        willMakeScratch(name, true);
        if (::mkdir(name.c_str(), 0700) == 0)
            return name;
        const int err = errno;
        notMadeScratch(name);
        errno = err;
        if (err != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

// ---- moving the library's files ----

namespace moveimpl {

constexpr size_t kBlock = 1 << 20;  // copy buffer: the memory a move may use

std::string errnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// write may take only part of the data: if 4 of 10 bytes go out, the loop continues with the
// remaining 6. An interrupted call is repeated.
bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Gives "." for "a.bvh", "/" for "/a.bvh" and "/x" for "/x/a.bvh".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies `in` into a new temporary file beside `destination` and renames it over it (or,
// with `noReplace`, into place only while the name is free).
bool copyInto(int in, mode_t mode, const std::string& destination, bool noReplace, std::string& why, int& error)
{
    std::string temp;
    // Being in the same folder keeps the final rename within one file system. For "/x/a.bvh" the
    // name is "/x/.a.bvh.part" plus six random characters. Mode 0600 holds until the copy is
    // complete.
    const int out = makeScratchFile(folderOf(destination) + "/." + nameOf(destination) + ".part", "", 0600, &temp);
    if (out < 0) {
        error = errno;
        why = errnoText("cannot create a file beside the destination", error);
        return false;
    }
    std::vector<char> buffer(kBlock);
    bool ok = true;
    for (;;) {
        const ssize_t r = ::read(in, buffer.data(), buffer.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error = errno;
            why = errnoText("cannot read the exported file", error);
            ok = false;
            break;
        }
        if (r == 0) break;
        if (!writeAll(out, buffer.data(), static_cast<size_t>(r))) {
            error = errno;
            why = errnoText("cannot write the destination", error);
            ok = false;
            break;
        }
    }
    // Carries over the source's permission bits; the mask drops set-user, set-group and sticky
    // bits.
    if (ok && ::fchmod(out, mode & 0777) != 0) {
        error = errno;
        why = errnoText("cannot set the destination's permissions", error);
        ok = false;
    }
    // Flushed before the rename, so the destination name does not come to stand for data that has
    // not reached the disk.
    if (ok && ::fsync(out) != 0) {
        error = errno;
        why = errnoText("cannot flush the destination", error);
        ok = false;
    }
    // close comes first in the condition so that it runs on failure too; testing ok afterwards
    // keeps an earlier error from being overwritten.
    if (::close(out) != 0 && ok) {
        error = errno;
        why = errnoText("cannot close the destination", error);
        ok = false;
    }
    if (ok) {
        // With noReplace the name is tested again here, because it may have been taken while the
        // copy was running.
        const int err = noReplace ? renameNoReplace(temp, destination)
                                  : (::rename(temp.c_str(), destination.c_str()) == 0 ? 0 : errno);
        if (err != 0)
            error = err;
        if (err == EEXIST) {
            why = destination + " already exists";
            ok = false;
        } else if (err != 0) {
            why = errnoText("cannot put the destination in place", err);
            ok = false;
        }
    }
    if (!ok) ::unlink(temp.c_str());  // only our partial copy; the source stays
    return ok;
}

}  // namespace moveimpl

namespace moveimpl {

// Tries a rename and falls back to a copy. On failure the source stays, reason holds the text and
// error an errno value; on success neither is touched.
bool move(const std::string& source, const std::string& destination, bool noReplace, std::string* reason,
    int* error = nullptr)
{
    std::string why;
    int err = 0;
    const auto fail = [&](std::string text) {
        if (reason) *reason = std::move(text);
        // Failures without a system error, such as an empty path, are reported as EINVAL so that
        // error is not 0.
        if (error)
            *error = err != 0 ? err : EINVAL;
        return false;
    };
    if (source.empty()) return fail("no exported file");
    if (destination.empty()) return fail("no destination");
    struct stat st;
    if (::stat(source.c_str(), &st) != 0) {
        err = errno;
        return fail(errnoText("cannot find the exported file", err));
    }
    if (!S_ISREG(st.st_mode)) return fail("the exported file is not a regular file");
    // Compared as text, and only after the checks above, so a missing source still fails.
    if (source == destination) return true;
    err = noReplace ? renameNoReplace(source, destination)
                    : (::rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno);
    if (err == 0)
        return true;
    // A taken name ends the move here, since copying would meet the same obstacle. Other rename
    // errors, such as crossing file systems, go on to the copy.
    if (err == EEXIST)
        return fail(destination + " already exists (the exported file is kept at " + source + ")");
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        err = errno;
        return fail(errnoText("cannot open the exported file", err));
    }
    // Clears the rename's error so that a failed copy reports its own cause.
    err = 0;
    const bool copied = copyInto(in, st.st_mode, destination, noReplace, why, err);
    ::close(in);
    if (!copied) return fail(why + " (the exported file is kept at " + source + ")");
    ::unlink(source.c_str());
    return true;
}

}  // namespace moveimpl

// Returns 0 or an errno value. Three methods are tried, from one atomic call down to claiming the
// name, and the next is used only when the file system does not support the one before.
int renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    // EEXIST and EXDEV are real answers and return at once; move turns the first into a refusal
    // and the second into a copy.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP && err != EOPNOTSUPP)
        return err;
    // The file system refuses the flag: a hard link fails on a taken name as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    err = errno;
    // Linux reports EPERM from link on file systems without hard links, so it counts as
    // unsupported here.
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP)
        return err;
    // No hard links either: claim the name, then replace only that claim.
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes the claim fail with EEXIST if the name is taken.
    if (claim < 0)
        return errno;
    ::close(claim);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    // Read before the unlink, which could change it. The empty claim is then removed so that it is
    // not left posing as an export.
    err = errno;
    ::unlink(to.c_str());
    return err;
}

// The searched text must match the note that move appends: "x already exists (the exported file is
// kept at /t/a)" becomes "x already exists". A reason without the note comes back whole.
std::string withoutKeptNote(const std::string& reason)
{
    const size_t at = reason.find(" (the exported file is kept at ");
    return at == std::string::npos ? reason : reason.substr(0, at);
}

// Tries a plain rename first and copies only if that fails; an existing destination is replaced
// either way.
bool moveFileByCopy(const std::string& source, const std::string& destination, std::string* reason)
{
    return moveimpl::move(source, destination, false, reason);
}

bool moveFileNoReplace(const std::string& source, const std::string& destination, std::string* reason, int* error)
{
    return moveimpl::move(source, destination, true, reason, error);
}

// ---- the replay ----

class BaseExporter::BaseExporterPrivate : public IPlayControllerBase::IDelegate {
public:
    explicit BaseExporterPrivate(BaseExporter* owner) : owner_(owner) {}

    // Playing thread.
    void progress(int frame, int total, IPlayControllerBase* player) override {
        (void)total;
        // Must come before the test of active. A call then either sees active cleared and leaves,
        // or is already counted when quiesce looks.
        InFlight guard(this);
        if (!active.load()) return;
        const int first = owner_->first_, last = owner_->last_;
        if (frame < first || frame > last) return;
        if (frame >= last) {
            // The last frame can be reported more than once; the exchange lets only the first
            // report through.
            if (reachedEnd.exchange(true)) return;
            player->pause();  // no frame after the stretch reaches the files
        }
        // Counts frames from 1: for a stretch of 10 to 19, frame 14 gives 5 / 10 = 0.5 and frame
        // 19 gives 1.
        owner_->onProgress(static_cast<double>(frame - first + 1) / static_cast<double>(last - first + 1));
    }

    // Seeks back and returns the delegate before anything plays again. The speed comes from
    // PlayController because the run overwrote the raw player's own with FLT_MAX. In any state but
    // the two playing ones the player stays paused.
    void restorePlayer() {
        RawPlayController& p = RawPlayController::instance();
        p.pause();
        p.setPosition(savedPosition);
        p.setDelegate(savedReceiver);
        PlayController& pc = PlayController::instance();
        p.setSpeed(pc.speed());
        const int state = pc.state();
        if (state == PlayController::Playing) {
            p.setReverse(false);
            p.start();
        } else if (state == PlayController::ReversePlaying) {
            p.setReverse(true);
            p.start();
        }
    }

    static void setRendering(bool on) {
        if (AbstractRenderProviderEx* r = CoreSolver::instance().renderProvider()) {
            if (on)
                r->EnableRenderAndDataBufferFlush();
            else
                r->DisableRenderAndDataBufferFlush();
        }
    }

    // Returns once no progress call is inside this receiver (unless called from one).
    void quiesce() {
        // A call made from inside progress would wait for its own count to fall, which cannot
        // happen until it returns.
        if (insideProgress == this) return;
        while (inFlight.load() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // A run goes from Idle to Replaying and back, by way of Finishing when finishExport ends it. A
    // new run can start only from Idle.
    enum Stage { Idle, Replaying, Finishing };

    int savedPosition = 0;
    IPlayControllerBase::IDelegate* savedReceiver = nullptr;
    std::atomic<int> inFlight{0};
    std::atomic<int> stage{Idle};
    // Stays set after the run ends, until the next startExport clears it.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> active{false};
    std::atomic<bool> reachedEnd{false};

private:
    struct InFlight {
        // Remembers the outer value so that a nested call restores what this thread was inside
        // before.
        explicit InFlight(BaseExporterPrivate* p) : p_(p), outer_(insideProgress) {
            p_->inFlight.fetch_add(1);
            insideProgress = p_;
        }
        ~InFlight() {
            insideProgress = outer_;
            // Must be the last use of p_: once the count reaches zero, quiesce can return and the
            // object may be destroyed.
            p_->inFlight.fetch_sub(1);
        }
        BaseExporterPrivate* p_;
        const BaseExporterPrivate* outer_;
    };
    static thread_local const BaseExporterPrivate* insideProgress;
    BaseExporter* owner_;
};

thread_local const BaseExporter::BaseExporterPrivate* BaseExporter::BaseExporterPrivate::insideProgress = nullptr;

BaseExporter::BaseExporter() : d_(new BaseExporterPrivate(this)) {}

// By now a derived part is gone and its onCancel override is no longer reached. Derived
// destructors therefore stop the run themselves, and this call then finds it idle.
BaseExporter::~BaseExporter() { stopBeforeDestruction(); }

void BaseExporter::stopBeforeDestruction() {
    // The player must not keep reporting to a receiver that is going away.
    cancelExport();
    d_->quiesce();
}

void BaseExporter::onCancel() {}

// Runs on the playing thread, inside the call that quiesce waits for.
void BaseExporter::onProgress(double fraction) {
    if (delegate_) delegate_->exportProgress(this, fraction);
}

// Refuses, before changing anything, when a run is on, there are no targets or frames, or the
// stretch is empty. Limits are clamped first: with 100 frames, -5 to 500 becomes 0 to 99, while
// 120 to 500 becomes 120 to 99 and is refused.
bool BaseExporter::startExport(const Targets& targets, IDelegate* delegate, int first, int last) {
    if (d_->stage.load() != BaseExporterPrivate::Idle)
        return false;
    RawPlayController& p = RawPlayController::instance();
    const int total = p.totalFrames();
    if (targets.empty() || total <= 0) return false;
    if (first < 0) first = 0;
    if (last > total - 1) last = total - 1;  // the run must reach its end
    if (first > last) return false;

    BaseExporterPrivate::setRendering(false);
    if (&targets != &targets_) targets_ = targets;
    delegate_ = delegate;
    first_ = first;
    last_ = last;
    clearResults();
    {
        std::lock_guard<std::mutex> lk(resultsMutex_);
        scratch_.clear();
    }

    // Paused before the position is read, so the saved value is where playback really stopped.
    p.pause();
    d_->savedPosition = p.position();
    d_->savedReceiver = p.delegate();
    p.freezePosition();
    p.setPosition(first);
    d_->reachedEnd.store(false);
    d_->cancelled.store(false);
    // Set before the player gets the delegate, since progress ignores calls while active is false.
    d_->active.store(true);
    d_->stage.store(BaseExporterPrivate::Replaying);
    p.setDelegate(d_.get());
    p.setReverse(false);
    p.setSpeed(FLT_MAX);
    // The files are opened before p.start, so the first frame of the stretch already has somewhere
    // to go.
    beginExport();
    if (delegate_)
        delegate_->exportBegun(this);
    p.start();
    return true;
}

// Returns true when the run was stopped here or none was on, and false while a finish is under
// way; that finish can still notice the request through cancelRequested.
bool BaseExporter::cancelExport()
{
    int stage = BaseExporterPrivate::Replaying;
    if (d_->stage.load() != BaseExporterPrivate::Idle)
        d_->cancelled.store(true);
    // Only one caller can move the stage out of Replaying, so files are not delivered twice. On
    // failure, stage receives the value actually found.
    if (!d_->stage.compare_exchange_strong(stage, BaseExporterPrivate::Idle))
        return stage != BaseExporterPrivate::Finishing;  // a finish sees the request
    d_->active.store(false);
    RawPlayController& p = RawPlayController::instance();
    // Stop and deliver first: restoring seeks and may play again.
    p.pause();
    onCancel();
    p.unfreezePosition();
    d_->restorePlayer();
    BaseExporterPrivate::setRendering(true);
    return true;
}

// Does nothing unless a replay is on, which also makes a second call harmless. Finishing lasts
// while endExport works, so startExport is refused until the player is restored and Idle is set
// last.
void BaseExporter::finishExport() {
    int stage = BaseExporterPrivate::Replaying;
    if (!d_->stage.compare_exchange_strong(stage, BaseExporterPrivate::Finishing))
        return;
    d_->active.store(false);
    RawPlayController& p = RawPlayController::instance();
    p.pause();
    endExport();
    p.unfreezePosition();
    d_->restorePlayer();
    BaseExporterPrivate::setRendering(true);
    d_->stage.store(BaseExporterPrivate::Idle);
}

bool BaseExporter::isRunning() const
{
    return d_->stage.load() == BaseExporterPrivate::Replaying;
}

bool BaseExporter::isFinishing() const
{
    return d_->stage.load() == BaseExporterPrivate::Finishing;
}

bool BaseExporter::cancelRequested() const
{
    return d_->cancelled.load();
}

// Returns a copy made under the lock, so the caller can read it while deliver adds more.
std::vector<BaseExporter::Result> BaseExporter::results() const {
    std::lock_guard<std::mutex> lk(resultsMutex_);
    return results_;
}

std::vector<std::string> BaseExporter::scratchPaths() const
{
    std::lock_guard<std::mutex> lk(resultsMutex_);
    return scratch_;
}

// An empty path means that no file was made for the actor; deliver reports that case later.
void BaseExporter::noteScratch(const std::string& path)
{
    if (path.empty())
        return;
    willMakeScratch(path);
    std::lock_guard<std::mutex> lk(resultsMutex_);
    scratch_.push_back(path);
}

void BaseExporter::clearResults() {
    std::lock_guard<std::mutex> lk(resultsMutex_);
    results_.clear();
}

// Records exactly one Result per call, whether the file is missing, faulty, refused or delivered.
// An actor without a target gets an empty destination, which the move rejects.
void BaseExporter::deliver(BaseActor* actor, const std::string& temporary) {
    Result r;
    r.actor = actor;
    const auto it = targets_.find(actor);
    r.destination = it == targets_.end() ? std::string() : it->second;
    r.temporary = temporary;
    std::string fault;
    if (temporary.empty()) {
        r.reason = "the solver wrote no file for this actor";
    } else if (internal::OriginExporter::exportFault(temporary, &fault)) {
        // Cut short where a write failed: it goes with the run, none of it reaches the target.
        ::unlink(temporary.c_str());
        r.reason = "the solver's file could not be written: " + fault;
    } else {
        // An existing file at the destination is kept, and the result then carries the refusal as
        // its reason.
        r.delivered = moveFileNoReplace(temporary, r.destination, &r.reason);
        if (!r.delivered) {
            // The solver's file is the run's own: it goes with the run, and the reason names
            // no file but the destination.
            ::unlink(temporary.c_str());
            // The temporary file has just been deleted, so the note saying where it is kept would
            // be false.
            r.reason = withoutKeptNote(r.reason);
        }
    }
    recordResult(std::move(r));
}

void BaseExporter::recordResult(Result result)
{
    std::lock_guard<std::mutex> lk(resultsMutex_);
    results_.push_back(std::move(result));
}

// ---- BVH ----

BvhExporter::BvhExporter()
    : displacement_(OutputSettings::instance().displacement()),
      rotationOrder_(OutputSettings::instance().rotationOrder()) {}

// Stops here, while the onCancel override and temporaries_ still exist.
BvhExporter::~BvhExporter() { stopBeforeDestruction(); }

void BvhExporter::setBvhDataFormat(bool displacement, int rotationOrder) {
    displacement_ = displacement;
    rotationOrder_ = rotationOrder;
}

// The output settings are shared by the whole process, so the old pair is saved before the run's
// own is set, and endExport puts it back.
void BvhExporter::beginExport() {
    OutputSettings& s = OutputSettings::instance();
    savedDisplacement_ = s.displacement();
    savedRotationOrder_ = s.rotationOrder();
    s.setBvhDataFormat(displacement_, rotationOrder_);
    temporaries_.clear();
    internal::OriginExporter origin;
    for (const auto& t : targets_) {
        temporaries_[t.first] = origin.exportBvhData(t.first);
        noteScratch(temporaries_[t.first]);
    }
}

// Each writer is stopped before its file is judged and moved, so that nothing is still being added
// to it.
void BvhExporter::endExport() {
    internal::OriginExporter origin;
    for (const auto& t : temporaries_) {
        origin.stopExportBvhData(t.first);
        deliver(t.first, t.second);
    }
    temporaries_.clear();
    OutputSettings::instance().setBvhDataFormat(savedDisplacement_, savedRotationOrder_);
}

// A cancelled run still delivers: the frames replayed so far reach the targets, and the settings
// are restored.
void BvhExporter::onCancel() { endExport(); }

// ---- calculation ----

CalcExporter::CalcExporter() {
    OutputSettings& s = OutputSettings::instance();
    types_.quaternion = s.quaternionType();
    types_.acceleration = s.accelerationType();
    types_.gyro = s.gyroType();
}

CalcExporter::~CalcExporter() { stopBeforeDestruction(); }

// Only stores the choice; beginExport applies it, so a call during a run affects the next one.
void CalcExporter::setDataTypes(int quaternionType, int accelerationType, int gyroType) {
    types_.quaternion = quaternionType;
    types_.acceleration = accelerationType;
    types_.gyro = gyroType;
}

void CalcExporter::beginExport() {
    OutputSettings& s = OutputSettings::instance();
    // Saved before the three setters below overwrite the shared values.
    saved_.quaternion = s.quaternionType();
    saved_.acceleration = s.accelerationType();
    saved_.gyro = s.gyroType();
    s.setAccelerationType(types_.acceleration);
    s.setGyroType(types_.gyro);
    s.setQuaternionType(types_.quaternion);
    temporaries_.clear();
    internal::OriginExporter origin;
    for (const auto& t : targets_) {
        temporaries_[t.first] = origin.exportCalculationData(t.first);
        noteScratch(temporaries_[t.first]);
    }
}

void CalcExporter::endExport() {
    OutputSettings& s = OutputSettings::instance();
    s.setAccelerationType(saved_.acceleration);
    s.setGyroType(saved_.gyro);
    s.setQuaternionType(saved_.quaternion);
    internal::OriginExporter origin;
    for (const auto& t : temporaries_) {
        origin.stopExportCalculationData(t.first);
        deliver(t.first, t.second);
    }
    // Emptied so that paths already delivered are not handled again.
    temporaries_.clear();
}

void CalcExporter::onCancel() { endExport(); }

}  // namespace zucore::solver
