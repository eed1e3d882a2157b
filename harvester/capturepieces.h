#pragma once
// Cuts a recording's capture into pieces that end where a frame ends, as the device codec's
// scanner finds frames in the whole byte stream. The solver scans each push on its own and
// drops a frame cut off at the end of one, so a capture handed over in these pieces loses
// nothing, while the solver's queue holds one piece's frames instead of the whole take's.
#include <cstddef>
#include <cstdint>

#include "zucore/comm/internal/parsers.h"

class CapturePieces
{
public:
    static constexpr size_t kDefaultPieceBytes = 64 * 1024;

    // data must outlive this object. Pieces are about pieceBytes long: they run to the end
    // of the last frame found in the next pieceBytes, or further when none ends there.
    CapturePieces(const uint8_t* data, size_t size, size_t pieceBytes = kDefaultPieceBytes);

    // The next piece; false once every byte was handed out. The bytes after the last
    // frame (noise, a cut-off frame) come last, in a piece of their own.
    bool next(const uint8_t** piece, size_t* length);

private:
    zucore::comm::kova::MsgParser scanner_;
    const uint8_t* data_;
    size_t size_;
    size_t pieceBytes_;
    size_t fed_ = 0;  // bytes given to the scanner
    size_t handed_ = 0;  // bytes handed out in pieces
};
