// The streaming hubs as the capture form watches them: a hub silent for three seconds is
// lost (status bar, indicator, a running recording stopped and kept), back when its motion
// returns, gone when it leaves; a rate far from the announced one is told once; the
// recording clock beside the Record entry.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include "app/shell/feedback/ytstatusbar.h"
#include "app/workspace/hubindicator.h"
#include "app/workspace/hubwatch.h"
#include "tests/app/workspace/form/form_fixture.h"

namespace {

using namespace formtest;

// A hub of 17 sensors at 120 samples per second: 60 frames per sensor and second.
struct FakeHub {
    int key = 0;
    QString name = "KVHUB000123";
    quint64 frames = 0;
    int sensors = 17;
    int announcedHz = 120;
    HubWatch::Reading reading() const
    {
        HubWatch::Reading r;
        r.key = &key;
        r.name = name;
        r.frames = frames;
        r.sensors = sensors;
        r.announcedHz = announcedHz;
        return r;
    }
};

class HubsTest : public FormTest
{
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        window.setStatusBar(bar = new YTStatusBar(&window));
        shellContext().statusBar = bar;
        watch = form->hubWatch();
        watch->stop();  // the test gives the looks
    }
    void TearDown() override
    {
        shellContext().statusBar = nullptr;
        FormTest::TearDown();
    }
    // Looks every 500 ms from `from` to `to` (inclusive), the hub having sent `perSecond`
    // frames per sensor since the look before.
    void stream(FakeHub& hub, qint64 from, qint64 to, int perSecond)
    {
        for (qint64 t = from; t <= to; t += 500) {
            hub.frames += quint64(hub.sensors * perSecond / 2);
            watch->update(t, {hub.reading()});
        }
    }

    QMainWindow window;
    YTStatusBar* bar = nullptr;
    HubWatch* watch = nullptr;
};

TEST_F(HubsTest, AHubSilentForThreeSecondsIsLostUntilItStreamsAgainOrLeaves)
{
    FakeHub hub;
    HubIndicator indicator(watch);
    stream(hub, 0, 3000, 60);
    ASSERT_EQ(watch->hubs().size(), 1u);
    EXPECT_EQ(indicator.plainText(), "KVHUB000123: streaming, 120 Hz");

    // Silent from 3000 on: still streaming at 5500, lost at 6000.
    const quint64 last = hub.frames;
    for (qint64 t = 3500; t <= 5500; t += 500)
        watch->update(t, {hub.reading()});
    EXPECT_EQ(watch->hubs()[0].state, HubWatch::State::Streaming);
    watch->update(6000, {hub.reading()});
    EXPECT_EQ(hub.frames, last);
    EXPECT_EQ(watch->hubs()[0].state, HubWatch::State::Lost);
    EXPECT_EQ(bar->currentText(), "Warning: Hub KVHUB000123 lost: no motion for 3 seconds.");
    EXPECT_EQ(bar->currentType(), 1);
    EXPECT_FALSE(bar->isAutoResetPending()) << "the notice stays";
    EXPECT_EQ(indicator.plainText(), "KVHUB000123: lost");

    stream(hub, 6500, 7000, 60);
    EXPECT_EQ(watch->hubs()[0].state, HubWatch::State::Streaming);
    EXPECT_EQ(bar->currentText(), "Hub KVHUB000123 streams again.");
    EXPECT_EQ(indicator.plainText(), "KVHUB000123: streaming");

    // Lost again, then disconnected.
    for (qint64 t = 7500; t <= 10500; t += 500)
        watch->update(t, {hub.reading()});
    ASSERT_EQ(watch->hubs()[0].state, HubWatch::State::Lost);
    watch->update(11000, {});
    EXPECT_TRUE(watch->hubs().empty());
    EXPECT_EQ(bar->currentText(), "Hub KVHUB000123 disconnected.");
    EXPECT_TRUE(indicator.plainText().isEmpty());
}

// With nothing to watch the watch looks once and sleeps, so that it does not wake the idle
// program twice a second; an actor added to the list wakes it.
TEST_F(HubsTest, WithNothingToWatchItSleepsUntilAnActorIsAdded)
{
    watch->start();
    EXPECT_TRUE(watch->isWatching());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch->isWatching(); }, 3000)) << "still looking with no hub";
    liveActor("Performer");
    EXPECT_TRUE(watch->isWatching());
}

TEST_F(HubsTest, LosingAHubStopsTheRecordingAndKeepsTheTake)
{
    liveActor("Walker");
    FakeHub hub;
    stream(hub, 0, 1000, 60);
    QSignalSpy ended(form.get(), &YTMotionCaptureForm::OnEndRecord);
    responder.expectMessage(kQuestion, QMessageBox::Yes);
    ASSERT_TRUE(form->BeginRecord(records + "/Scene.raw"));
    for (qint64 t = 1500; t <= 4500; t += 500)
        watch->update(t, {hub.reading()});
    EXPECT_FALSE(form->isRecording());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(QFileInfo::exists(records + "/Scene.raw"));
    EXPECT_EQ(bar->currentText(),
        "Warning: Hub KVHUB000123 lost: no motion for 3 seconds. Recording stopped due "
        "to device disconnection.");
}

// Measured over two-second windows, the first (the stream's start) not judged.
TEST_F(HubsTest, ARateFarFromTheAnnouncedOneIsToldOnce)
{
    const struct {
        const char* what;
        int framesPerSecond;  // per sensor
        int announcedHz;
        double measuredHz;
        int notices;
    } rows[] = {
        {"as announced", 60, 120, 120, 0},
        {"a little slow", 50, 120, 100, 0},
        {"twice as fast", 120, 120, 240, 1},
        {"half as fast", 30, 120, 60, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        watch->update(0, {});
        FakeHub hub;
        hub.announcedHz = r.announcedHz;
        QSignalSpy told(watch, &HubWatch::rateMismatch);
        stream(hub, 0, 12000, r.framesPerSecond);
        ASSERT_EQ(watch->hubs().size(), 1u);
        EXPECT_NEAR(watch->hubs()[0].measuredHz, r.measuredHz, 0.5);
        EXPECT_EQ(told.count(), r.notices);
        const QString text =
            QStringLiteral("Hub KVHUB000123 sends %1 samples per second per sensor, but announced 120.")
                .arg(int(r.measuredHz));
        EXPECT_EQ(bar->htmlLog().count(text), r.notices);
    }
}

TEST_F(HubsTest, TheRecordingClockShowsTheElapsedTimeAndTheTakeWhileRecording)
{
    liveActor("Walker");
    EXPECT_FALSE(form->isRecordClockShown());
    responder.expectMessage(kQuestion, QMessageBox::Yes);
    ASSERT_TRUE(form->BeginRecord(records + "/Warm up.raw"));
    EXPECT_TRUE(form->isRecordClockShown());
    EXPECT_EQ(form->recordClock()->text(), "00:00\nWarm up");
    // The blink timer moves it on.
    QElapsedTimer clock;
    clock.start();
    while (!form->recordClock()->text().startsWith("00:01") && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(form->recordClock()->text(), "00:01\nWarm up");
    form->EndRecord();
    EXPECT_FALSE(form->isRecordClockShown());
}

}  // namespace
