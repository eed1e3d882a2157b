#pragma once
// Cuts a recording's capture into pieces of whole frames, as the device codec's scanner finds
// frames in the whole byte stream. The solver scans each push on its own and drops a frame cut
// off at the end of one, so a capture handed over in these pieces loses no frame, while the
// solver's queue holds one piece's frames instead of the whole take's. Bytes that are no part
// of a frame that checks (noise, a broken or cut-off frame, a damaged stretch) are left out
// and counted.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "zucore/comm/internal/parsers.h"

class CapturePieces
{
public:
    static constexpr size_t kDefaultPieceBytes = 64 * 1024;

    // data must outlive this object. A piece is a run of frames that follow each other without
    // a gap, about pieceBytes long at most (it ends with the frame that reaches pieceBytes).
    CapturePieces(const uint8_t* data, size_t size, size_t pieceBytes = kDefaultPieceBytes);

    // The next piece; false once every frame was handed out.
    bool next(const uint8_t** piece, size_t* length);

    // Bytes left out so far: those before, between and after the frames handed out (all of
    // them once next() has returned false).
    size_t skippedBytes() const { return skipped_; }

private:
    struct Extent {
        size_t at, length;
    };
    // Feeds the scanner the next stretch of the data; false when all was fed.
    bool feed();

    zucore::comm::kova::MsgParser scanner_;
    const uint8_t* data_;
    size_t size_;
    size_t pieceBytes_;
    size_t fed_ = 0;  // bytes given to the scanner
    size_t handed_ = 0;  // the end of the last piece handed out
    size_t skipped_ = 0;
    std::deque<Extent> found_;  // frames found and not handed out yet, in stream order
};
