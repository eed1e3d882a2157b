/*
 * Turns one output frame into the bytes a broadcast channel sends, either as an unchanged copy or
 * as text. The text forms print the 4-byte floats that follow the frame header, and take their
 * number from the frame itself. Each call replaces what the caller's buffer held, and a frame
 * whose header cannot be read still gives the bare terminator, "||" or a line feed.
 */
#include "app/output/motionsocketencoder.h"

#include <QString>
#include <cstring>

#include "zucore/solver/outputframe.h"

using zucore::solver::OutputFrameHeader;
using zucore::solver::FrameHeaderMode;

namespace broadcast {

// A name that fills all 32 bytes has no closing zero, so the scan is bounded by the field as well.
QByteArray frameNameField(const char* name)
{
    size_t n = 0;
    while (n < 32 && name[n] != 0) ++n;
    return QByteArray(name, static_cast<int>(n));
}

}  // namespace broadcast

namespace {

// Copied with memcpy because the frame may not be aligned for a float. The index is not checked;
// callers keep it inside the frame.
float encLoadFloat(const char* frame, int index)
{
    float v;
    std::memcpy(&v, frame + zucore::solver::kFrameHeaderSize + 4 * index, 4);
    return v;
}

}  // namespace

void YTMotionSocketBinaryEncoder::encodeBvh(const char* frame, int length, QByteArray& out, unsigned int)
{
    // QByteArray takes a negative size as a request to measure a zero-ended string, which a frame
    // is not, so it is turned into 0.
    out = QByteArray(frame, length < 0 ? 0 : length);
}

void YTMotionSocketBinaryEncoder::encodeCalc(const char* frame, int length, QByteArray& out)
{
    out = QByteArray(frame, length < 0 ? 0 : length);
}

void YTMotionSocketTextEncoder::encodeBvh(const char* frame, int length, QByteArray& out, unsigned int)
{
    out.clear();
    OutputFrameHeader h;
    if (!zucore::solver::readOutputFrameHeader(frame, length < 0 ? 0 : static_cast<size_t>(length), h,
                                               FrameHeaderMode::Strict)) {
        out = "||";
        return;
    }
    // Only an estimate to save reallocations; longer values still fit because the array grows.
    out.reserve(16 + 8 * h.valuesAvailable);
    out += QByteArray::number(h.avatarIndex);
    out += ' ';
    out += QString::fromUtf8(broadcast::frameNameField(h.name)).toLocal8Bit();
    out += ' ';
    for (int i = 0; i < h.valuesAvailable; ++i) {
        const QByteArray value = QByteArray::number(static_cast<double>(encLoadFloat(frame, i)), 'f', 2);
        // A small negative value rounds to zero: it reads as "0.00", never "-0.00".
        out += value == "-0.00" ? QByteArray("0.00") : value;
        out += ' ';
    }
    out += "||";
}

void YTMotionSocketTextEncoder::encodeCalc(const char* frame, int length, QByteArray& out)
{
    out.clear();
    if (!frame || length < zucore::solver::kFrameHeaderSize) {
        out = "\n";
        return;
    }
    // The count is the 32-bit word at offset 6 whatever the layout; values past the given
    // length are not read.
    const int64_t total = zucore::solver::calculationFrameLength(frame);
    // Whole floats that fit after the header: 10 bytes there give 2, and the odd 2 bytes are
    // ignored. If the frame claims 5 values, the limit below still prints 2.
    const int64_t room = (length - zucore::solver::kFrameHeaderSize) / 4;
    int64_t count = total < 0 ? room : (total - zucore::solver::kFrameHeaderSize) / 4;
    if (count > room) count = room;
    out.reserve(static_cast<int>(1 + 12 * count));
    for (int i = 0; i < count; ++i) {
        out += QString::number(static_cast<double>(encLoadFloat(frame, i)), 'g', 6).toLocal8Bit();
        out += ' ';
    }
    out += '\n';
}
