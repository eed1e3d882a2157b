/*
 * Hands out a capture as runs of adjoining whole frames. next() draws on found_, the extents of
 * frames already scanned, and calls feed() for another stretch when that runs dry, so scanning
 * goes only as far as the current piece needs. Pieces point into the caller's data and are not
 * copies.
 */
#include "harvester/capturepieces.h"

#include <algorithm>

// Null data counts as empty, and a piece size of 0 becomes 1 so that each feed moves forward.
CapturePieces::CapturePieces(const uint8_t* data, size_t size, size_t pieceBytes)
    : data_(data)
    , size_(data ? size : 0)
    , pieceBytes_(std::max<size_t>(pieceBytes, 1))
{}

bool CapturePieces::feed()
{
    if (fed_ >= size_)
        return false;
    const size_t n = std::min(pieceBytes_, size_ - fed_);
    scanner_.feed(data_ + fed_, n);
    fed_ += n;
    uint32_t id = 0;
    const uint8_t* frame = nullptr;
    size_t frameLen = 0;
    while (scanner_.current(&id, &frame, &frameLen)) {
        // Only position and length are kept, since the frame is popped right after.
        found_.push_back({static_cast<size_t>(scanner_.currentStreamOffset()), frameLen});
        scanner_.pop();
    }
    return true;
}

bool CapturePieces::next(const uint8_t** piece, size_t* length)
{
    size_t from = 0, end = 0;
    bool started = false;
    for (;;) {
        while (!found_.empty()) {
            const Extent e = found_.front();
            if (e.at < handed_ || e.at + e.length > size_) {  // not a frame of this stream's bytes
                found_.pop_front();
                continue;
            }
            // With pieceBytes 100 and 60-byte frames at 0, 60 and 120, the second joins because 60
            // < 100; at the third the run is already 120 long, so the piece is 0 to 120 and the
            // third frame starts the next one.
            if (!started) {
                started = true;
                from = end = e.at;
            } else if (e.at != end || end - from >= pieceBytes_) {
                break;  // a gap, or the piece is long enough
            }
            end = e.at + e.length;
            found_.pop_front();
        }
        if (!found_.empty() || !feed())
            break;
    }
    if (!started) {  // no frame left: what remains is skipped
        skipped_ += size_ - std::min(size_, handed_);
        handed_ = size_;
        return false;
    }
    // Adds the gap between the previous piece's end and this one's start.
    skipped_ += from - handed_;
    handed_ = end;
    *piece = data_ + from;
    *length = end - from;
    return true;
}
