// BVH and calculation file exports, contact status and edits, the ".fcd" side file and
// the recalculation of a recording's frames.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "external/kvlib/include/kvlib.h"
#include "external/kvlib/src/bytes.h"
#include "external/kvlib/src/raw.h"

namespace kvlib {

namespace {

// The count is padded to this width when the header is written, so ~ExportFile can overwrite it in
// place without moving the text behind it. A count of 1234 takes four digits and six spaces.
constexpr int kFrameCountWidth = 10;
constexpr char kSideMagic[4] = {'K', 'V', 'F', 'C'};
constexpr uint16_t kSideMajor = 1;
constexpr uint32_t kSideMaxRuns = 1u << 22;
// Upper bound for the end of a run, first + len. It keeps that sum far below the range of
// uint32_t.
constexpr uint32_t kSideMaxFrame = 1u << 28;

// Two-digit texts of 0 to 99, built at compile time. The text of 37 starts at d[74] and is '3',
// '7'.
struct DigitPairs {
    char d[200];
    constexpr DigitPairs() : d() {
        for (int i = 0; i < 100; ++i) {
            d[2 * i] = static_cast<char>('0' + i / 10);
            d[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kPairs;

// `v` must be below 100, as the table is read unchecked. Writes exactly two characters, with a
// leading zero and no terminator, and returns the position behind them.
inline char* putPair(char* p, uint32_t v) {
    std::memcpy(p, kPairs.d + 2 * v, 2);
    return p + 2;
}

// Six decimals through integer arithmetic, rounding half away from zero (the general
// formatter is several times slower).
char* exportFixed6(char* p, char* end, float v) {
    const double d = v;
    // The negated comparison also sends NaN here, along with infinities and large values. What
    // passes stays below 1e18 after scaling and so fits a long long.
    if (!(std::fabs(d) < 1e12)) return std::to_chars(p, end, v, std::chars_format::fixed, 6).ptr;
    const double r = d * 1e6;
    long long n = static_cast<long long>(r);
    const double rest = r - static_cast<double>(n);  // exact below 2^52
    if (rest >= 0.5) ++n;
    else if (rest <= -0.5) --n;
    // The sign comes from the rounded integer, not from `v`: -0.0000001 rounds to n = 0 and prints
    // as 0.000000 without a minus.
    if (n < 0) {
        *p++ = '-';
        n = -n;
    }
    const uint64_t u = static_cast<uint64_t>(n);
    const uint64_t whole = u / 1000000;
    const uint32_t frac = static_cast<uint32_t>(u % 1000000);
    if (whole < 10) *p++ = static_cast<char>('0' + whole);
    else if (whole < 100) p = putPair(p, static_cast<uint32_t>(whole));
    else p = std::to_chars(p, end, whole).ptr;
    *p++ = '.';
    // The fraction goes out as three pairs, which keeps its leading zeros: 45678 gives 04, 56 and
    // 78.
    p = putPair(p, frac / 10000);
    p = putPair(p, frac / 100 % 100);
    return putPair(p, frac % 100);
}

// Formats rows of values into text lines and writes them; `exact` gives the shortest
// representation that reads back to the same float, otherwise six decimals. 0, or the errno
// of the first write that failed (nothing more is written then).
int exportFormat(std::FILE* f, bool exact, const std::vector<float>& vals, const std::vector<uint32_t>& rows,
    std::vector<char>& line)
{
    // a float takes at most 48 characters fixed (sign, 39 digits, point, 6 decimals), 15
    // shortest; one separator each
    constexpr size_t kMaxChars = 49;
    const float* v = vals.data();
    for (uint32_t n : rows) {
        // Room for the longest possible row is made up front, because the fast path of
        // exportFixed6 does not check `end`. The extra byte is for the newline, which even a row
        // of no values gets.
        line.resize(static_cast<size_t>(n) * kMaxChars + 1);
        char* const begin = line.data();
        char* const end = begin + line.size();
        char* p = begin;
        for (uint32_t i = 0; i < n; ++i) {
            if (i) *p++ = ' ';
            p = exact ? std::to_chars(p, end, v[i]).ptr : exportFixed6(p, end, v[i]);
        }
        *p++ = '\n';
        const size_t length = static_cast<size_t>(p - begin);
        // The caller sets errno to 0 first, so a nonzero value here comes from this run. EIO
        // stands in when the library gave no reason, since 0 would mean success.
        if (std::fwrite(begin, 1, length, f) != length)
            return errno != 0 ? errno : EIO;
        // The row lengths must add up to the size of `vals`; nothing but `rows` tells where a row
        // ends.
        v += n;
    }
    return 0;
}

// Writer threads format and write the blocks of every export file, each file's in the
// order they came, so that a step's caller (a push or the player) only copies values. A
// file's blocks are taken by one thread at a time; files go in parallel (writerThreads).
// The threads start with the first block and end with the library (KVLibRelease). The
// object is never destroyed: export files may complete while the process exits.
class ExportWriter {
public:
    static ExportWriter& get() {
        static ExportWriter* w = new ExportWriter;
        return *w;
    }

    // Hands a block over; waits while too much is queued (a disk far slower than capture).
    void submit(const ExportFile& e, std::vector<float>&& vals, std::vector<uint32_t>&& rows) {
        std::unique_lock<std::mutex> lk(m_);
        done_.wait(lk, [&] { return !joining_; });  // stopping threads finish before new ones start
        // True for the first block ever and for the first one after stop(), so the writer can be
        // stopped and used again.
        if (ths_.empty()) {
            stopping_ = false;
            const unsigned n = writerThreads();
            for (unsigned i = 0; i < n; ++i) ths_.emplace_back([this] { loop(); });
        }
        // Blocks being written still count in queued_. The limit is tested before the new block is
        // added, so the total may pass it by that block.
        done_.wait(lk, [&] { return queued_ < kMaxQueued; });
        queued_ += vals.size();
        // Only the address of the file is queued. Its owner must call drain() before the file goes
        // away, as ~ExportFile does.
        q_.push_back({&e, std::move(vals), std::move(rows)});
        // One thread is enough. If this file is busy, that thread sleeps again, and the notify_all
        // after the current block wakes it.
        work_.notify_one();
    }

    // Returns once every block of `e` is written.
    void drain(const ExportFile& e) {
        std::unique_lock<std::mutex> lk(m_);
        // A block being written is no longer in q_, so both places are checked. loop() moves a
        // block from one to the other under a single hold of m_, so it cannot be missed in
        // between.
        done_.wait(lk, [&] {
            return !busy_.count(&e) && std::none_of(q_.begin(), q_.end(), [&](const Job& j) { return j.owner == &e; });
        });
    }

    // Ends the thread once everything queued is written.
    void stop() {
        std::vector<std::thread> ts;
        {
            std::lock_guard<std::mutex> lk(m_);
            // A second caller returns at once and does not wait for the threads to end.
            if (joining_) return;
            stopping_ = true;
            joining_ = true;
            // The threads are taken out under the lock but joined without it, because loop() needs
            // m_ to write what is left and to finish.
            ts.swap(ths_);
        }
        work_.notify_all();
        for (std::thread& t : ts) t.join();
        std::lock_guard<std::mutex> lk(m_);
        // Lets a submit() that waited for the old threads go on and start new ones.
        joining_ = false;
        done_.notify_all();
    }

    // An emptied block to fill again, so that steady state allocates nothing.
    void recycle(std::vector<float>& vals, std::vector<uint32_t>& rows) {
        std::lock_guard<std::mutex> lk(m_);
        if (free_.empty()) return;
        // The caller's vectors should be empty: they are swapped with emptied ones that kept their
        // storage, then thrown away by pop_back. With nothing to reuse, they stay as they are.
        vals.swap(free_.back().first);
        rows.swap(free_.back().second);
        free_.pop_back();
    }

private:
    static constexpr size_t kMaxQueued = size_t(1) << 24;  // values (64 MB)
    struct Job {
        const ExportFile* owner;  // alive until drained; its file and kind never change
        std::vector<float> vals;
        std::vector<uint32_t> rows;
    };

    // One per CPU this process may run on besides the player's, up to six (more gained
    // nothing on eight CPUs); two on two CPUs, where the player leaves part of its CPU.
    static unsigned writerThreads() {
        // Counts the CPUs in this process's affinity mask, not those of the machine. One CPU gives
        // 1 thread, two give 2, four give 3, and eight give 6 because of the cap. An unknown count
        // of 0 also gives 1.
        cpu_set_t set;
        const unsigned cpus = sched_getaffinity(0, sizeof set, &set) == 0
                                  ? static_cast<unsigned>(CPU_COUNT(&set))
                                  : std::thread::hardware_concurrency();
        return cpus < 2 ? 1u : std::min(6u, std::max(2u, cpus - 1));
    }

    // The first queued block whose file no other thread is writing.
    std::deque<Job>::iterator nextJob() {
        // Scanning from the front keeps each file's order: the first block found for a file that
        // is not busy is its oldest. Call with m_ held. The end iterator means that the queue is
        // empty or that every queued file is busy.
        for (auto it = q_.begin(); it != q_.end(); ++it)
            if (!busy_.count(it->owner)) return it;
        return q_.end();
    }

    void loop() {
        // Marks this as a library thread, on which Deliverer::run runs a batch inline instead of
        // handing it over.
        tl_libThread = true;
        std::vector<char> line;
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            std::deque<Job>::iterator it;
            // The predicate also sets `it`, which stays valid because the lock is held from there
            // to the erase. While stopping, a thread still waits if the remaining blocks belong to
            // busy files.
            work_.wait(lk, [&] { return (it = nextJob()) != q_.end() || (stopping_ && q_.empty()); });
            if (it == q_.end()) return;
            Job j = std::move(*it);
            q_.erase(it);
            // Done under the same lock as the erase, so drain() never finds the file idle between
            // the two.
            busy_.insert(j.owner);
            lk.unlock();
            // After a failed write the file is cut short: the rest is dropped.
            if (j.owner->error.load() == 0) {
                errno = 0;
                // Calculation files get the shortest exact form, BVH files six decimals.
                if (const int err = exportFormat(j.owner->f, j.owner->calc, j.vals, j.rows, line))
                    j.owner->error.store(err);
            }
            // Taken before clear(), which would leave nothing to subtract from queued_.
            const size_t n = j.vals.size();
            j.vals.clear();
            j.rows.clear();
            lk.lock();
            // From here on the owner must not be touched: once the lock is free, drain() may
            // return and the file may be destroyed.
            busy_.erase(j.owner);
            queued_ -= n;
            // Keeps at most 64 emptied blocks for recycle(); the storage of others is freed with
            // `j`.
            if (free_.size() < 64) free_.emplace_back(std::move(j.vals), std::move(j.rows));
            // done_ has two kinds of waiters here, drain() for this file and submit() for room in
            // the queue, so all are woken.
            done_.notify_all();
            work_.notify_all();  // the file's next block may wait for this one
        }
    }

    std::mutex m_;
    std::condition_variable work_, done_;
    std::deque<Job> q_;
    std::set<const ExportFile*> busy_;  // files a thread is writing now
    std::vector<std::pair<std::vector<float>, std::vector<uint32_t>>> free_;
    size_t queued_ = 0;
    // stopping_ tells the threads to end once the queue is empty, and stays set until submit()
    // starts new ones. joining_ is set only while stop() waits for them.
    bool stopping_ = false, joining_ = false;
    std::vector<std::thread> ths_;
};

// A block is handed over once it holds at least this many values, and rows are never split. With
// rows of 1000 values that happens after 66 rows, at 66000 values.
constexpr size_t kBlockValues = size_t(1) << 16;

// The faults of the export files stopped last, by path (their own lock: files complete
// with and without the state lock held).
class ExportFaults
{
public:
    static ExportFaults& get()
    {
        static ExportFaults* f = new ExportFaults;
        return *f;
    }
    void put(const std::string& path, int error, int64_t frames)
    {
        KVExportFault fault{};
        fault.failed = 1;
        fault.error = error;
        // Counts the frames passed to exportWrite, not those that reached the disk.
        fault.frames = frames;
        std::snprintf(fault.reason, sizeof fault.reason, "%s", std::strerror(error));
        std::lock_guard<std::mutex> lk(m_);
        // Removing the old entry first keeps one fault per path and makes this one the newest.
        // Beyond kKept entries the oldest is forgotten.
        drop(path);
        if (faults_.size() >= kKept)
            faults_.pop_front();
        faults_.emplace_back(path, fault);
    }
    // A new file of that path has no fault yet.
    void clear(const std::string& path)
    {
        std::lock_guard<std::mutex> lk(m_);
        drop(path);
    }
    bool find(const std::string& path, KVExportFault* out)
    {
        std::lock_guard<std::mutex> lk(m_);
        for (const auto& f : faults_)
            if (f.first == path) {
                // The fault is copied under the lock, so the caller's copy outlives a later put()
                // or clear(). A null `out` just asks whether there is one.
                if (out)
                    *out = f.second;
                return true;
            }
        return false;
    }

private:
    static constexpr size_t kKept = 256;
    // Call with m_ held. It must not lock by itself, as std::mutex is not recursive.
    void drop(const std::string& path)
    {
        faults_.erase(std::remove_if(faults_.begin(), faults_.end(), [&](const auto& f) { return f.first == path; }),
            faults_.end());
    }
    std::mutex m_;
    std::deque<std::pair<std::string, KVExportFault>> faults_;
};

// Creates a new file exclusively under the temporary folder.
std::FILE* exportCreate(Lib& L, const char* kind, int avatar, const char* suffix, std::string& path) {
    const std::string dir = playerTempFolder(L);
    if (dir.empty()) return nullptr;
    const std::time_t t = static_cast<std::time_t>(wallClockMicros() / 1000000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
    // The counter tells apart files of the same avatar and kind made within one second. O_EXCL
    // makes the test and the creation one step, so an existing file is never overwritten. Only
    // EEXIST leads to the next number; other errors would come back for each of them.
    for (int n = 0; n < 1000; ++n) {
        const std::string p = dir + "/" + kind + "_" + std::to_string(avatar) + "_" + stamp + "_" +
                              std::to_string(n) + suffix;
        // Mode as a plain fopen gives it: the file becomes the user's export.
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* f = ::fdopen(fd, "wb");
        if (!f) {
            ::close(fd);
            ::unlink(p.c_str());
            return nullptr;
        }
        // `path` is set only on success.
        path = p;
        return f;
    }
    return nullptr;
}

// Starts an export of avatar `index` (state lock held); "" when no file can be made.
std::string exportStart(Lib& L, int index, bool calc) {
    Avatar* a = L.at(index);
    if (!a) {
        setLastError("bad avatar index " + std::to_string(index));
        return "";
    }
    std::shared_ptr<ExportFile>& slot = calc ? a->exportCalc : a->exportBvh;
    // Starting an export that already runs returns its path and leaves the file alone.
    if (slot) return slot->path;
    if (L.consumeFailure(KV_TEST_FAIL_EXPORT_PATH)) {
        setLastError("cannot create the export file");
        return "";
    }
    auto e = std::make_shared<ExportFile>();
    e->calc = calc;
    // The file keeps its own copy of the format, so its rows match its header even if the
    // library's format changes during the export.
    e->fmt = L.fmt;
    e->f = exportCreate(L, calc ? "calc" : "bvh", index, calc ? ".calc" : ".bvh", e->path);
    if (!e->f) {
        setLastError("cannot create the export file");
        return "";
    }
    // The buffer has to be set before the first output to the stream.
    std::setvbuf(e->f, nullptr, _IOFBF, 1 << 16);
    const int hz = a->hz > 0 ? a->hz : 120;
    const int ratio = e->fmt.ratio > 0 ? e->fmt.ratio : 1;
    char frameTime[64];
    // The time between exported frames: a ratio of 2 at 120 Hz gives 2 / 120, written as
    // 0.01666667.
    std::snprintf(frameTime, sizeof frameTime, "%.8f", static_cast<double>(ratio) / hz);
    std::string head;
    if (!calc) {
        head = hierarchyText(*a, e->fmt);
        if (!head.empty() && head.back() != '\n') head += '\n';
        head += "MOTION\nFrames: ";
    } else {
        char types[96];
        std::snprintf(types, sizeof types, "Types: quaternion %d acceleration %d gyro %d\n", e->fmt.quatType,
                      e->fmt.accType, e->fmt.gyroType);
        // Works on a copy of the name. A line break in it would split the header line and shift
        // the ones below.
        std::string name = a->name;
        for (char& c : name)
            if (c == '\n' || c == '\r') c = ' ';
        head = "CALCULATION 1\nAvatar: " + name + "\nJoints: 59\nValues: 946\n" + types + "Frames: ";
    }
    errno = 0;
    bool written = std::fputs(head.c_str(), e->f) >= 0;
    // Remembers the offset right behind "Frames: ", where ~ExportFile later writes the real count
    // over the 0 printed next.
    e->framesAt = written ? std::ftell(e->f) : -1;
    written =
        written && e->framesAt >= 0 && std::fprintf(e->f, "%-*d\nFrame Time: %s\n", kFrameCountWidth, 0, frameTime) > 0;
    if (!written || std::ferror(e->f)) {
        const int err = errno != 0 ? errno : EIO;
        const std::string p = e->path;
        std::fclose(e->f);
        // With `f` null the destructor does nothing. Otherwise it would use the closed stream
        // again and record a fault for a file that is being removed.
        e->f = nullptr;
        e.reset();
        ::unlink(p.c_str());
        setLastError("cannot write the export file " + p + ": " + std::strerror(err));
        return "";
    }
    ExportFaults::get().clear(e->path);
    // The avatar gets the export only after the stream has accepted the whole header, so no frame
    // can come before it.
    slot = e;
    return e->path;
}

// Takes an export out of the avatar (state lock held); it completes when released.
std::shared_ptr<ExportFile> exportTake(Lib& L, int index, bool calc) {
    Avatar* a = L.at(index);
    if (!a) return nullptr;
    std::shared_ptr<ExportFile> e;
    (calc ? a->exportCalc : a->exportBvh).swap(e);
    return e;
}

// Maps the five contact numbers the API accepts to the columns 0 to 4 of the per-frame arrays
// `own`, `edits` and `applied`. Any other number gives -1.
int contactGroup(int contact) {
    switch (contact) {
    case 0: return 0;
    case 3: return 1;
    case 6: return 2;
    case 10: return 3;
    case 14: return 4;
    default: return -1;
    }
}

// The open recording and the avatar's cursor for a contact call (state lock held).
Player* contactPlayer(Lib& L, int avatar, int contact, int& group) {
    // `group` is set even when the call fails. A non-null result means that the avatar index is in
    // range and the group is 0 to 4, so callers index without checking again.
    Player* P = L.player.get();
    group = contactGroup(contact);
    if (!P || !P->precalculated) {
        setLastError("no recording is open");
        return nullptr;
    }
    if (avatar < 0 || avatar >= static_cast<int>(P->cursors.size())) {
        setLastError("bad avatar index " + std::to_string(avatar));
        return nullptr;
    }
    if (group < 0) {
        setLastError("bad contact " + std::to_string(contact));
        return nullptr;
    }
    return P;
}

// Sets the edits of frames first..last (clamped) to `value`.
void contactEdit(int avatar, int first, int last, int contact, int8_t value) {
    playerEnsurePrecalc();
    Lib& L = lib();
    CountedLock lk(L.m);
    int g;
    Player* P = contactPlayer(L, avatar, contact, g);
    if (!P) return;
    const int64_t frames = P->cursors[avatar].frames;
    // With 100 frames, -5..500 becomes 0..99. A range wholly outside the recording, or with first
    // above last, changes nothing and sets no error.
    const int64_t a = std::max<int64_t>(0, first), b = std::min<int64_t>(frames - 1, last);
    std::vector<int8_t>& e = P->edits[avatar];
    for (int64_t f = a; f <= b; ++f) {
        // Each frame has five cells in a row, so frame 3, group 2 is cell 17. A cell holds 1 for
        // contact, 0 for no contact and -1 for no edit.
        int8_t& cell = e[static_cast<size_t>(f) * 5 + g];
        // Writing the value a cell already has does not count as a change, so it causes no save.
        if (cell != value) P->editsChanged = true;
        cell = value;
    }
}

// Solves the avatar's frames again from the checkpoint at or before `first` to the end,
// with the applied edits; rebuilds the later checkpoints and the contact decisions.
void recalculate(Lib& L, Player& P, int index, int64_t first) {
    Cursor& c = P.cursors[index];
    // Finds the last checkpoint not after `first`; the list must not be empty and is in frame
    // order. With checkpoints at 0, 120 and 240 and first = 200, the one at 120 is used and the
    // one at 240 is dropped.
    size_t keep = 0;
    for (size_t i = 0; i < c.cps.size(); ++i)
        if (c.cps[i].frame <= first) keep = i;
    c.cps.resize(keep + 1);
    playerRestore(c, c.cps.back());
    int64_t produced = c.cps.back().frame;
    // Cuts the decisions back to the frames before the checkpoint, since the solver appends to
    // this vector from there on.
    c.own.resize(static_cast<size_t>(produced) * 5);
    StreamPos pos = c.pos;
    StreamItem it;
    Batch scratch;
    while (rawNext(*P.file, pos, it)) {
        if (it.avatar != index) continue;
        // Events are applied again in stream order, because the frames behind them depend on the
        // avatar state they leave.
        if (it.event) {
            applyEvent(*c.av, it.type, it.p, it.n);
            continue;
        }
        // Set only around this push, so the avatar does not keep a pointer into the cursor.
        c.av->contactsOut = &c.own;
        processPushFor(L, index, *c.av, it.p, it.n, scratch);
        c.av->contactsOut = nullptr;
        // What the push collected is dropped without being run: a recalculation calls no callbacks
        // from this batch.
        scratch.clear();
        produced = static_cast<int64_t>(c.own.size() / 5);
        // Adds a checkpoint once P.hz frames have passed since the last one, about one per second
        // of recording. `pos` is already behind the current item, so a restore goes on with the
        // next one.
        if (produced - c.cps.back().frame >= P.hz) c.cps.push_back({produced, pos, playerSave(*c.av)});
    }
    // Keeps exactly five cells per frame of the recording, which readers of `own` index without a
    // check. Missing ones become 0.
    c.own.resize(static_cast<size_t>(c.frames) * 5, 0);
    // The cursor ends at its first checkpoint, not where it stood before the call.
    playerRestore(c, c.cps.front());
}

void sidePut32(std::vector<uint8_t>& b, uint32_t v) {
    // Lowest byte first, whatever the byte order of the machine: 0x01020304 is stored as 04 03 02
    // 01. sideGet32 reads it back the same way.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t sideGet32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Completes the file when the last reference goes: queues the rows left over, waits for the
// writers, puts the frame count into the header and closes. It can block on the disk, so the stop
// functions release their reference outside the state lock.
ExportFile::~ExportFile() {
    if (!f) return;
    if (!rows.empty()) ExportWriter::get().submit(*this, std::move(block), std::move(rows));
    // Must come before any use of `f` below, as a writer thread may still be using the stream and
    // this object.
    ExportWriter::get().drain(*this);
    // Every step is checked: a file the disk cut short is told as such, never as whole.
    const auto failed = [this](int err) {
        // The first error is kept, because later ones are often just its consequences.
        if (error.load() == 0)
            error.store(err != 0 ? err : EIO);
    };
    errno = 0;
    if (error.load() == 0 && std::fflush(f) != 0)
        failed(errno);
    // Skipped after a failed write, so such a file keeps the 0 from its header. The padded number
    // must come out exactly ten characters long; a longer one would run into the text behind it
    // and counts as a failure.
    if (error.load() == 0 && framesAt >= 0) {
        errno = 0;
        if (std::fseek(f, framesAt, SEEK_SET) != 0 ||
            std::fprintf(f, "%-*lld", kFrameCountWidth, static_cast<long long>(frames)) != kFrameCountWidth ||
            std::fflush(f) != 0)
            failed(errno);
    }
    errno = 0;
    // Closed even after an error, to release the stream. Closing can itself report a late write
    // error.
    if (std::fclose(f) != 0)
        failed(errno);
    f = nullptr;
    if (const int err = error.load())
        ExportFaults::get().put(path, err, frames);
}

void exportWrite(ExportFile& e, const Avatar& a, const StepOut& s, const std::vector<float>* bvh,
                 const Format* fmt) {
    // One buffer per thread, so its storage is reused from step to step.
    static thread_local std::vector<float> vals;
    const std::vector<float>* out = &vals;
    // A BVH file takes the caller's finished row when displacement and order match its own format,
    // and otherwise computes one. Calculation rows are always computed here.
    if (e.calc) calcValues(a, s, e.fmt, vals);
    else if (bvh && fmt && fmt->displacement == e.fmt.displacement && fmt->order == e.fmt.order) out = bvh;
    else bvhValues(a, s, e.fmt, false, vals);
    // No capacity means a new file or a block just handed over, so an emptied block is fetched
    // instead of growing a new one.
    if (e.block.capacity() == 0) ExportWriter::get().recycle(e.block, e.rows);
    e.block.insert(e.block.end(), out->begin(), out->end());
    e.rows.push_back(static_cast<uint32_t>(out->size()));
    if (e.block.size() >= kBlockValues) {
        ExportWriter::get().submit(e, std::move(e.block), std::move(e.rows));
        // Brings the moved-from vectors into a known empty state before they are filled again.
        e.block.clear();
        e.rows.clear();
    }
    ++e.frames;
}

void exportWriterStop() { ExportWriter::get().stop(); }

std::string contactSidePath(const std::string& recording) {
    std::string base = recording;
    const size_t slash = base.rfind('/');
    // A dot counts only behind the last slash: "a.b/rec" becomes "a.b/rec.fcd", while "a/rec.raw"
    // becomes "a/rec.fcd".
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    return base + ".fcd";
}

bool readContactEdits(const uint8_t* p, size_t n, size_t avatars, std::vector<std::vector<int8_t>>& out) {
    out.assign(avatars, {});
    // The smallest file has 12 bytes of header (magic, version, two zero bytes, avatar count) and
    // 4 of checksum. This also keeps the subtractions below from wrapping. On failure `out` may be
    // partly filled, so the caller has to discard it.
    if (n < 16 || std::memcmp(p, kSideMagic, 4) != 0) return false;
    if ((p[4] | p[5] << 8) != kSideMajor) return false;
    if (rawCrc32(p, n - 4) != sideGet32(p + n - 4)) return false;
    const uint32_t count = sideGet32(p + 8);
    size_t at = 12;
    const size_t end = n - 4;
    if (count > KV_MAX_AVATARS) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (end - at < 4) return false;
        const uint32_t runs = sideGet32(p + at);
        at += 4;
        // Dividing the bytes left by the 10 bytes of a run avoids an overflowing product and
        // proves that every run read below lies in the data.
        if (runs > kSideMaxRuns || runs > (end - at) / 10) return false;
        for (uint32_t r = 0; r < runs; ++r, at += 10) {
            const uint32_t first = sideGet32(p + at), len = sideGet32(p + at + 4);
            const uint8_t group = p[at + 8], value = p[at + 9];
            // Written as a subtraction so that first + len cannot wrap; `first` is checked before
            // it.
            if (group > 4 || value > 1 || first >= kSideMaxFrame || len > kSideMaxFrame - first) return false;
            // Runs of avatars the recording does not have are still checked, but not stored.
            if (i >= avatars || len == 0) continue;
            std::vector<int8_t>& e = out[i];
            const size_t need = (static_cast<size_t>(first) + len) * 5;
            // Grows only to the last edited frame, with -1 for cells without an edit. A run of
            // first = 10 and len = 5 needs 75 cells and fills frames 10 to 14.
            if (e.size() < need) e.resize(need, -1);
            for (uint32_t f = first; f < first + len; ++f) e[static_cast<size_t>(f) * 5 + group] = int8_t(value);
        }
    }
    // Bytes left between the last run and the checksum make the file invalid.
    return at == end;
}

void loadContactEdits(Player& P) {
    const std::string side = contactSidePath(P.path);
    std::FILE* f = std::fopen(side.c_str(), "rb");
    // Having no side file is normal: there are no edits to load, and no error is set.
    if (!f) return;
    std::vector<uint8_t> bytes;
    uint8_t buf[1 << 14];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (size_t(64) << 20))
        bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
    if (!readContactEdits(bytes.data(), bytes.size(), P.cursors.size(), P.edits)) {
        // Throws away what was read before the fault was found. The flag makes saveContactEdits
        // move the old file aside before it writes a new one.
        P.edits.assign(P.cursors.size(), {});
        P.sideFileDamaged = true;
        setLastError("contact edits not readable: " + side);
    }
}

void saveContactEdits(Player& P) {
    if (!P.editsChanged) return;
    std::vector<uint8_t> b(kSideMagic, kSideMagic + 4);
    b.push_back(kSideMajor & 0xFF);
    b.push_back(kSideMajor >> 8);
    b.push_back(0);
    b.push_back(0);
    sidePut32(b, static_cast<uint32_t>(P.edits.size()));
    for (const std::vector<int8_t>& e : P.edits) {
        // Collected separately, because the number of runs is stored ahead of them and is known
        // only at the end.
        std::vector<uint8_t> runs;
        uint32_t count = 0;
        for (int g = 0; g < 5; ++g) {
            const size_t frames = e.size() / 5;
            // Joins equal neighbours of one group into runs and leaves out stretches without
            // edits. Cells -1, 1, 1, 1, 0 give two runs: frame 1, length 3, value 1, and frame 4,
            // length 1, value 0.
            for (size_t f = 0; f < frames;) {
                const int8_t v = e[f * 5 + g];
                size_t k = f + 1;
                while (k < frames && e[k * 5 + g] == v) ++k;
                if (v >= 0) {
                    sidePut32(runs, static_cast<uint32_t>(f));
                    sidePut32(runs, static_cast<uint32_t>(k - f));
                    runs.push_back(static_cast<uint8_t>(g));
                    runs.push_back(static_cast<uint8_t>(v));
                    ++count;
                }
                f = k;
            }
        }
        sidePut32(b, count);
        b.insert(b.end(), runs.begin(), runs.end());
    }
    // The checksum is computed before its own four bytes are appended, so it covers everything
    // ahead of them, as readContactEdits expects.
    sidePut32(b, rawCrc32(b.data(), b.size()));
    const std::string side = contactSidePath(P.path);
    if (P.sideFileDamaged) std::rename(side.c_str(), (side + ".bak").c_str());  // keep what we could not read
    // The new content goes to a temporary file, is synced and only then renamed over the old one,
    // so a failure midway leaves the previous side file in place.
    const std::string tmp = side + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        setLastError("cannot write " + side);
        return;
    }
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size() && std::fflush(f) == 0 &&
                    ::fsync(::fileno(f)) == 0;
    // fclose comes first in the condition so that the stream is closed even when a write failed.
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), side.c_str()) != 0) {
        std::remove(tmp.c_str());
        setLastError("cannot write " + side);
        return;
    }
    // Reached only on success; after a failure the flag stays set and the next save tries again.
    P.editsChanged = false;
}

bool contactRecord(const Player& P, int i, int k, KVContactRecord& rec) {
    if (i < 0 || i >= static_cast<int>(P.cursors.size()) || k < 0 || k >= P.cursors[i].frames) return false;
    const size_t at = static_cast<size_t>(k) * 5;
    const std::vector<uint8_t>& own = P.cursors[i].own;
    const std::vector<int8_t>& e = P.edits[i];
    // Either array may be shorter than the recording; such a frame gives no record instead of a
    // read past the end.
    if (own.size() < at + 5 || e.size() < at + 5) return false;
    rec.frame = k;
    for (int g = 0; g < 5; ++g) {
        // An edit of 1 gives value 1, set 1, notCleared 1; an edit of 0 gives 0, 0, 0. Without an
        // edit the value is the solver's own, with set 0 and notCleared 1.
        const int8_t edit = e[at + g];
        rec.groups[g].value = edit >= 0 ? edit : own[at + g];
        rec.groups[g].set = edit == 1 ? 1 : 0;
        rec.groups[g].notCleared = edit == 0 ? 0 : 1;
    }
    return true;
}

}  // namespace kvlib

