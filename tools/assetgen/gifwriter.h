#pragma once

#include <QByteArray>
#include <QImage>
#include <QVector>

namespace assetgen {

// Minimal GIF89a writer: one fixed palette (index 0 transparent, a 6x6x6 colour cube),
// looping animation, uncompressed LZW stream. Output depends only on the frames.
class GifWriter
{
public:
    GifWriter(int width, int height, int delayCentiseconds);
    void addFrame(const QImage& frame);
    QByteArray finish() const;

    static int paletteIndex(QRgb pixel);

private:
    int m_width;
    int m_height;
    int m_delay;
    QVector<QByteArray> m_frames; // palette indices, row by row
};

} // namespace assetgen
