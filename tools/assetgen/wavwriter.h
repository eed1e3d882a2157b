#pragma once

#include <QByteArray>

namespace assetgen {

// 16-bit mono PCM WAV of a sine tone with 5 ms fades at both ends.
QByteArray synthTone(double frequency, int milliseconds, double amplitude = 0.5,
                     int sampleRate = 44100);

} // namespace assetgen
