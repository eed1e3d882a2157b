/*
 * Plays a clip into a surface that turns each video frame into an image, which the view stores and
 * paints. An end or a failure is reported through one deferred signal, so the caller handles both
 * alike. A clip number and the view's open flag keep leftovers of a stopped clip from taking
 * effect.
 */
#include "app/tools/compass/clipplayer.h"

#include <QFileInfo>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>

void MediaClipPlayer::play(const QString& file, QAbstractVideoSurface* surface)
{
    if (!player_) {
        player_ = new QMediaPlayer(this, QMediaPlayer::VideoSurface);
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                finishLater();
        });
        // A broken clip may report both an error and an invalid status; finishLater lets only the
        // first through.
        connect(player_, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [this](QMediaPlayer::Error) { finishLater(); });
    }
    // Set before the file check, so that a missing file or media service also ends in finished().
    active_ = true;
    ++clip_;
    if (!player_->isAvailable() || !QFileInfo(file).isFile()) {
        finishLater();
        return;
    }
    player_->stop();
    player_->setVideoOutput(surface);
    player_->setMedia(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    player_->play();
}

void MediaClipPlayer::stop()
{
    active_ = false;
    ++clip_;
    if (player_) {
        player_->stop();
        // The cast picks one overload of setVideoOutput; a bare nullptr would be ambiguous.
        player_->setVideoOutput(static_cast<QAbstractVideoSurface*>(nullptr));
    }
}

void MediaClipPlayer::finishLater()
{
    // Once per clip, and never from inside the caller's play().
    if (!active_)
        return;
    active_ = false;
    // If clip 4 ends and play() starts clip 5 before the timer fires, 4 no longer equals clip_ and
    // the old end is dropped.
    const int clip = clip_;
    QTimer::singleShot(0, this, [this, clip] {
        if (clip == clip_)
            emit finished();
    });
}

QList<QVideoFrame::PixelFormat> ClipSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const
{
    // Only frames in plain memory are accepted, in formats that QImage can hold directly.
    if (type != QAbstractVideoBuffer::NoHandle)
        return {};
    return {QVideoFrame::Format_RGB32, QVideoFrame::Format_ARGB32, QVideoFrame::Format_ARGB32_Premultiplied};
}

bool ClipSurface::present(const QVideoFrame& frame)
{
    // Mapping needs a non-const frame; this copy shares the pixel data with the original.
    QVideoFrame copy(frame);
    if (!copy.map(QAbstractVideoBuffer::ReadOnly))
        return false;
    const QImage::Format format = QVideoFrame::imageFormatFromPixelFormat(copy.pixelFormat());
    QImage image;
    if (format != QImage::Format_Invalid)
        image = QImage(copy.bits(), copy.width(), copy.height(), copy.bytesPerLine(), format).copy();
    // The image above is a deep copy because the mapped bits are not valid after this unmap.
    copy.unmap();
    if (image.isNull())
        return false;
    emit frameReady(image);
    return true;
}

ClipView::ClipView(QWidget* parent)
    : QWidget(parent)
{
    hide();
    connect(&surface_, &ClipSurface::frameReady, this, [this](const QImage& image) {
        if (!open_)
            return;  // a late frame of a stopped clip
        frame_ = image;
        ++frames_;
        // The view stays hidden until a frame exists, so no empty card shows while the clip loads.
        if (isHidden())
            show();
        update();
    });
}

void ClipView::open()
{
    frame_ = QImage();
    frames_ = 0;
    open_ = true;
}

void ClipView::clear()
{
    open_ = false;
    frame_ = QImage();
    frames_ = 0;
    hide();
}

void ClipView::paintEvent(QPaintEvent*)
{
    if (frame_.isNull())
        return;
    // Rounded as the option pictures under it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 14, 14);
    p.setClipPath(card);
    p.drawImage(rect(), frame_);
}
