// Opening recordings, pre-calculation, the player thread and the raw-data C calls.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "external/kvlib/src/bytes.h"
#include "external/kvlib/src/raw.h"

namespace kvlib {

// A joinable std::thread must not be destroyed, so the thread is joined here. playerLoop holds a
// shared_ptr to its Player, so the last reference can go on the player thread itself; a thread
// cannot join itself, and it is detached instead.
Player::~Player() {
    if (th.joinable()) {
        if (th.get_id() == std::this_thread::get_id()) th.detach();
        else th.join();
    }
}

// Builds an avatar from a recording's records. A record that does not read or holds a value
// out of range is refused: the avatar keeps its defaults for it, and `warnings` gets a line.
std::unique_ptr<Avatar> playerAvatar(const RawCharacter& c, std::vector<std::string>* warnings = nullptr)
{
    auto a = std::make_unique<Avatar>();
    a->name = c.name;
    auto refuse = [&](const char* record, const std::string& why) {
        if (warnings)
            warnings->push_back("character " + c.name + ": " + record + " record refused (" + why + ")");
    };
    if (!c.binding.empty() && !loadBinding(*a, c.binding.data(), c.binding.size()))
        refuse("binding", "truncated");
    if (!c.params.empty() && !loadParams(*a, c.params.data(), c.params.size()))
        refuse("parameter", "truncated");
    // The calibration record is read as one unit: the calibration data, twelve floats and the
    // heading. Nothing is applied until all three have been read and checked. The heading is
    // assigned after applyCalibrationRecord, so the recorded value is the one that stays.
    ByteReader r(c.calib.data(), c.calib.size());
    KVCalibrationData cal;
    float d[12];
    double heading;
    if (r.get(cal) && r.raw(d, sizeof d) && r.get(heading)) {
        if (std::isfinite(heading) && dimensionsInRange(d)) {
            a->calib = cal;
            std::memcpy(a->dims, d, sizeof d);
            a->applyCalibrationRecord();
            a->heading = heading;
        } else {
            refuse("calibration", "dimension out of range");
        }
    } else if (!c.calib.empty()) {
        refuse("calibration", "truncated");
    }
    // front direction and dimensions of the character record win over a missing CALI
    if (c.calib.empty() && c.charRec.size() == kCharLen) {
        // The twelve lengths are taken together or not at all: a single value that is not finite,
        // not above 0 or not below 5 leaves the default dimensions in place.
        KVRawFileCharacter ch;
        std::memcpy(&ch, c.charRec.data(), kCharLen);
        bool ok = true;
        for (float v : ch.dimensions) ok = ok && std::isfinite(v) && v > 0 && v < 5;
        if (ok) std::memcpy(a->dims, ch.dimensions, sizeof a->dims);
    }
    // The skeleton is built from the final dimensions, and the solver state is loaded on top of
    // it. playerLoad keeps the same order.
    a->rebuildSkeleton();
    std::string why;
    if (!c.state.empty() && !loadDynamic(*a, c.state.data(), c.state.size(), &why))
        refuse("solver state", why);
    return a;
}

// Whole configuration plus solver state, for checkpoints.
std::vector<uint8_t> playerSave(const Avatar& a) {
    // The layout is a length and the binding bytes, a length and the parameter bytes, then
    // calibration, dimensions and heading at fixed size, and last the solver state, which runs to
    // the end without a length. playerLoad reads exactly this order, so a change here needs the
    // same change there.
    std::vector<uint8_t> out;
    std::vector<uint8_t> part;
    ByteWriter w(out);
    saveBinding(a, part);
    w.put(static_cast<uint32_t>(part.size()));
    w.raw(part.data(), part.size());
    part.clear();
    saveParams(a, part);
    w.put(static_cast<uint32_t>(part.size()));
    w.raw(part.data(), part.size());
    w.put(a.calib);
    w.raw(a.dims, sizeof a.dims);
    w.put(a.heading);
    saveDynamic(a, out);
    return out;
}

// Reads back what playerSave wrote. A buffer that ends early stops the loading where it is, and
// the parts already applied stay applied.
void playerLoad(Avatar& a, const std::vector<uint8_t>& s) {
    ByteReader r(s.data(), s.size());
    uint32_t n = 0;
    // The length is compared with what is left of the buffer instead of being added to the
    // position, so a huge length cannot wrap around.
    if (!r.get(n) || n > s.size() - r.at) return;
    loadBinding(a, s.data() + r.at, n);
    r.at += n;
    if (!r.get(n) || n > s.size() - r.at) return;
    loadParams(a, s.data() + r.at, n);
    r.at += n;
    float d[12] = {};
    if (!r.get(a.calib) || !r.raw(d, sizeof d)) return;
    // The comparison has to come before the copy. Restoring happens on many seeks, and the
    // skeleton is rebuilt just when the dimensions differ or there is none yet.
    const bool dimsChanged = std::memcmp(d, a.dims, sizeof d) != 0;
    std::memcpy(a.dims, d, sizeof d);
    a.applyCalibrationRecord();
    r.get(a.heading);
    if (dimsChanged || a.joints.empty()) a.rebuildSkeleton();
    loadDynamic(a, s.data() + r.at, s.size() - r.at);
}

// Feeds the cursor's own items until it has a solved step or the recording ends.
void playerAdvance(Lib& L, Player& P, int index, Cursor& c) {
    // One push may finish no step or several, so the loop goes on until something is ready. Items
    // of other avatars are passed over, since every cursor walks the whole stream at its own
    // position, and events are applied in stream order between the pushes they were recorded
    // between.
    StreamItem it;
    Batch scratch;
    while (c.ready.empty() && !c.ended) {
        if (!rawNext(*P.file, c.pos, it)) {
            c.ended = true;
            break;
        }
        if (it.avatar != index) continue;
        if (it.event) {
            applyEvent(*c.av, it.type, it.p, it.n);
            continue;
        }
        // While replayOut is set, inputComplete stores its solved steps in the cursor's queue
        // instead of emitting outputs. Callbacks the replay still appends to the scratch batch are
        // dropped, so solving ahead or again after a seek announces nothing.
        c.av->replayOut = &c.ready;
        processPushFor(L, index, *c.av, it.p, it.n, scratch);
        c.av->replayOut = nullptr;
        scratch.clear();
    }
}

// Position, solver state and frame number must move together: the state is the one that held just
// before the item at cp.pos was fed, and the next step solved from there is frame cp.frame. Steps
// still queued belong to the old position and are thrown away.
void playerRestore(Cursor& c, const Checkpoint& cp) {
    playerLoad(*c.av, cp.state);
    c.pos = cp.pos;
    c.ready.clear();
    c.nextFrame = cp.frame;
    c.ended = false;
}

// Returns frame k of one avatar, or null when k is out of range or the stream ends sooner. The
// solver can run forward but not back, so an earlier frame is reached by restoring a checkpoint
// and solving again. The pointer refers to the front of the cursor's queue and holds until a later
// call moves the cursor; asking for the same k again solves nothing.
const StepOut* playerFrame(Lib& L, Player& P, int index, int64_t k) {
    Cursor& c = P.cursors[index];
    if (k < 0 || k >= c.frames) return nullptr;
    const int64_t have = c.nextFrame + static_cast<int64_t>(c.ready.size());
    // A short way forward is solved step by step, a long one starts from a checkpoint. With hz
    // 120, nextFrame 500 and two steps queued, have is 502: frame 742 is still reached by
    // stepping, 743 goes through a checkpoint.
    if (k < c.nextFrame || k > have + 2 * P.hz) {
        // Checkpoints are kept in rising frame order and the first one is frame 0, so the last
        // match is the nearest one at or before k.
        const Checkpoint* best = &c.cps.front();
        for (const Checkpoint& cp : c.cps)
            if (cp.frame <= k) best = &cp;
        playerRestore(c, *best);
    }
    for (;;) {
        while (!c.ready.empty() && c.nextFrame < k) {
            c.ready.pop_front();
            ++c.nextFrame;
        }
        if (!c.ready.empty()) return &c.ready.front();
        if (c.ended) return nullptr;
        playerAdvance(L, P, index, c);
    }
}

// Builds the outputs of frame k of every avatar (state lock held).
// A take whose file shrank while it was open plays on as far as it is whole; what lay past
// the new end reads as no frames. Told once (state lock held).
void playerNoteChanged(Player& P)
{
    if (P.changedTold || !P.file || !P.file->changed())
        return;
    P.changedTold = true;
    // playerLoop sees this at the top of its next turn, after the frame being built has gone out.
    P.playing = false;
    P.warnings.push_back("recording: the file changed while it was open; only the frames read before "
                         "the change are open");
    setLastError("the file changed while it was open: " + P.path);
}

// Appends the outputs of frame k of all cursors to the batch. The player thread passes toFiles as
// true; a paused seek passes false, so stepping about neither writes export files nor counts
// towards the reception ratios.
void playerDeliver(Lib& L, Player& P, int k, bool toFiles, Batch& out) {
    const int ratio = L.fmt.ratio > 0 ? L.fmt.ratio : 1;
    const bool contacts = L.reg.isSet(kSlotContact);
    for (size_t i = 0; i < P.cursors.size(); ++i) {
        const StepOut* s = playerFrame(L, P, static_cast<int>(i), k);
        if (s && toFiles)  // a tick of the player: count what the step received
            for (int b = 0; b < kBones; ++b) P.recvSteps[i][b] += s->fresh[b];
        // The frame number itself is tested, so with a ratio of 2 frames 0, 2, 4 go out in either
        // direction. The frame was fetched and its reception counted before this test, which keeps
        // the cursor in step through the frames left out.
        if (!s || k % ratio != 0) continue;
        Avatar& a = *P.cursors[i].av;
        if (i < L.avatars.size()) a.name = L.avatars[i]->name;
        const Player::View& view = P.views[i];
        if (view.active) {
            // The view is applied to a copy, because the step stays in the cursor's queue and may
            // be handed out again; turning it in place would add the rotation once more each time.
            // Velocities are turned but not shifted.
            StepOut shown = *s;
            for (size_t j = 0; j < shown.pos.size(); ++j) {
                shown.globalRot[j] = view.rot * shown.globalRot[j];
                shown.pos[j] = rotate(view.rot, shown.pos[j]) + view.shift;
                shown.vel[j] = rotate(view.rot, shown.vel[j]);
            }
            // The local rotation at index 0 is the one that takes the view rotation; the other
            // local rotations are left as they are.
            if (!shown.localRot.empty()) shown.localRot[0] = view.rot * shown.localRot[0];
            emitStep(L, static_cast<int>(i), a, shown, out, toFiles);
        } else {
            emitStep(L, static_cast<int>(i), a, *s, out, toFiles);
        }
        auto rec = std::make_shared<KVContactRecord>();
        if (!contacts || !contactRecord(P, static_cast<int>(i), k, *rec)) continue;
        const int index = static_cast<int>(i);
        // The lambda owns the record through its shared_ptr, because the batch runs after this
        // function has returned and the state lock is released.
        out.push_back([rec, index] {
            lib().reg.invoke(kSlotContact, [&](void* fn, void* user) {
                reinterpret_cast<KVContactCallback>(fn)(user, index, rec.get());
            });
        });
    }
    playerNoteChanged(P);
}

// Microseconds from the test clock when one is set, otherwise from the steady clock, which does
// not jump when the system time is changed. The values are good for differences, not for dates.
int64_t playerNow(Lib& L) {
    if (L.nowFn) return L.nowFn(L.clockUser);
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Body of the player thread. It holds the state lock except while it waits or sleeps and while
// callbacks run, and its own shared_ptr keeps the Player alive even if the recording is closed
// from one of those callbacks. Other threads steer it by changing fields under the lock, raising
// wake and notifying cv.
void playerLoop(std::shared_ptr<Player> P) {
    tl_libThread = true;
    Lib& L = lib();
    CountedLock lk(L.m);
    uint64_t seenWake = P->wake;
    int64_t t0 = 0, ticks = 0;
    bool paced = false;
    Batch b;  // reused from tick to tick
    while (!P->quit) {
        if (!P->playing) {
            P->cv.wait(lk.raw(), [&] { return P->quit || P->playing; });
            continue;
        }
        // A changed wake means a start, pause, seek or new speed, so the time base starts over.
        // Otherwise the due times would count the pause as time to catch up.
        if (P->wake != seenWake || !paced) {
            seenWake = P->wake;
            t0 = playerNow(L);
            ticks = 0;
            paced = true;
            // reception restarts with the pacing: a pause or speed change starts a new second
            for (auto& r : P->recvSteps) r.fill(0);
            P->recvSince = t0;
        }
        // After a start or a seek during play the current position itself is delivered once;
        // otherwise the position moves by one in the playing direction. Past either end playing
        // stops and position stays at the last frame delivered.
        int f = P->deliverCurrent ? P->position : P->position + (P->reverse ? -1 : 1);
        P->deliverCurrent = false;
        if (f < 0 || f >= P->total) {
            P->playing = false;  // the end in this direction
            continue;
        }
        P->position = f;
        {
            const int64_t now = playerNow(L);
            if (now - P->recvSince >= 1000000) {  // a second of playing: ratios of its steps
                // At hz 120 one second expects 120 steps, so a bone whose fresh marks add up to
                // 108 gets 0.9.
                const double expected = (P->hz > 0 ? P->hz : 120) * ((now - P->recvSince) / 1e6);
                for (size_t i = 0; i < P->recvSteps.size(); ++i)
                    for (int bone = 0; bone < kBones; ++bone)
                        P->recvRatio[i][bone] = static_cast<float>(P->recvSteps[i][bone] / expected);
                for (auto& r : P->recvSteps) r.fill(0);
                P->recvSince = now;
            }
        }
        b.clear();
        playerDeliver(L, *P, f, true, b);
        // These values are copied while the lock is held, since another thread may change them
        // during the callbacks. A wake raised by a callback then differs from wakeAtDelivery and
        // ends the wait below at once.
        const int total = P->total;
        const float speed = P->speed;
        const int hz = P->hz > 0 ? P->hz : 120;
        const uint64_t wakeAtDelivery = P->wake;
        // A callback may call back into the library, for example to pause or seek, and those calls
        // take this same mutex.
        lk.unlock();
        b.runAll();
        L.reg.invoke(kSlotPlaying, [&](void* fn, void* user) {
            reinterpret_cast<KVCountCallback>(fn)(user, f, total);
        });
        ++ticks;
        if (speed < 1e6f) {
            // The due time is reckoned from t0 rather than from the last tick, so small delays do
            // not add up. With hz 120 and speed 2, tick 3 is due 3e6 / 240 = 12500 microseconds
            // after t0. A speed of 1e6 or more skips the waiting altogether.
            const int64_t due = t0 + static_cast<int64_t>(ticks * 1e6 / (hz * static_cast<double>(speed)));
            if (L.sleepFn) {
                const int64_t now = playerNow(L);
                if (due > now) L.sleepFn(L.clockUser, due - now);
                lk.lock();
            } else {
                lk.lock();
                const int64_t now = playerNow(L);
                if (due > now)
                    P->cv.wait_for(lk.raw(), std::chrono::microseconds(due - now),
                                   [&] { return P->quit || P->wake != wakeAtDelivery; });
            }
        } else {
            lk.lock();
        }
    }
}

// Copies kBones ratios of the last measured second of playing. With no recording open or an index
// out of range it returns false and leaves the caller's array untouched.
bool playerReception(const Lib& L, int index, float* ratios) {
    const Player* P = L.player.get();
    if (!P || index < 0 || static_cast<size_t>(index) >= P->recvRatio.size()) return false;
    std::memcpy(ratios, P->recvRatio[static_cast<size_t>(index)].data(), sizeof(float) * kBones);
    return true;
}

void playerViewChanged(Lib& L, int index, const Avatar& a, bool zeroOut) {
    Player* P = L.player.get();
    if (!P || index < 0 || index >= static_cast<int>(P->views.size())) return;
    Player::View& v = P->views[index];
    auto model = [](double face, double pitch, double roll) {
        return axisAngleRad({1, 0, 0}, pitch * M_PI / 180.0) * axisAngleRad({0, 0, 1}, roll * M_PI / 180.0) *
               yawDeg(face);
    };
    // The view is the turn from the angles the avatar had at opening to the present ones, so
    // unchanged angles give the identity. The recorded poses already contain the opening angles,
    // and the conjugate takes those out first.
    v.rot = qnormalized(model(a.faceAngle, a.pitch, a.roll) * conj(model(v.face0, v.pitch0, v.roll0)));
    // The shift is found from the root after rotation, in the order playerDeliver applies the two.
    // A turned root at (1.5, 0.9, -2) gives (-1.5, 0, 2), so it is shown at (0, 0.9, 0) with its
    // height kept. Frames can be fetched just after the pre-calculation, hence the condition.
    if (zeroOut && P->precalculated) {
        v.shift = V3{};
        if (const StepOut* s = playerFrame(L, *P, index, P->position)) {
            const V3 r = rotate(v.rot, s->pos[0]);
            v.shift = V3{-r.x, 0, -r.z};
        }
    }
    v.active = true;
}

// Pre-calculation: one pass over the recording, counting frames and keeping checkpoints.
// Runs the loading progress on the calling thread between slices of work.
void playerPrecalcRun(Lib& L, const std::shared_ptr<Player>& P, bool reportProgress);

void playerPrecalc(bool reportProgress) {
    Lib& L = lib();
    std::shared_ptr<Player> P;
    {
        CountedLock lk(L.m);
        P = L.player;
        if (!P) return;
        // one pass at a time: a second caller waits for the first one's result
        if (P->precalcBusy && P->precalcOwner == std::this_thread::get_id()) return;  // from its own progress
        // Read before the wait, because afterwards the flag is down in any case. A caller that
        // waited accepts the finished result, while one that found no pass running starts a new
        // one even if a result exists.
        const bool wasBusy = P->precalcBusy;
        P->cv.wait(lk.raw(), [&] { return !P->precalcBusy || P->quit; });
        if (P->quit || (wasBusy && P->precalculated)) return;
        P->precalcBusy = true;
        P->precalcOwner = std::this_thread::get_id();
    }
    // The pass takes the lock slice by slice itself, so it has to be called without it. The busy
    // flag is lowered below even when the pass broke off, or later callers would wait for good.
    playerPrecalcRun(L, P, reportProgress);
    CountedLock lk(L.m);
    P->precalcBusy = false;
    P->cv.notify_all();
}

void playerPrecalcRun(Lib& L, const std::shared_ptr<Player>& P, bool reportProgress) {
    size_t chunks;
    {
        CountedLock lk(L.m);
        if (L.player != P) return;
        for (Cursor& c : P->cursors) {
            // All cursors start from their first checkpoint, and later ones are rebuilt by this
            // pass. With frames at 0 playerFrame refuses every request, so nobody else moves these
            // avatars while the lock is free between slices.
            playerRestore(c, c.cps.front());
            c.cps.resize(1);
            c.frames = 0;
            c.own.clear();
        }
        chunks = P->file->stream.size();
    }
    const int kSteps = 100;
    // One position serves all avatars here, so the stream is walked once however many characters
    // it holds.
    StreamPos pos;
    StreamItem it;
    Batch scratch;
    std::vector<int64_t> produced(P->cursors.size(), 0);
    std::vector<uint8_t> clean(chunks, 0);
    for (int slice = 1; slice <= kSteps; ++slice) {
        {
            CountedLock lk(L.m);
            // The lock was released during the progress callback, and the recording may have been
            // closed or replaced since.
            if (L.player != P || rawWalksStopped()) return;  // closed meanwhile, or the program ends
            // Multiplying first spreads the remainder: 250 chunks give ends at 2, 5, 7 and so on
            // up to 250. With fewer than 100 chunks some slices do no work but still report
            // progress.
            const size_t until = chunks * slice / kSteps;
            while (pos.chunk < until || (slice == kSteps && pos.chunk < chunks)) {
                // When the stream ends early the remaining slices find nothing more, and the last
                // one still settles the totals from what was read.
                if (!rawNext(*P->file, pos, it, &clean)) break;
                if (it.avatar < 0 || it.avatar >= static_cast<int>(P->cursors.size())) continue;
                Cursor& c = P->cursors[it.avatar];
                if (it.event) {
                    applyEvent(*c.av, it.type, it.p, it.n);
                    continue;
                }
                // With contactsOut set, inputComplete keeps five contact values per solved step
                // and no full snapshot. The number of frames is therefore the size divided by 5:
                // 600 values are 120 frames.
                c.av->contactsOut = &c.own;
                processPushFor(L, it.avatar, *c.av, it.p, it.n, scratch);
                c.av->contactsOut = nullptr;
                scratch.clear();
                produced[it.avatar] = static_cast<int64_t>(c.own.size() / 5);
                // A checkpoint is taken between pushes, where stream position and solver state
                // agree. The spacing is at least hz frames, not exactly that: with hz 120 a push
                // that takes the count from 118 to 122 gives one at 122. Seeking after that
                // re-solves about a second of motion at most in an even stream.
                if (produced[it.avatar] - c.cps.back().frame >= P->hz)
                    c.cps.push_back({produced[it.avatar], pos, playerSave(*c.av)});
            }
            playerNoteChanged(*P);
            if (slice == kSteps) {
                int total = 0;
                for (size_t i = 0; i < P->cursors.size(); ++i) {
                    Cursor& c = P->cursors[i];
                    c.frames = produced[i];
                    const size_t cells = static_cast<size_t>(c.frames) * 5;
                    c.own.resize(cells, 0);
                    // Cells already loaded keep their values and the added ones are -1. The inner
                    // vectors are resized in place, so the contactEdits pointers of the cursor
                    // avatars stay valid.
                    P->edits[i].resize(cells, -1);
                    P->applied[i].resize(cells, -1);
                    total = std::max<int>(total, static_cast<int>(produced[i]));
                    // The pass left the avatars at the end of the stream; they go back to frame 0
                    // before the new totals can be used.
                    playerRestore(c, c.cps.front());
                }
                P->total = total;
                P->precalculated = true;
                P->file->clean = std::move(clean);
            }
        }
        if (reportProgress)
            L.reg.invoke(kSlotLoading, [&](void* fn, void* user) {
                reinterpret_cast<KVCountCallback>(fn)(user, slice, kSteps);
            });
    }
}

// The lock is let go before playerPrecalc, which takes the same mutex. The recording may be closed
// in between, so callers look at L.player again under their own lock.
void playerEnsurePrecalc() {
    bool need;
    {
        CountedLock lk(lib().m);
        need = lib().player && !lib().player->precalculated;
    }
    if (need) playerPrecalc(false);
}

// Delivers the current frame for a paused seek: render road and broadcasts, no progress.
void playerSeek(int frame, int delta, bool stop) {
    Lib& L = lib();
    playerEnsurePrecalc();
    Batch b;
    {
        CountedLock lk(L.m);
        std::shared_ptr<Player> P = L.player;
        if (!P) return;
        if (stop) P->playing = false;
        // A delta other than 0 counts from the current position, and frame is used when it is 0.
        // The result is held inside the take: with 300 frames, next at 299 stays at 299.
        int f = delta ? P->position + delta : frame;
        if (P->total <= 0) return;
        f = std::max(0, std::min(P->total - 1, f));
        P->position = f;
        P->wake++;
        // During play the player thread delivers the new position, so that frames come from one
        // thread in order. When paused there is no tick to wait for, and the frame is built here
        // and handed over after the lock is released.
        if (P->playing) {
            P->deliverCurrent = true;
            P->cv.notify_all();
            return;
        }
        playerDeliver(L, *P, f, false, b);
    }
    L.deliverer.run(std::move(b));
}

std::string playerTempFolder(Lib& L) {
    if (!L.dataFolder.empty()) {
        std::string d = L.dataFolder + "/tmp";
        ::mkdir(L.dataFolder.c_str(), 0700);
        ::mkdir(d.c_str(), 0700);
        // The results of mkdir are not looked at: a folder that exists already is the usual case,
        // and one that cannot be made shows when the recording file is created.
        return d;
    }
    const char* t = std::getenv("TMPDIR");
    std::string base = t && *t ? t : "/tmp";
    std::string d = base + "/kvlib-" + std::to_string(::getuid());
    // An existing folder is accepted here and checked below. lstat does not follow a link, so a
    // link under this name is refused, as is a folder that belongs to another user; the caller
    // then gets an empty string.
    if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return "";
    struct stat st;
    if (::lstat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return "";
    ::chmod(d.c_str(), 0700);
    return d;
}

}  // namespace kvlib

using namespace kvlib;

extern "C" {

// The recording open before is closed first, so a failed opening leaves none open. Reading the
// file and building the cursors happen without the state lock, and the new state is put in place
// in one locked block.
int KVOpenRawDataFile(const char* path) {
    KVCloseRawDataFile();
    Lib& L = lib();
    auto file = std::make_unique<RawFile>();
    {
        CountedLock lk(L.m);
        if (L.consumeFailure(KV_TEST_FAIL_OPEN_RAW)) {
            setLastError("cannot open the recording");
            return 0;
        }
    }
    if (!path || !file->open(path)) {
        if (file->changed())
            setLastError(std::string("the file changed while it was open: ") + path);
        else if (rawWalksStopped())
            setLastError(std::string("the opening was stopped: ") + path);
        else
            setLastError(std::string("not a recording: ") + (path ? path : ""));
        return 0;
    }
    auto P = std::make_shared<Player>();
    P->path = path;
    // A take whose writer never finished (cut short, copied while recording, a crash) opens
    // with the frames it holds; the user is told it is incomplete.
    if (!file->hasEnd)
        P->warnings.push_back("recording: the end record is missing (the file was cut short or the take "
                              "was not finished); only the frames present are open");
    if (const size_t skipped = file->skippedTail + file->skippedDamaged)
        P->warnings.push_back("recording: " + std::to_string(skipped) +
            " bytes of the file hold no record that checks (an empty or damaged stretch) and were skipped");
    for (size_t i = 0; i < file->chars.size(); ++i) {
        Cursor c;
        c.av = playerAvatar(file->chars[i], &P->warnings);
        // The first checkpoint is the state before anything of the stream was fed. playerFrame and
        // the pre-calculation rely on its being there.
        c.cps.push_back({0, StreamPos{}, playerSave(*c.av)});
        P->cursors.push_back(std::move(c));
    }
    P->file = std::move(file);
    int32_t hz;
    std::memcpy(&hz, P->file->info + 20, 4);
    // A rate outside 1 to 1000 is replaced by 120, since pacing and checkpoint spacing are
    // reckoned from it.
    P->hz = hz > 0 && hz <= 1000 ? hz : 120;
    Batch b;
    {
        CountedLock lk(L.m);
        L.avatars.clear();
        // These are separate avatars from those of the cursors, which seeking rewinds and solves
        // again. They are built without the warnings list because the same records were reported
        // above.
        for (const RawCharacter& c : P->file->chars) L.avatars.push_back(playerAvatar(c));
        L.player = P;
        P->edits.assign(P->cursors.size(), {});
        P->applied.assign(P->cursors.size(), {});
        loadContactEdits(*P);
        P->applied = P->edits;
        P->views.assign(P->cursors.size(), {});
        P->recvSteps.assign(P->cursors.size(), {});
        P->recvRatio.assign(P->cursors.size(), {});
        for (size_t i = 0; i < P->cursors.size(); ++i) {
            Avatar& av = *P->cursors[i].av;
            // The address is taken after the last assignment to P->applied. Resizing that outer
            // vector later would leave the avatars with dangling pointers.
            av.contactEdits = &P->applied[i];
            av.frameBase = av.stepIndex;
            if (i < L.avatars.size()) {
                P->views[i].face0 = L.avatars[i]->faceAngle;
                P->views[i].pitch0 = L.avatars[i]->pitch;
                P->views[i].roll0 = L.avatars[i]->roll;
            }
        }
        announceActorCount(L, b);
        for (size_t i = 0; i < L.avatars.size(); ++i) announceHierarchy(L, static_cast<int>(i), b);
        // The thread is started last; it blocks on the state lock until this block ends and so
        // finds everything set up.
        P->th = std::thread(playerLoop, P);
    }
    L.deliverer.run(std::move(b));
    return 1;
}

void KVCloseRawDataFile(void) {
    Lib& L = lib();
    std::shared_ptr<Player> P;
    Batch b;
    {
        CountedLock lk(L.m);
        P = L.player;
        if (!P) return;
        L.player.reset();
        P->quit = true;
        P->playing = false;
        P->cv.notify_all();
    }
    // The lock must be free here, as playerLoop needs it to see quit and leave. Called from a
    // callback on the player thread, closing cannot join; the thread is detached and ends after
    // that callback returns.
    if (P->th.joinable()) {
        if (P->th.get_id() == std::this_thread::get_id()) P->th.detach();
        else P->th.join();
    }
    saveContactEdits(*P);
    {
        CountedLock lk(L.m);
        L.avatars.clear();
        announceActorCount(L, b);
    }
    L.deliverer.run(std::move(b));
}

const char* KVGetRawFileWarnings(void)
{
    // The returned pointer belongs to the calling thread and holds until its next call of this
    // function.
    static thread_local std::string text;
    text.clear();
    Lib& L = lib();
    CountedLock lk(L.m);
    if (L.player)
        for (const std::string& w : L.player->warnings)
            text += w + "\n";
    return text.c_str();
}

void KVPreCalculateRawFile(int on) {
    if (on) playerPrecalc(true);
}

const KVRawFileInfo* KVGetRawFileInfo(const char* path) {
    static thread_local KVRawFileInfo info;
    static thread_local std::vector<KVRawFileCharacter> chars;
    RawFile f;
    if (!path || !f.open(path)) return nullptr;
    std::memcpy(&info, f.info, kInfoLen);
    chars.resize(f.chars.size());
    for (size_t i = 0; i < f.chars.size(); ++i) std::memcpy(&chars[i], f.chars[i].charRec.data(), kCharLen);
    info.characterCount = static_cast<int32_t>(chars.size());
    // The count and pointer from the file's bytes are replaced by ones for this thread's own
    // array, which the next call on the thread overwrites.
    info.characters = chars.empty() ? nullptr : chars.data();
    // Every two frames take at least one 37-byte device frame: a total beyond that (or below
    // zero) was not written by a finished recording.
    const int64_t most = 2 * static_cast<int64_t>(f.size / 37) + 2;
    // A file of 3700 bytes has room for 100 device frames, so at most 202 is believed; a header
    // that says 5000 leads to a count.
    const bool plausible = info.totalFrames >= 0 && info.totalFrames <= most;
    if (!f.hasEnd || !plausible) {  // the writer never finished, or the header is damaged: count
        Lib& L = lib();
        CountedLock lk(L.m);
        std::vector<std::unique_ptr<Avatar>> av;
        for (const RawCharacter& c : f.chars) {
            av.push_back(playerAvatar(c));
            // inputComplete then advances stepIndex without solving, which is enough for a count.
            // Measuring the growth around each push makes the index the avatar starts from
            // irrelevant.
            av.back()->countOnly = true;
        }
        std::vector<int64_t> produced(av.size(), 0);
        StreamPos pos;
        StreamItem it;
        Batch scratch;
        std::deque<StepOut> ready;
        while (rawNext(f, pos, it)) {
            if (it.avatar < 0 || it.avatar >= static_cast<int>(av.size())) continue;
            if (it.event) {
                applyEvent(*av[it.avatar], it.type, it.p, it.n);
                continue;
            }
            Avatar& counted = *av[it.avatar];
            const int64_t before = counted.stepIndex;
            counted.replayOut = &ready;
            processPushFor(L, it.avatar, counted, it.p, it.n, scratch);
            counted.replayOut = nullptr;
            produced[it.avatar] += counted.stepIndex - before;
            ready.clear();
            scratch.clear();
        }
        // rawNext also ends when the file changed or walks were stopped, so both are ruled out
        // before the count is used.
        if (f.changed()) {
            setLastError(std::string("the file changed while it was open: ") + path);
            return nullptr;
        }
        if (rawWalksStopped()) {
            setLastError(std::string("the opening was stopped: ") + path);
            return nullptr;
        }
        int64_t total = 0;
        for (int64_t p : produced) total = std::max(total, p);
        info.totalFrames = static_cast<int32_t>(total);
        // Whole seconds, rounded down: 250 frames at 120 are 2.
        info.totalSeconds = info.frequency > 0 ? static_cast<int32_t>(total / info.frequency) : 0;
    }
    return &info;
}

void KVRawDataPlayStart(void) {
    // The first call may run the whole pre-calculation here, before playing is set. The first
    // frame delivered is then the current position, not the one after it.
    playerEnsurePrecalc();
    Lib& L = lib();
    CountedLock lk(L.m);
    if (!L.player) return;
    L.player->playing = true;
    L.player->deliverCurrent = true;
    L.player->wake++;
    L.player->cv.notify_all();
}

void KVRawDataPlayPause(void) {
    Lib& L = lib();
    CountedLock lk(L.m);
    if (!L.player) return;
    L.player->playing = false;
    L.player->wake++;
    L.player->cv.notify_all();
}

void KVRawDataPlayStop(void) { playerSeek(0, 0, true); }

void KVRawDataEnableReversePlay(int on) {
    Lib& L = lib();
    CountedLock lk(L.m);
    // No wake is needed: the loop reads the direction at each tick, and the pacing does not depend
    // on it.
    if (L.player) L.player->reverse = on != 0;
}

int KVRawDataPlayGetTotalFrames(void) {
    playerEnsurePrecalc();
    Lib& L = lib();
    CountedLock lk(L.m);
    return L.player ? L.player->total : 0;
}

int KVRawDataPlayGetPlayingPosition(void) {
    Lib& L = lib();
    CountedLock lk(L.m);
    return L.player ? L.player->position : 0;
}

void KVRawDataPlaySetPlayingPosition(int frame) { playerSeek(frame, 0, false); }
void KVRawDataPlaySetToNext(void) { playerSeek(0, 1, false); }
void KVRawDataPlaySetToPrev(void) { playerSeek(0, -1, false); }

void KVRawDataPlaySetSpeed(float speed) {
    // NaN fails the comparison with 0 and is refused with zero and negative speeds.
    if (!(speed > 0) || std::isnan(speed)) return setLastError("bad playing speed");
    Lib& L = lib();
    CountedLock lk(L.m);
    if (!L.player) return;
    L.player->speed = speed;
    // The time base has to restart with the speed. After 1200 ticks at hz 120 and speed 1, ten
    // seconds have passed; reckoned at speed 2 those ticks were due after five, and playing would
    // rush to catch up.
    L.player->wake++;
    L.player->cv.notify_all();
}

const char* KVExportRawData(void) {
    traceCall("KVExportRawData");
    static thread_local std::string result;
    result.clear();
    Lib& L = lib();
    CountedLock lk(L.m);
    // While a take is being recorded, a second call returns its path and starts nothing. An empty
    // string means that no recording was started.
    if (L.recorder) {
        result = L.recorder->path();
        return result.c_str();
    }
    if (L.consumeFailure(KV_TEST_FAIL_EXPORT_PATH)) return result.c_str();
    const std::string dir = playerTempFolder(L);
    if (dir.empty()) return result.c_str();
    // A recording takes each avatar's stream from the next frame on, whatever instant it
    // names: a source that counts from 0 again (each file of a card take does) is not taken
    // for late frames and dropped for a quarter of a second. The recording states this too,
    // so its replay starts the same way.
    for (auto& a : L.avatars) {
        if (!a)
            continue;
        a->haveSeq = false;
        a->behindStreak = 0;
    }
    const std::time_t t = static_cast<std::time_t>(wallClockMicros() / 1000000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
    // The stamp has a resolution of one second, so a second take in the same second finds its name
    // in use and gets the next number. Another error ends the search, as a different number would
    // not cure it.
    for (int n = 0; n < 1000; ++n) {
        const std::string p = dir + "/take_" + stamp + "_" + std::to_string(n) + ".raw";
        auto rec = std::make_unique<Recorder>();
        if (rec->start(L, p)) {
            L.recorder = std::move(rec);
            L.rawFault = KVRawExportFault{};
            result = p;
            break;
        }
        if (errno != EEXIST) {
            setLastError("the recording file " + p + " could not be written: " + std::strerror(errno));
            break;
        }
    }
    return result.c_str();
}

void KVStopExportRawData(void) {
    traceCall("KVStopExportRawData");
    stopRawExport();
}

int KVGetRawExportFault(KVRawExportFault* out)
{
    Lib& L = lib();
    KVRawExportFault f;
    {
        CountedLock lk(L.m);
        // A running recording reports its present fault, otherwise the one of the last take
        // stopped is given.
        f = L.recorder ? L.recorder->fault() : L.rawFault;
    }
    if (out)
        *out = f;
    return f.failed;
}

}  // extern "C"

void kvlib::stopRawExport()
{
    Lib& L = lib();
    std::unique_ptr<Recorder> rec;
    {
        CountedLock lk(L.m);
        // Once the recorder is moved out, a second stop finds nothing and returns, and the file is
        // finished without holding the state lock. The fault is fetched after finish, so a failure
        // in the last writes is included.
        rec = std::move(L.recorder);
    }
    if (!rec)
        return;
    rec->finish(L);
    CountedLock lk(L.m);
    L.rawFault = rec->fault();
}
