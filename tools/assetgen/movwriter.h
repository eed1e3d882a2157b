#pragma once
// A minimal QuickTime movie writer: one Motion-JPEG video track at a fixed frame rate.
// The file is "ftyp", then "mdat" with the frames, then "moov"; every time stamp is zero,
// so the same frames give byte-identical files.
#include <QByteArray>
#include <QImage>
#include <QVector>

namespace assetgen {

class MovWriter
{
public:
    MovWriter(int width, int height, int framesPerSecond, int quality = 85);
    // Encodes one frame as baseline JPEG; false when no JPEG writer is present.
    bool addFrame(const QImage& frame);
    int frameCount() const { return frames_.size(); }
    QByteArray finish() const;

private:
    int width_;
    int height_;
    int fps_;
    int quality_;
    QVector<QByteArray> frames_;
};

// One frame of the rotation clips: a sensor module drawn in perspective at time t (seconds).
// `motion` "eight" sweeps it in a figure of eight; "axes" turns it once about x, y and z in
// turn over `duration` seconds. An unknown motion gives a null image.
QImage renderSensorFrame(const QString& motion, double t, double duration, int width, int height);

}  // namespace assetgen
