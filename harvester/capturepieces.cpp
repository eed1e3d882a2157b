#include "harvester/capturepieces.h"

#include <algorithm>

CapturePieces::CapturePieces(const uint8_t* data, size_t size, size_t pieceBytes)
    : data_(data)
    , size_(data ? size : 0)
    , pieceBytes_(std::max<size_t>(pieceBytes, 1))
{}

bool CapturePieces::next(const uint8_t** piece, size_t* length)
{
    size_t end = handed_;
    while (end == handed_ && fed_ < size_) {
        const size_t n = std::min(pieceBytes_, size_ - fed_);
        scanner_.feed(data_ + fed_, n);
        fed_ += n;
        uint32_t id = 0;
        const uint8_t* frame = nullptr;
        size_t frameLen = 0;
        while (scanner_.current(&id, &frame, &frameLen)) {
            end = static_cast<size_t>(scanner_.currentStreamOffset()) + frameLen;
            scanner_.pop();
        }
    }
    if (end == handed_)
        end = size_;  // what follows the last frame
    if (end <= handed_)
        return false;
    *piece = data_ + handed_;
    *length = end - handed_;
    handed_ = end;
    return true;
}
