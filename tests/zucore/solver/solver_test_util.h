/*
 * Supplies what the solver tests need around the library: a Qt event loop, readable call logs and
 * hand-built input. A test calls ensureApp() first, then lets work finish with pumpUntil(), which
 * keeps running queued events on the calling thread. Calls into the library are checked through
 * takeTrace() and countOf(), calls out to the renderer through RenderDouble, whose log is guarded
 * by a mutex. makeFrame() builds frame bytes by offset alone, so an error in the product's reader
 * cannot hide in the test data.
 */
#pragma once
// Test-side helpers of the solver layer tests: a Qt application for the GUI thread, the
// library's call trace, a recording render provider, frame builders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "external/kvlib/include/kvlib_test.h"
#include "zucore/solver/renderprovider.h"

namespace solvertest {

inline QCoreApplication* ensureApp() {
    if (QCoreApplication* app = QCoreApplication::instance()) return app;
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static.
    // The application itself is not deleted and stays until the process ends.
    static int argc = 1;
    static char name[] = "solver_test";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
}

// Processes GUI events until `done` or the timeout (generous: sanitizers, loaded machine).
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    // The steady clock is not moved by changes to the system time. The condition is tested before
    // the clock, so one that already holds returns true without processing an event.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() returns at once when the queue is empty. The short sleep keeps the loop
        // from spinning and lets other threads work.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline std::vector<std::string> takeTrace() {
    std::vector<std::string> out;
    std::istringstream in(KVTestTakeTrace());
    std::string l;
    while (std::getline(in, l))
        if (!l.empty()) out.push_back(l);
    return out;
}

// Counts entries equal to the whole string; a line that only contains it does not count.
inline size_t countOf(const std::vector<std::string>& v, const std::string& s) {
    size_t n = 0;
    for (const auto& x : v) n += x == s;
    return n;
}

// 64-byte header of either layout, written independently of the product's reader.
inline std::vector<uint8_t> makeFrame(uint32_t version, uint32_t count, bool disp, bool ref, int avatar,
                                      const std::string& name, size_t values) {
    // Zero-filled, so header bytes that are not written stay 0. The name is cut to end at byte 62
    // in both layouts (14 + 49 and 22 + 41 are both 63), which leaves byte 63 as its terminator.
    std::vector<uint8_t> f(64 + 4 * values, 0);
    // Fields sit at offsets such as 2, 6 and 10, which are not aligned for 32 bits, hence the copy
    // instead of a cast.
    auto put32 = [&](size_t off, uint32_t v) { std::memcpy(f.data() + off, &v, 4); };
    put32(2, version);
    // This version packs a 16-bit count and one-byte flags, so its name starts at 14. Any other
    // version gets 32-bit fields and a name at 22.
    if (version == 0x01010000u) {
        const uint16_t c = static_cast<uint16_t>(count);
        std::memcpy(f.data() + 6, &c, 2);
        f[8] = disp;
        f[9] = ref;
        put32(10, static_cast<uint32_t>(avatar));
        std::memcpy(f.data() + 14, name.data(), std::min<size_t>(name.size(), 49));
    } else {
        put32(6, count);
        put32(10, disp);
        put32(14, ref);
        put32(18, static_cast<uint32_t>(avatar));
        std::memcpy(f.data() + 22, name.data(), std::min<size_t>(name.size(), 41));
    }
    // Halves are exact in a float, so tests may compare for equality: value 7 is 3.5 and starts at
    // byte 92. The number of values is independent of the header's count.
    for (size_t i = 0; i < values; ++i) {
        const float v = static_cast<float>(i) * 0.5f;
        std::memcpy(f.data() + 64 + 4 * i, &v, 4);
    }
    return f;
}

// Render provider double: records every call with its thread.
class RenderDouble : public zucore::solver::AbstractRenderProviderEx {
public:
    // An avatar of -1 marks calls that concern no single avatar. The thread is filled in by add().
    struct Call {
        std::string op;
        int avatar = -1;
        int count = 0;
        std::string text;
        std::thread::id thread;
    };
    void RequireActorsCount(int count) override { add({"RequireActorsCount", -1, count, {}, {}}); }
    bool BuildBvhHierarchy(const char* text, int avatar) override {
        add({"BuildBvhHierarchy", avatar, 0, text ? text : "", {}});
        return buildResult;
    }
    void StickContact(const BVH_STICKCONTACT*, unsigned count, int avatar) override {
        add({"StickContact", avatar, static_cast<int>(count), {}, {}});
    }
    void FlushFrame(const BVH_FRAME* frame, int avatar) override {
        // A null frame is logged as -1, which keeps it apart from a frame with a count of 0.
        add({"FlushFrame", avatar, frame ? static_cast<int>(frame->count) : -1, {}, {}});
    }
    void PutGravity(const float*, int avatar) override { add({"PutGravity", avatar, 0, {}, {}}); }
    void LightenJoint(const int*, unsigned count, int avatar) override {
        add({"LightenJoint", avatar, static_cast<int>(count), {}, {}});
    }
    void EnableRenderAndDataBufferFlush() override { add({"Enable", -1, 0, {}, {}}); }
    void DisableRenderAndDataBufferFlush() override { add({"Disable", -1, 0, {}, {}}); }

    // Returns a copy made under the lock, so a test can walk it while other threads go on logging.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lk(m);
        return log;
    }
    // Must not take the lock itself: calls() takes it, and std::mutex cannot be locked twice by
    // one thread.
    std::vector<Call> callsOf(const std::string& op) {
        std::vector<Call> out;
        for (const Call& c : calls())
            if (c.op == op) out.push_back(c);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lk(m);
        log.clear();
    }
    // The answer of BuildBvhHierarchy(). It is a plain bool outside the lock, so set it before
    // other threads call in.
    bool buildResult = true;

private:
    void add(Call c) {
        // Read here because add() runs on the caller's thread; that is the thread a test wants to
        // know.
        c.thread = std::this_thread::get_id();
        std::lock_guard<std::mutex> lk(m);
        log.push_back(std::move(c));
    }
    std::mutex m;
    std::vector<Call> log;
};

// An actor as the render road sees it: something with a current avatar index.
struct FakeActor {
    int index = -1;
    int avatarIndex() const { return index; }
};

}  // namespace solvertest
