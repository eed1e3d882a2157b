#include "tools/assetgen/wavwriter.h"

#include <QtGlobal>
#include <cmath>

namespace assetgen {

namespace wavw {

void put32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

} // namespace wavw

QByteArray synthTone(double frequency, int milliseconds, double amplitude, int sampleRate)
{
    const int samples = qMax(0, int(qint64(sampleRate) * milliseconds / 1000));
    const int fade = qMax(1, sampleRate / 200);
    const quint32 dataBytes = quint32(samples) * 2;
    QByteArray out;
    out.append("RIFF");
    wavw::put32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    wavw::put32(out, 16);
    wavw::put16(out, 1);          // PCM
    wavw::put16(out, 1);          // mono
    wavw::put32(out, quint32(sampleRate));
    wavw::put32(out, quint32(sampleRate) * 2);
    wavw::put16(out, 2);
    wavw::put16(out, 16);
    out.append("data");
    wavw::put32(out, dataBytes);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < samples; ++i) {
        double gain = amplitude;
        if (i < fade)
            gain *= double(i) / fade;
        else if (samples - 1 - i < fade)
            gain *= double(samples - 1 - i) / fade;
        const double v = gain * std::sin(2.0 * pi * frequency * i / sampleRate);
        wavw::put16(out, quint16(qint16(std::lround(v * 32767.0))));
    }
    return out;
}

} // namespace assetgen
