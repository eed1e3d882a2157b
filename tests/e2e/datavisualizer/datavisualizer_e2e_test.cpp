// The data visualizer in the capture program started in process on a copy of the sample
// recording: the dock plots the recording's actor while it plays, each curve's newest value
// is the component of the last BVH frame the pipe delivered, the calculation quaternion is
// a unit one, and a hidden dock stores nothing.
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/moduletable.h"
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"
#include "app/tools/datavisualizer/ytdatavlconfigwidget.h"
#include "app/tools/datavisualizer/ytdatavldelegate.h"
#include "app/tools/datavisualizer/ytdatavlpanel.h"
#include "app/tools/datavisualizer/ytdatavltreewidget.h"
#include "app/tools/datavisualizer/ytdvmodule.h"
#include "tests/support/capturerun/capturerun.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/outputsettings.h"
#include "zucore/solver/playcontroller.h"

#include <qwt_scale_div.h>

#include <QDockWidget>
#include <QFile>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace {

using capturerun::pumpFor;
using capturerun::pumpUntil;
using capturerun::timeout;
using zucore::solver::_tagBVH_PIPE_DATA_FRAME;
using zucore::solver::ActorsManager;
using zucore::solver::OutputPipe;
using zucore::solver::OutputSettings;
using zucore::solver::PlayController;

const char* kSampleRaw = VS_BINARY_DIR "/share/Tavrel/Vexo Sorbel/motionfiles/Sample_202601010000.raw";

// The component of the first, second and third angle per rotation order.
const char* const kAngleLetters[6] = {"XZY", "YXZ", "XYZ", "YZX", "ZXY", "ZYX"};

// A subscriber of its own: the values of the last BVH frame of avatar 0, read from the
// header as the solver writes it.
struct LastFrame {
    // Subscribes on construction and unsubscribes on destruction. The callback captures this, so
    // the object has to stay in place while the handle lives.
    LastFrame()
    {
        handle = OutputPipe::instance().createSubscriber(OutputPipe::LiveSubscriber);
        // The fields are read by byte offset with memcpy because offsets 2, 6, 14 and 18 are not
        // aligned for 4-byte reads. The float values start at byte 64.
        OutputPipe::instance().setBvhCallback(handle, [this](const _tagBVH_PIPE_DATA_FRAME* f, int length) {
            const auto* b = reinterpret_cast<const uint8_t*>(f);
            uint32_t version = 0;
            int32_t count = 0, reference = 0, avatar = -1;
            std::memcpy(&version, b + 2, 4);
            std::memcpy(&count, b + 6, 4);
            std::memcpy(&reference, b + 14, 4);
            std::memcpy(&avatar, b + 18, 4);
            // Checked before count sizes the vector and the copy: a frame of 180 values must be at
            // least 64 + 4 * 180 = 784 bytes long. Frames of another version or avatar leave the
            // last values untouched.
            if (version != 0x01000003u || avatar != 0 || count <= 0 || length < 64 + 4 * count)
                return;
            std::vector<float> v(static_cast<size_t>(count));
            std::memcpy(v.data(), b + 64, 4 * size_t(count));
            // Taken only once the vector is filled, so the lock covers just the hand-over. The
            // values, the reference flag and the counter change together, and a reader holding the
            // lock sees one whole frame.
            std::lock_guard<std::mutex> lk(lock);
            values = std::move(v);
            withReference = reference != 0;
            ++frames;
        });
    }
    ~LastFrame() { OutputPipe::instance().destroySubscriber(handle); }
    OutputPipe::Handle handle = nullptr;
    std::mutex lock;
    std::vector<float> values;
    // Whether six values of the reference come before those of the Hips, which shifts each index
    // by 6.
    bool withReference = false;
    int frames = 0;
};

