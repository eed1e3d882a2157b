// The program's cue player without an audio device, as on CI: silent, one debug line.
#include <gtest/gtest.h>

#include <QAudioDeviceInfo>
#include <QStringList>

#include "app/workspace/calibration/systemcalibrationservices.h"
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
    EXPECT_EQ(log.filter("cues are silent").size(), 1) << log.join('\n').toStdString();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
}

}  // namespace