using namespace kvlib;

extern "C" {

const char* KVExportBvhData(int avatar) {
    traceCall("KVExportBvhData", avatar);
    // The returned pointer is valid until the same thread calls this function again. The text is
    // empty when no export could be started.
    static thread_local std::string result;
    Lib& L = lib();
    CountedLock lk(L.m);
    result = exportStart(L, avatar, false);
    return result.c_str();
}

const char* KVExportCalculationData(int avatar) {
    traceCall("KVExportCalculationData", avatar);
    static thread_local std::string result;
    Lib& L = lib();
    CountedLock lk(L.m);
    result = exportStart(L, avatar, true);
    return result.c_str();
}

void KVStopExportBvhData(int avatar) {
    traceCall("KVStopExportBvhData", avatar);
    Lib& L = lib();
    // Declared outside the locked block, so the last reference is not dropped while the lock is
    // held.
    std::shared_ptr<ExportFile> e;
    {
        CountedLock lk(L.m);
        e = exportTake(L, avatar, false);
    }
    e.reset();  // completes the file outside the lock
}

void KVStopExportCalculationData(int avatar) {
    traceCall("KVStopExportCalculationData", avatar);
    Lib& L = lib();
    std::shared_ptr<ExportFile> e;
    {
        CountedLock lk(L.m);
        e = exportTake(L, avatar, true);
    }
    e.reset();
}

int KVGetExportFault(const char* path, KVExportFault* out)
{
    // Cleared first, so a caller that ignores the result still reads failed = 0. A fault is
    // recorded when the file completes, so it can be found only after the export was stopped.
    if (out)
        *out = KVExportFault{};
    return path && ExportFaults::get().find(path, out) ? 1 : 0;
}

int KVGetContactStatus(int avatar, int frame, int contact, int* status) {
    Lib& L = lib();
    // If the recording is not yet precalculated, the first round leaves the lock, has that done
    // and looks again. The second round then normally answers.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            CountedLock lk(L.m);
            if (L.player && L.player->precalculated) {
                int g;
                Player* P = contactPlayer(L, avatar, contact, g);
                if (!P || frame < 0 || frame >= P->cursors[avatar].frames) {
                    if (P) setLastError("bad frame " + std::to_string(frame));
                    break;
                }
                const size_t at = static_cast<size_t>(frame) * 5 + g;
                const int8_t e = P->edits[avatar][at];
                // An edit wins over the solver's decision at once, even before KVCalculateFrames
                // has applied it.
                if (status) *status = e >= 0 ? e : P->cursors[avatar].own[at];
                return 1;
            }
            if (!L.player) {
                setLastError("no recording is open");
                break;
            }
        }
        playerEnsurePrecalc();
    }
    if (status) *status = 0;
    return 0;
}

