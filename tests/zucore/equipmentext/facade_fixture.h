#pragma once
// Devices over the simulated hub in virtual time, each behind its facade, with the solver
// and actor services started once per test program.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "external/kvlib/include/kvlib_test.h"
#include "tests/support/devices/devicekit.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/comm/requireresult.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentext_p.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/outputpipe.h"

namespace facadetest {

using namespace zucore::solver;
using devicekit::FakeLinkEquipment;

// The Kova map's ids of a 17-sensor full body (joints 0-15 and 18).
inline const char* kovaBody() { return "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129"; }

// The facade's user-interface observer: type, id and code of every result.
struct UiLog : zucore::EquipmentExt::IDelegate {
    struct Seen {
        int type, id, code;
    };
    std::vector<Seen> seen;
    int onResult(zucore::comm::RequireResult* r, zucore::EquipmentExt*) override {
        seen.push_back({r->Type(), r->RequireCode, r->ResultCode});
        return 0;
    }
    bool waitFor(int id, int timeoutMs = 60000) {
        return devicekit::processUntil([&] { return count(id) > 0; }, timeoutMs);
    }
    std::string dump() const {
        std::string out;
        for (const auto& s : seen)
            out += "(" + std::to_string(s.type) + "," + std::to_string(s.id) + "," + std::to_string(s.code) + ")";
        return out;
    }
    size_t count(int id) const {
        size_t n = 0;
        for (const auto& s : seen) n += s.id == id;
        return n;
    }
};

// The device initialised behind its facade, with `ui` as the facade's observer when given.
inline bool attach(FakeLinkEquipment& d, zucore::EquipmentExt& ext, UiLog* ui = nullptr) {
    if (!d.initialize() || !ext.init(&d)) return false;
    if (ui) ext.setDelegate(ui);
    return true;
}

// BVH frames of the live output pipe: value count and avatar index of each.
struct BvhSink {
    OutputPipe::Handle handle = nullptr;
    std::mutex m;
    std::vector<std::pair<int, int>> frames;  // (value count, avatar)
    BvhSink() {
        OutputPipe& pipe = OutputPipe::instance();
        handle = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        pipe.setBvhCallback(handle, [this](const _tagBVH_PIPE_DATA_FRAME* f, int) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(f);
            int32_t count = 0, avatar = 0;
            std::memcpy(&count, p + 6, 4);
            std::memcpy(&avatar, p + 18, 4);
            std::lock_guard<std::mutex> lk(m);
            frames.emplace_back(count, avatar);
        });
        pipe.setSubscriberEnabled(handle, true);
    }
    ~BvhSink() { OutputPipe::instance().destroySubscriber(handle); }
    size_t count(int avatar) {
        std::lock_guard<std::mutex> lk(m);
        size_t n = 0;
        for (const auto& f : frames) n += f.second == avatar;
        return n;
    }
    std::vector<std::pair<int, int>> all() {
        std::lock_guard<std::mutex> lk(m);
        return frames;
    }
};

class FacadeTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        devicekit::app();
        static QTemporaryDir data;
        solvertest::SolverServices::startUp(data.path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
    }

protected:
    // The names a hub's actors had are remembered for the session, by the hub's identity,
    // which every simulated hub here shares.
    void SetUp() override { zucore::internal::facade_detail::forgetActorNames(); }
    void TearDown() override {
        ActorsManager& list = ActorsManager::instance();
        while (list.actorCount() > 0) list.removeActor(list.actorAt(list.actorCount() - 1), false);
        KVTestEnableTrace(0);
    }
};

inline KVTestCounters counters() {
    KVTestCounters c;
    KVTestGetCounters(&c);
    return c;
}

}  // namespace facadetest