// The plot is checked against LastFrame, a second reader of the same pipe. Values are compared
// only after a pause and a short pump, when both sides rest on the same last frame.
TEST(DataVisualizerEndToEnd, PlotsTheRecordingsActorWhileItPlays)
{
    // The create pointer is compared as well as the name, since an entry of the right name could
    // still build something else.
    EXPECT_STREQ(zusdk::kModuleOrder[6], "YTDVmodule");
    const auto& table = builtModuleTable();
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [](const zusdk::ModuleEntry& e) {
        return std::strcmp(e.name, "YTDVmodule") == 0 && e.create == &createYTDVmodule;
    }));

    // Declared before the program, so it is destroyed after it, also when an ASSERT leaves the
    // test early.
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString raw = sandbox.folder(QStringLiteral("takes")) + "/Sample_202601010000.raw";
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(kSampleRaw), raw));
    // The result is not checked: the test goes on without the .xml beside the recording.
    QFile::copy(QString::fromUtf8(kSampleRaw).replace(".raw", ".xml"), QString(raw).replace(".raw", ".xml"));
    capturerun::Options options;
    options.arguments = QStringList{raw};
    capturerun::Program program(options);
    QString why;
    CAPTURERUN_REQUIRE_NETWORK();
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    MainWindow* window = program.window();
    ASSERT_TRUE(pumpUntil([&] { return ActorsManager::instance().currentActor() != nullptr; }, timeout(60000)));

    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("DataVlPanel"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), "Data Visualizer");
    auto* panel = dock->findChild<YTDataVlPanel*>();
    ASSERT_NE(panel, nullptr);
    YTDataVlConfigWidget* config = panel->configWidget();
    YTDataVlCanvasWidget* plot = panel->plot();
    YTDataVlTreeWidget* tree = config->tree();

    // Window > Layout > Capture brings the dock to the front: plotting starts.
    window->OnLayout(2);
    // The message prints the dock's visibility, size, position and visible regions, to tell a
    // hidden dock from a covered or badly placed one.
    ASSERT_TRUE(pumpUntil([&] { return plot->isRefreshing(); }, timeout(10000)))
        << dock->isVisible() << " " << dock->isFloating() << " " << dock->geometry().width() << "x"
        << dock->geometry().height() << " " << panel->isDockShown() << " " << panel->isVisible() << " region "
        << panel->visibleRegion().isEmpty() << " dockregion " << dock->visibleRegion().isEmpty() << " at "
        << dock->geometry().x() << "," << dock->geometry().y();
    ASSERT_EQ(config->table()->rowCount(), 59);
    // Setting the check state from code does not emit cellClicked, so the click a user would make
    // is emitted by hand. The tree needs the same below.
    auto tickRow = [&](int row) {
        config->table()->item(row, 1)->setCheckState(Qt::Checked);
        emit config->table()->cellClicked(row, 1);
    };
    auto tick = [&](const char* text) {
        QTreeWidgetItem* item = tree->itemOf(QString::fromLatin1(text));
        ASSERT_NE(item, nullptr);
        item->setCheckState(1, Qt::Checked);
        emit tree->itemClicked(item, 1);
    };
    tickRow(0);  // Hips
    tick("@Angle");
    EXPECT_EQ(plot->curveKeys(), QStringList({"Hips@AngleX", "Hips@AngleY", "Hips@AngleZ"}));

    // Subscribed before playing starts, so it receives the frames the plot is fed from.
    LastFrame last;
    PlayController& player = PlayController::instance();
    player.setSpeed(1.0f);
    player.setLoop(true);  // the waits may outlast the recording
    // Playing (again, when the recording was still being prepared) until values arrive.
    const auto playing = [&](const std::function<bool()>& enough) {
        // The state is looked at on each poll, so a play request that did not take is repeated
        // until enough() holds or the time is up.
        return pumpUntil(
            [&] {
                if (player.state() != 1)
                    player.play(true);
                return enough();
            },
            timeout(60000));
    };
    ASSERT_TRUE(playing([&] { return plot->storedValues("Hips@AngleX").size() >= 30; }))
        << "decoded " << config->frameDelegate()->decodedFrames() << " other "
        << config->frameDelegate()->otherActorFrames() << " bad " << config->frameDelegate()->badFrames() << " seen "
        << last.frames << " state " << player.state() << " refreshing " << plot->isRefreshing();
    // Without the pause and the pump after it, the newest stored value and the last delivered
    // frame could belong to different moments.
    player.pause(true);
    pumpFor(300);
    // The order indexes kAngleLetters, which has six entries, hence the bounds 0 to 5.
    const int order = OutputSettings::instance().rotationOrder();
    ASSERT_GE(order, 0);
    ASSERT_LE(order, 5);
    {
        std::lock_guard<std::mutex> lk(last.lock);
        ASSERT_GT(last.frames, 0);
        // The Hips take three values and then three angles. With a reference the angles are at 9,
        // 10 and 11, without one at 3, 4 and 5.
        const size_t at = last.withReference ? 6 : 0;
        ASSERT_GE(last.values.size(), at + 6);
        for (int k = 0; k < 3; ++k) {
            // For order 0, "XZY", k = 1 gives Z: the curve Hips@AngleZ must match values[at + 4].
            const QString key = QStringLiteral("Hips@Angle") + QChar(kAngleLetters[order][k]);
            const QVector<double> stored = plot->storedValues(key);
            ASSERT_FALSE(stored.isEmpty()) << key.toStdString();
            // The newest value is at the front. Float to double is exact, so no tolerance is
            // needed.
            EXPECT_EQ(stored.front(), double(last.values[at + 3 + size_t(k)])) << key.toStdString();
        }
    }
    // The left scale spans every value and 0.
    pumpFor(100);
    // Both start at 0, so for values from 12 to 40 the range to cover is still 0 to 40.
    double low = 0, high = 0;
    for (const QString& key : plot->curveKeys())
        for (double v : plot->shownValues(key)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    const QwtScaleDiv& left = plot->axisScaleDiv(QwtPlot::yLeft);
    EXPECT_LE(left.lowerBound(), low);
    EXPECT_GE(left.upperBound(), high);
    EXPECT_LE(left.lowerBound(), 0.0);
    EXPECT_GE(left.upperBound(), 0.0);

    // Calculation data: the curves go, the joint stays; the quaternion is a unit one.
    config->calculationButton()->setChecked(true);
    // Checked without pumping: the curves must be gone as soon as the button is set.
    EXPECT_TRUE(plot->curveKeys().isEmpty());
    EXPECT_EQ(config->table()->item(0, 1)->checkState(), Qt::Checked);
    tick("@Quat");
    const QStringList quat = {"Hips@QuatS", "Hips@QuatX", "Hips@QuatY", "Hips@QuatZ"};
    EXPECT_EQ(plot->curveKeys(), quat);
    ASSERT_TRUE(playing([&] {
        return std::all_of(
            quat.begin(), quat.end(), [&](const QString& k) { return plot->storedValues(k).size() >= 30; });
    }));
    player.pause(true);
    pumpFor(300);
    // The four newest values belong to one quaternion because playing is paused. Components of 0.5
    // each give 4 * 0.25 = 1.
    double norm = 0;
    for (const QString& k : quat) {
        const double v = plot->storedValues(k).front();
        norm += v * v;
    }
    EXPECT_NEAR(std::sqrt(norm), 1.0, 1e-4);

    // Hidden: the refresh stops and nothing more is stored.
    dock->hide();
    // The baseline is taken only after refreshing has ended, otherwise a late value could still
    // change it.
    ASSERT_TRUE(pumpUntil([&] { return !plot->isRefreshing(); }, timeout(10000)));
    const int before = plot->storedValues("Hips@QuatS").size();
    const QVector<double> newest = plot->storedValues("Hips@QuatS");
    // Plays on while hidden, so there are frames that could be stored.
    player.play(true);
    pumpFor(500);
    player.pause(true);
    // The contents are compared too: a store that drops an old value for each new one would keep
    // its size.
    EXPECT_EQ(plot->storedValues("Hips@QuatS"), newest);
    EXPECT_EQ(plot->storedValues("Hips@QuatS").size(), before);
    program.shutDown();
}

}  // namespace
