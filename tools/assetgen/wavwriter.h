#pragma once

#include <QByteArray>

namespace assetgen {

// 16-bit mono PCM WAV of a sine tone with 5 ms fades at both ends.
QByteArray synthTone(double frequency, int milliseconds, double amplitude = 0.5,
                     int sampleRate = 44100);
// A two-tone chime: the first tone, then the second, each `milliseconds` long and decaying,
// in one 16-bit mono PCM WAV.
QByteArray synthChime(double first, double second, int milliseconds, int sampleRate = 44100);

} // namespace assetgen
