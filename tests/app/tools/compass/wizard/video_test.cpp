// The instruction clips: each generated clip plays through the media service, and the option
// pictures play, stop and swap clips through the player seam, with the plain pictures back at
// the end.
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/tools/compass/clipplayer.h"
#include "app/tools/compass/videowidget.h"
#include "tests/app/tools/compass/wizard/wizard_env.h"

namespace {

// Stands in for the media service: it notes each file and surface it is given and counts the
// stops, but decodes nothing and emits nothing, so a test must emit finished() itself to end a
// clip.
class FakeClipPlayer : public ClipPlayer
{
public:
    void play(const QString& file, QAbstractVideoSurface* surface) override
    {
        plays.append(file);
        lastSurface = surface;
    }
    void stop() override { ++stops; }

    QStringList plays;
    QAbstractVideoSurface* lastSurface = nullptr;
    int stops = 0;
};

// Compares go through QImage because its == compares the pixels, which QPixmap does not offer.
QImage shown(const QLabel* label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

// Options count from 0 and the pictures from 1: option 0 with hover gives rotate1_1.png, option 1
// without gives rotate2.png.
QImage picture(int option, bool hover)
{
    return QPixmap(QStringLiteral(":/wizard/resources/wizard/rotate%1%2.png")
                       .arg(option + 1)
                       .arg(hover ? QStringLiteral("_1") : QString()))
        .toImage();
}

TEST(Clips, EachGeneratedClipPlaysItsFramesToTheEnd)
{
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        ClipSurface surface;
        int frames = 0;
        int wrongSize = 0;
        // The handler only counts, so a clip of the wrong size gives one failure at the end
        // instead of one for each frame. It writes to locals, which is sound because the player is
        // declared later and so is destroyed first.
        QObject::connect(&surface, &ClipSurface::frameReady, [&](const QImage& image) {
            ++frames;
            wrongSize += image.size() != QSize(222, 221);
        });
        QMediaPlayer player(nullptr, QMediaPlayer::VideoSurface);
        ASSERT_TRUE(player.isAvailable()) << "no media service: scripts/install-deps.sh installs it";
        QSignalSpy status(&player, &QMediaPlayer::mediaStatusChanged);
        player.setVideoOutput(&surface);
        player.setMedia(QUrl::fromLocalFile(VideoWidget::clipPath(option)));
        player.setPlaybackRate(2.0);
        player.play();
        // A clip that cannot be decoded ends the wait at once through InvalidMedia or an error
        // instead of using up the 60 seconds; the check after it then fails with the player's own
        // error text.
        ASSERT_TRUE(wizardtest::waitFor(
            [&] {
                return player.mediaStatus() == QMediaPlayer::EndOfMedia ||
                    player.mediaStatus() == QMediaPlayer::InvalidMedia || player.error() != QMediaPlayer::NoError;
            },
            60000));
        EXPECT_EQ(player.mediaStatus(), QMediaPlayer::EndOfMedia) << player.errorString().toStdString();
        EXPECT_GE(frames, 100);
        EXPECT_EQ(wrongSize, 0);
    }
}

TEST(Clips, OptionPicturesHoverPlayStopAndSwapThroughThePlayer)
{
    VideoWidget panel;
    FakeClipPlayer player;
    panel.setPlayer(&player);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QLabel* first = panel.optionLabel(0);
    QLabel* second = panel.optionLabel(1);

    QEvent enter(QEvent::Enter);
    // Sent straight to the label, so the result does not depend on where the real pointer stands.
    QCoreApplication::sendEvent(first, &enter);
    EXPECT_EQ(shown(first), picture(0, true));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(first, &leave);
    EXPECT_EQ(shown(first), picture(0, false));

    // A press plays the option's clip into its own view; a second press stops it.
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_EQ(player.plays, QStringList{VideoWidget::clipPath(0)});
    EXPECT_EQ(player.lastSurface, panel.clipView(0)->surface());
    EXPECT_EQ(panel.playingOption(), 0);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(panel.playingOption(), -1);
    EXPECT_EQ(player.stops, 1);
    EXPECT_EQ(player.plays.size(), 1);

    // Playing one clip stops the other.
    QTest::mouseClick(first, Qt::LeftButton);
    QTest::mouseClick(second, Qt::LeftButton);
    // One stop came from the second press above, the other from swapping the first clip for the
    // second.
    EXPECT_EQ(player.stops, 2);
    EXPECT_EQ(player.plays.last(), VideoWidget::clipPath(1));
    EXPECT_EQ(player.lastSurface, panel.clipView(1)->surface());
    EXPECT_EQ(panel.playingOption(), 1);

    // The end of the clip brings the plain picture back.
    QImage frame(222, 221, QImage::Format_RGB32);
    frame.fill(Qt::red);
    // The fake delivers no frames, so the test emits one; it is this frame that must make the view
    // visible over the picture.
    emit panel.clipView(1)->surface()->frameReady(frame);
    EXPECT_TRUE(panel.clipView(1)->isVisible());
    emit player.finished();
    EXPECT_EQ(panel.playingOption(), -1);
    EXPECT_FALSE(panel.clipView(1)->isVisible());
    EXPECT_EQ(shown(second), picture(1, false));

    // Leaving the page stops a clip and shows the plain pictures.
    QTest::mouseClick(first, Qt::LeftButton);
    // Without a frame the view might never have been shown, and the check that it is hidden would
    // prove nothing.
    emit panel.clipView(0)->surface()->frameReady(frame);
    panel.onStopVideo();
    EXPECT_EQ(panel.playingOption(), -1);
    EXPECT_FALSE(panel.clipView(0)->isVisible());
    EXPECT_EQ(shown(first), picture(0, false));
    EXPECT_EQ(shown(second), picture(1, false));
    // A frame that comes late shows nothing.
    emit panel.clipView(0)->surface()->frameReady(frame);
    // View 0 got one frame before the stop, so zero means that the stop cleared the count and the
    // late frame was not added.
    EXPECT_EQ(panel.clipView(0)->frameCount(), 0);
}

TEST(Clips, AClickOnTheFirstOptionPlaysItsClipOverThePictureUntilItsEnd)
{
    // No player is set here, so the panel has to play the real clip by its own means.
    VideoWidget panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ClipView* view = panel.clipView(0);
    QTest::mouseClick(panel.optionLabel(0), Qt::LeftButton);
    // Also ends when the clip stops early, so a broken clip fails at the visibility check that
    // follows rather than after 30 seconds.
    ASSERT_TRUE(wizardtest::waitFor([&] { return view->frameCount() >= 10 || panel.playingOption() < 0; }, 30000));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(panel.clipView(0)->grab().size(), QSize(222, 221));
    ASSERT_TRUE(wizardtest::waitFor([&] { return panel.playingOption() < 0; }, 60000));
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(shown(panel.optionLabel(0)), picture(0, false));
}

}  // namespace
