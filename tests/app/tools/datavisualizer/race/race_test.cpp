// Two feeder threads deliver BVH and calculation frames of two actors through the output
// pipe at 960 frames a second while the GUI thread ticks joints and channels, switches the
// source and the actor and refreshes the plot; then the module shuts down with frames still
// flowing.
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"
#include "app/tools/datavisualizer/ytdatavlconfigwidget.h"
#include "app/tools/datavisualizer/ytdatavldelegate.h"
#include "app/tools/datavisualizer/ytdatavlpanel.h"
#include "app/tools/datavisualizer/ytdatavltreewidget.h"
#include "app/tools/datavisualizer/ytdvmodule.h"
#include "tests/app/actorsetup/support/actorsetupenv.h"
#include "tests/app/output/frames.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/outputpipeprivate.h"

#include <QRadioButton>
#include <QTableWidget>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace actorsetuptest;
using zucore::solver::_tagBVH_PIPE_DATA_FRAME;
using zucore::solver::_tagQVX_PIPE_DATA_FRAME;
using zucore::solver::OutputPipe;

// Feeds one avatar's frames until stopped: a BVH frame with displacement and a
// calculation frame every 1/960 s.
class Feeder
{
public:
    // Both frames are built once, before the thread exists, so run() reads them without a lock.
    explicit Feeder(int avatar)
    {
        std::vector<float> bvh(354), calc(946);
        // Avatar 1's sample 5 is 1005. With 354 samples and a step of 1000, the two avatars'
        // values cannot overlap.
        for (size_t i = 0; i < bvh.size(); ++i)
            bvh[i] = float(avatar * 1000 + int(i));
        // Avatar 1's sample 250 is 1.25; avatar 0 stays below 0.946.
        for (size_t i = 0; i < calc.size(); ++i)
            calc[i] = float(avatar) + float(i) / 1000.0f;
        bvh_ = testframes::frame(0x01000003u, avatar, "Char", bvh, false, true);
        calc_ = testframes::frame(0x01000003u, avatar, "Char", calc);
        // Started last: run() uses the two buffers, the stop flag and the counter at once.
        thread_ = std::thread([this] { run(); });
    }
    ~Feeder() { stop(); }
    // May be called twice, as the test and then the destructor do: the second call finds nothing
    // to join.
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Counts passes of the loop, including those that found no pipe, so it tells that the thread
    // is alive, not that a frame was taken.
    uint64_t sent() const { return sent_.load(); }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
            // Asked for again on each pass, since the pipe may not exist yet.
            if (auto* pipe = OutputPipe::instance().pipe()) {
                pipe->onBvhFrame(reinterpret_cast<const _tagBVH_PIPE_DATA_FRAME*>(bvh_.constData()), bvh_.size());
                pipe->onCalculationFrame(
                    reinterpret_cast<const _tagQVX_PIPE_DATA_FRAME*>(calc_.constData()), calc_.size());
            }
            ++sent_;
            // The deadline advances from the previous deadline, not from the current time, so a
            // slow pass is made up by shorter sleeps and the average rate holds. 1042 µs is 1/960
            // s rounded up.
            next += std::chrono::microseconds(1042);
            std::this_thread::sleep_until(next);
        }
    }
    QByteArray bvh_, calc_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::thread thread_;
};

// The feeders are declared after the Env, so a failed ASSERT also joins their threads before the
// Env is destroyed.
TEST(DataVisualizerRace, UserWorkAndShutDownWhileTwoActorsStream)
{
    auto env = std::make_unique<Env>(std::vector<zusdk::ModuleEntry>{{"YTDVmodule", &createYTDVmodule}});
    YTDVmodule* module = nullptr;
    for (IModule* m : env->sdk->modules())
        if (auto* p = dynamic_cast<YTDVmodule*>(m))
            module = p;
    ASSERT_NE(module, nullptr);
    Actor* first = addActor(Actor::FileKind, 1);
    Actor* second = addActor(Actor::FileKind, 1);
    ASSERT_TRUE(first && second);
    YTDataVlConfigWidget* config = module->panel()->configWidget();
    YTDataVlCanvasWidget* plot = module->panel()->plot();
    YTDataVlTreeWidget* tree = config->tree();
    env->host.window.show();  // the dock with it: plotting starts
    ASSERT_TRUE(vstest::waitFor([&] { return plot->isRefreshing(); }, 30000));

    Feeder a(0), b(1);
    // Setting the check state in code is not a click, so the click handler is called by hand
    // afterwards and reads the new state.
    auto tickRow = [&](int row, bool on) {
        if (QTableWidgetItem* item = config->table()->item(row, 1)) {
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            config->dataItemClick(row, 1);
        }
    };
    // The index wraps round the number of groups, so the round number can be passed as it is.
    auto tickGroup = [&](int index, bool on) {
        if (QTreeWidgetItem* item = tree->topLevelItem(index % tree->topLevelItemCount())) {
            item->setCheckState(1, on ? Qt::Checked : Qt::Unchecked);
            tree->dataItemClick(item, 1);
        }
    };
    uint64_t stored = 0;
    // The periods 7, 11, 17 and 23 share no factor, so the actions meet in changing combinations
    // instead of one fixed pattern.
    for (int round = 0; round < 120; ++round) {
        tickRow(round % 59, true);
        tickGroup(round, true);
        // Round 31 clears row 2, which round 2 had ticked: (31 + 30) % 59 is 2.
        if (round % 7 == 3)
            tickRow((round + 30) % 59, false);
        // Round 5 clears the group that round 6 ticks again.
        if (round % 11 == 5)
            tickGroup(round + 1, false);
        // The period is odd, so the source alternates: BVH in round 8, calculation in round 25,
        // BVH in round 42.
        if (round % 17 == 8)
            (round % 2 ? config->calculationButton() : config->bvhButton())->setChecked(true);
        // Round 12 picks the second actor, round 35 the first.
        if (round % 23 == 12)
            ActorsManager::instance().setCurrentActor(round % 2 ? first : second, true);
        plot->addToValue();
        // Summed over the whole run, because a single round may find its curves still empty.
        for (const QString& key : plot->curveKeys())
            stored += uint64_t(plot->storedValues(key).size());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(stored, 0u);
    // Shut down with frames flowing: the subscriptions go before the plot.
    zucore::solver::OutputPipePrivate* pipe = OutputPipe::instance().pipe();
    ASSERT_NE(pipe, nullptr);
    // Taken before the shutdown, so the later wait for 20 more passes shows that the feeder was
    // not held up by it.
    const uint64_t sentBefore = a.sent();
    module->shutdown();
    EXPECT_EQ(pipe->subscriberCount(OutputPipe::BvhOutput), 0u);
    EXPECT_EQ(pipe->subscriberCount(OutputPipe::CalculationOutput), 0u);
    EXPECT_TRUE(vstest::waitFor([&] { return a.sent() > sentBefore + 20; }, 30000));  // frames keep coming
    // Both threads are joined before the Env goes, since run() keeps asking for the pipe.
    a.stop();
    b.stop();
    env.reset();
}

}  // namespace
