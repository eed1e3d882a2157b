#pragma once
// Plays the wizard's instruction clips. `ClipPlayer` is what the option pictures play through
// (tests put a double in its place); `MediaClipPlayer` plays through the media service, and
// `ClipView` paints the frames it is given, so clips show on any X server.
#include <QAbstractVideoSurface>
#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

class QMediaPlayer;

class ClipPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Plays `file` into `surface`; `finished` follows its end, or a failure to play it.
    virtual void play(const QString& file, QAbstractVideoSurface* surface) = 0;
    virtual void stop() = 0;

signals:
    void finished();
};

class MediaClipPlayer : public ClipPlayer
{
    Q_OBJECT
public:
    using ClipPlayer::ClipPlayer;
    void play(const QString& file, QAbstractVideoSurface* surface) override;
    void stop() override;

private:
    void finishLater();

    QMediaPlayer* player_ = nullptr;  // made on the first clip: the media service is slow to load
    bool active_ = false;
    int clip_ = 0;  // a later play or stop outdates a pending end
};

// A surface that hands each frame on as an image.
class ClipSurface : public QAbstractVideoSurface
{
    Q_OBJECT
public:
    using QAbstractVideoSurface::QAbstractVideoSurface;
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(
        QAbstractVideoBuffer::HandleType type = QAbstractVideoBuffer::NoHandle) const override;
    bool present(const QVideoFrame& frame) override;

signals:
    void frameReady(const QImage& image);
};

// Shows the frames of its surface scaled to its size; hidden until the first frame comes.
class ClipView : public QWidget
{
    Q_OBJECT
public:
    explicit ClipView(QWidget* parent = nullptr);
    ClipSurface* surface() { return &surface_; }
    int frameCount() const { return frames_; }
    // Takes frames from now on.
    void open();
    // Forgets the last frame, takes no more and hides.
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClipSurface surface_;
    QImage frame_;
    int frames_ = 0;
    bool open_ = false;
};
