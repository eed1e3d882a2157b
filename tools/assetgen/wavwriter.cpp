/*
 * Builds complete WAV files in memory: a header for 16-bit mono PCM, then samples computed one by
 * one from sine functions. The two put helpers append integers low byte first, as RIFF requires,
 * and the header and the sample loops both go through them. The data size is written before any
 * sample exists, so each synth function fixes its sample count first and its loop must append
 * exactly that many.
 */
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

QByteArray header(int sampleRate, quint32 dataBytes)
{
    QByteArray out;
    out.append("RIFF");
    // The RIFF size leaves out the 8 bytes before its own end: 4 for WAVE, 24 for the fmt chunk
    // and 8 for the data chunk's header make the 36.
    put32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, quint32(sampleRate));
    put32(out, quint32(sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data");
    put32(out, dataBytes);
    return out;
}

} // namespace wavw

QByteArray synthChime(double first, double second, int milliseconds, int sampleRate)
{
    // The 64-bit product keeps long tones from overflowing int, and the minimum of 1 keeps the
    // division by each defined.
    const int each = qMax(1, int(qint64(sampleRate) * milliseconds / 1000));
    const int fade = qMax(1, sampleRate / 200);
    QByteArray out = wavw::header(sampleRate, quint32(2 * each) * 2);
    const double pi = 3.14159265358979323846;
    for (int tone = 0; tone < 2; ++tone) {
        const double f = tone == 0 ? first : second;
        for (int i = 0; i < each; ++i) {
            // A soft attack, then an exponential decay like a struck bar.
            double gain = 0.45 * std::exp(-3.0 * double(i) / each);
            if (i < fade)
                gain *= double(i) / fade;
            else if (each - 1 - i < fade)
                gain *= double(each - 1 - i) / fade;
            const double v =
                gain * (std::sin(2.0 * pi * f * i / sampleRate) + 0.25 * std::sin(4.0 * pi * f * i / sampleRate));
            // The two sines together stay within 1.25, so with a gain of at most 0.45 no sample
            // exceeds about 14745.
            wavw::put16(out, quint16(qint16(std::lround(v * 32767.0 / 1.25))));
        }
    }
    return out;
}

QByteArray synthTone(double frequency, int milliseconds, double amplitude, int sampleRate)
{
    // Unlike the chime, a zero or negative length gives a valid header with no samples.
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
