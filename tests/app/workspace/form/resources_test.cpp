// Every picture and cue the capture form and the scene module name is in the program.
#include <QFile>
#include <QImage>

#include "resources/workspace/workspace_resources.h"
#include "tests/app/workspace/form/form_fixture.h"

namespace {

TEST(WorkspaceResources, EveryNamedPictureAndCueResolves)
{
    // Paths beginning with ":/" resolve only once their resources are registered, so this comes
    // before the first lookup.
    initWorkspaceResources();
    const char* const pictures[] = {
        "MotionCapture/Record1.png",    "MotionCapture/Record2.png",     "MotionCapture/Record3.png",
        "MotionCapture/Connect.png",    "MotionCapture/Disconnect.png",  "MotionCapture/Calibration.png",
        "MotionCapture/Zero.png",       "MotionCapture/shuttor.png",     "MotionCapture/shuttor_dark.png",
        "SceneView/background.png",     "SceneView/camera_track.png",    "SceneView/mass.png",
        "SceneView/shandow.png",        "SceneView/start_marker.png",
    };
    for (const char* p : pictures) {
        const QString path = QStringLiteral(":/toolbar/resources/toolbar/") + QLatin1String(p);
        QImage image(path);
        // A missing or undecodable picture gives a null image of size 0 by 0, so this one
        // comparison covers presence, format and size.
        EXPECT_EQ(image.size(), QSize(32, 32)) << p;
    }
    for (const char* cue : {"go.wav", "over.wav"}) {
        QFile f(QStringLiteral(":/sound/resources/sound/") + QLatin1String(cue));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << cue;
        // A WAV file begins with the four bytes "RIFF"; an empty or shorter file fails the
        // comparison too.
        EXPECT_TRUE(f.read(4) == "RIFF") << cue;
    }
}

}  // namespace