void KVEditContact(int avatar, int frame, int contact, int inContact) {
    traceCall("KVEditContact", avatar, frame, contact, inContact);
    // Any nonzero input becomes 1, because -1 in a cell means that there is no edit.
    contactEdit(avatar, frame, frame, contact, inContact ? 1 : 0);
}

void KVBatchEditContact(int avatar, int first, int last, int contact, int inContact) {
    traceCall("KVBatchEditContact", avatar, first, last, contact, inContact);
    contactEdit(avatar, first, last, contact, inContact ? 1 : 0);
}

void KVResetContactEditStatus(int avatar, int frame, int contact) {
    traceCall("KVResetContactEditStatus", avatar, frame, contact);
    // Removes the edit, so the status shows the solver's own decision again.
    contactEdit(avatar, frame, frame, contact, -1);
}

void KVBatchResetContactEditStatus(int avatar, int first, int last, int contact) {
    traceCall("KVBatchResetContactEditStatus", avatar, first, last, contact);
    contactEdit(avatar, first, last, contact, -1);
}

int KVTestReadContactEdits(const void* data, int length, int avatars) {
    if (!data || length < 0 || avatars < 0 || avatars > KV_MAX_AVATARS) return -1;
    std::vector<std::vector<int8_t>> edits;
    if (!readContactEdits(static_cast<const uint8_t*>(data), static_cast<size_t>(length),
                          static_cast<size_t>(avatars), edits))
        return -1;
    // Counts the edited cells, not the runs: a cell covered by two runs counts once. Data that
    // cannot be read gives -1, which differs from 0 for valid data without edits.
    int n = 0;
    for (const auto& e : edits)
        for (int8_t v : e) n += v >= 0;
    return n;
}

void KVCalculateFrames(int avatar, int first, int last) {
    traceCall("KVCalculateFrames", avatar, first, last);
    playerEnsurePrecalc();
    Lib& L = lib();
    CountedLock lk(L.m);
    Player* P = L.player.get();
    if (!P || avatar < 0 || avatar >= static_cast<int>(P->cursors.size())) {
        setLastError("bad avatar index " + std::to_string(avatar));
        return;
    }
    const int64_t frames = P->cursors[avatar].frames;
    const int64_t a = std::max<int64_t>(0, first), b = std::min<int64_t>(frames - 1, last);
    if (a > b) return;
    const std::vector<int8_t>& e = P->edits[avatar];
    std::vector<int8_t>& applied = P->applied[avatar];
    // Only edits inside the range take effect; others stay pending in `edits`. For frames 2 to 3
    // these are cells 10 to 19. Cells of -1 are copied too, which takes back an edit applied
    // earlier.
    for (size_t i = static_cast<size_t>(a) * 5; i < static_cast<size_t>(b + 1) * 5; ++i) applied[i] = e[i];
    // Solves on to the end of the recording, not just to `last`, since later frames build on the
    // state the changed ones leave.
    recalculate(L, *P, avatar, a);
}

}  // extern "C"
