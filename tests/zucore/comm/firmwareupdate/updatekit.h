/*
 * Records what a firmware update reports and checks it against the course a successful one takes.
 * A test passes a ProgressLog to the updater, whose IO thread appends to it while the test thread
 * polls finished() and then reads copies, so one mutex guards both vectors. The log has to live
 * until the update is over. One fwbundle::Contents feeds both sides: shared() gives it to the
 * simulated hub, productBundle() turns it into file bytes and loads them with the product's
 * reader. Afterwards sameVersion() and checkHubCourse() compare the outcome with those contents.
 */
#pragma once
// What the firmware update tests share: a progress log, bundles from fwbundle and the
// expected course of an update.
#include <QtGlobal>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/fwbundle/fwbundle.h"
#include "tools/hubsim/hub.h"
#include "zucore/comm/firmwarebundle.h"
#include "zucore/comm/kovahelper.h"

namespace updatekit {

// Ends share the list with progress reports so that their order is kept. For an end, state holds
// the end code and target, step and total stay 0.
struct Report {
    int target = 0;
    int state = 0;
    int step = 0;
    int total = 0;
    bool end = false;
};

class ProgressLog : public zucore::comm::KovaHelper::IAsyncUpdateFirmwareProgress
{
public:
    void onProgress(const zucore::comm::kova::HWCP_UPDATE_PROGRESS* p, int step, int total) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The fields are copied, so nothing points at p once the call returns.
        reports_.push_back({p->target, int(p->state), step, total, false});
        threads_.push_back(std::this_thread::get_id());
    }
    void onEnd(int state) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back({0, state, 0, 0, true});
        threads_.push_back(std::this_thread::get_id());
    }
    std::vector<Report> reports() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    // An end, or the final report (7 at step == total).
    bool finished() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(reports_.begin(), reports_.end(),
            [](const Report& r) { return r.end || (r.state == 7 && r.step == r.total); });
    }
    int ends() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return int(std::count_if(reports_.begin(), reports_.end(), [](const Report& r) { return r.end; }));
    }
    // The end code, or -1.
    int endCode() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Gives the first end's code. A later end goes unnoticed here, so tests check ends() as
        // well.
        for (const Report& r : reports_)
            if (r.end)
                return r.state;
        return -1;
    }
    // True for an empty log too, as is noneOn(), so a caller should know that reports came.
    bool allOn(std::thread::id id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::all_of(threads_.begin(), threads_.end(), [&](std::thread::id t) { return t == id; });
    }
    bool noneOn(std::thread::id id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::none_of(threads_.begin(), threads_.end(), [&](std::thread::id t) { return t == id; });
    }
    // (state, target) of the progress reports with runs of one state and target folded.
    std::vector<std::pair<int, int>> course() const
    {
        std::vector<std::pair<int, int>> out;
        // reports() takes the lock and returns a copy. Locking here as well would deadlock, as
        // std::mutex is not recursive. A state that comes back after another one is listed again:
        // 1, 3, 3, 17, 1 becomes 1, 3, 17, 1.
        for (const Report& r : reports())
            if (!r.end && (out.empty() || out.back() != std::make_pair(r.state, r.target)))
                out.push_back({r.state, r.target});
        return out;
    }
    size_t count(int state) const
    {
        // Counts every report of the state, with no folding, so repeated block reports add up.
        const auto all = reports();
        return size_t(
            std::count_if(all.begin(), all.end(), [&](const Report& r) { return !r.end && r.state == state; }));
    }

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
    std::vector<std::thread::id> threads_;
};

inline std::shared_ptr<const fwbundle::Contents> shared(const fwbundle::Contents& c)
{
    return std::make_shared<fwbundle::Contents>(c);
}

// A product bundle holding the contents.
inline std::unique_ptr<zucore::comm::kova::HWCP_FirmwareBundle> productBundle(const fwbundle::Contents& c)
{
    auto b = std::make_unique<zucore::comm::kova::HWCP_FirmwareBundle>();
    const fwbundle::Bytes file = fwbundle::write(c);
    // Any result but 1 counts as a failed load and gives null, which callers can assert on.
    if (b->loadBytes(file.data(), file.size()) != 1)
        return nullptr;
    return b;
}

inline bool sameVersion(const zucore::comm::kova::HWCP_VERSION& a, const fwbundle::Version& b)
{
    // The comparison runs over the length of a.field, so b.f must have at least as many entries.
    return std::equal(std::begin(a.field), std::end(a.field), std::begin(b.f));
}

inline bool sameVersion(const hubsim::wire::Version& a, const fwbundle::Version& b)
{
    return std::equal(std::begin(a.f), std::end(a.f), std::begin(b.f));
}

// The course of a successful hub update of both parts: states 0, 1, 3, 17, 1, 4, 18, 6, 7, one
// report per block, total 4 + (b / 512 + 4) + (a / 512 + 4), last report (7, total, total).
inline void checkHubCourse(const ProgressLog& log, const fwbundle::Contents& c, std::string* why)
{
    const size_t b = c.images[fwbundle::HubBoot].size(), a = c.images[fwbundle::HubApp].size();
    // The total rounds each size down, while the block count below rounds up: 1000 bytes add 1 + 4
    // to the total but travel as 2 blocks.
    const int total = int(4 + (b / 512 + 4) + (a / 512 + 4));
    std::vector<int> states;
    for (const auto& [state, target] : log.course()) {
        states.push_back(state);
        // Reports of a hub update carry 0xC0 as target; those of a sensor update carry 0 or a
        // sensor id.
        if (target != 0xC0)
            *why += "target " + std::to_string(target) + "; ";
    }
    if (states != std::vector<int>{0, 1, 3, 17, 1, 4, 18, 6, 7})
        *why += "course of states; ";
    // State 3 reports: the state itself, the begin and one per block.
    if (log.count(3) != 2 + (b + 511) / 512 || log.count(4) != 2 + (a + 511) / 512)
        *why += "reports per block; ";
    const auto all = log.reports();
    // Ends are left out because they are stored with a total of 0.
    for (const Report& r : all)
        if (r.total != total && !r.end)
            *why += "total " + std::to_string(r.total) + "; ";
    if (all.empty() || all.back().state != 7 || all.back().step != total || all.back().total != total)
        *why += "final report; ";
    // Steps may repeat but not fall, and only the last report may reach the total.
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i].step < all[i - 1].step || (all[i].step == all[i].total && i + 1 != all.size()))
            *why += "step order; ";
    if (log.ends() != 0)
        *why += "an end; ";
}

}  // namespace updatekit
