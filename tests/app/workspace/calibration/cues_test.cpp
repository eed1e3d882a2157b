// The program's cues go through the workspace's cue player: a recorder here, and without an
// audio device, as on CI, the device player is silent with one debug line.
#include <gtest/gtest.h>

#include <QAudioDeviceInfo>
#include <QStringList>

#include "app/workspace/calibration/systemcalibrationservices.h"
#include "app/workspace/cues/cueplayer.h"
#include "scriptedservices.h"

namespace {

QStringList* gCueLog = nullptr;

void collectCueMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (gCueLog) gCueLog->append(text);
}

TEST(CalibrationCues, WithoutAudioDeviceCuesAreSilentWithOneDebugLine)
{
    calibtest::ensureApp();
    if (!QAudioDeviceInfo::defaultOutputDevice().isNull()) GTEST_SKIP() << "an audio device is present";
    QStringList log;
    gCueLog = &log;
    QtMessageHandler previous = qInstallMessageHandler(collectCueMessages);
    {
        SystemCalibrationServices services;
        for (int i = 0; i < 5; ++i) {
            services.playCue(CalibrationCue::Tick);
            services.playCue(CalibrationCue::Start);
        }
    }
    qInstallMessageHandler(previous);
    gCueLog = nullptr;
    // Said once a process: none here when an earlier test of this process played a cue.
    EXPECT_LE(log.filter("cues are silent").size(), 1) << log.join('\n').toStdString();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
}

struct CueRecorder : ICuePlayer {
    void play(const QString& resource) override { played << resource; }
    QStringList played;
};

TEST(CalibrationCues, ProgramCuesReachTheWorkspaceCuePlayer)
{
    calibtest::ensureApp();
    CueRecorder recorder;
    setCuePlayer(&recorder);
    SystemCalibrationServices services;
    services.playCue(CalibrationCue::Tick);
    services.playCue(CalibrationCue::Start);
    services.playCue(CalibrationCue::Start);
    setCuePlayer(nullptr);
    EXPECT_EQ(recorder.played, (QStringList{":/sound/resources/sound/di1.wav", ":/sound/resources/sound/di2.wav",
                                            ":/sound/resources/sound/di2.wav"}));
}

}  // namespace
