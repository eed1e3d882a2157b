// The device codec's scanner and motion unpacking, as KVLib uses them on pushed blocks.
#include "external/kvlib/src/wire.h"

#include "zucore/comm/internal/msgids.h"
#include "zucore/comm/internal/parsers.h"

namespace kvlib {

FrameScanner::FrameScanner()
    : p_(std::make_unique<zucore::comm::kova::MsgParser>()),
      spare_(std::make_unique<zucore::comm::kova::MsgParser>()) {}

FrameScanner::~FrameScanner() = default;

void FrameScanner::feed(const uint8_t* data, size_t len) { p_->feed(data, len); }

bool FrameScanner::next(const uint8_t** frame, size_t* len, bool* motion) {
    uint32_t id;
    if (!p_->current(&id, frame, len)) return false;
    *motion = id == zucore::comm::kMsgMotion && *len == kMotionFrameLen;
    if (*motion) {
        // the frame stays valid until the next pop: hand it out first
        static thread_local uint8_t copy[kMotionFrameLen];
        for (size_t i = 0; i < kMotionFrameLen; ++i) copy[i] = (*frame)[i];
        *frame = copy;
    }
    p_->pop();
    return true;
}

uint64_t FrameScanner::finish() {
    uint64_t skipped = p_->badFrames() - badSeen_;
    if (p_->heldBytes() > 0) {
        // a partial frame at the end of the block: dropped with the block
        ++skipped;
        p_->takeStateFrom(*spare_);
    }
    badSeen_ = p_->badFrames();
    return skipped;
}

void wireUnpackMotion(const uint8_t* frame, Sample out[2]) {
    zucore::comm::HWCP_QUATERNION s[2];
    zucore::comm::unpackMotion(frame + 4, s);
    for (int k = 0; k < 2; ++k) {
        out[k].q[0] = s[k].w;
        out[k].q[1] = s[k].x;
        out[k].q[2] = s[k].y;
        out[k].q[3] = s[k].z;
        for (int i = 0; i < 3; ++i) {
            out[k].acc[i] = s[k].first[i];
            out[k].gyro[i] = s[k].second[i];
        }
    }
}

}  // namespace kvlib
