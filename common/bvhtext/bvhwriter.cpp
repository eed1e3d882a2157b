/*
 * Formats a joint list and float rows as BVH text and writes them to a C file. BvhFileWriter keeps
 * the skeleton in its own parser, whose joint list feeds appendHeader and whose channel table
 * feeds tposeValues. Skeleton, frame count and T-pose mode must be set before open, which writes
 * the header and the optional head line; writeFrame then adds rows, and close adds the optional
 * tail line. Write errors are not reported along the way but gathered by close.
 */
#include "common/bvhtext/bvhtext.h"

#include <charconv>
#include <cstring>

namespace bvhtext {

namespace writer_detail {

inline void indent(std::string& out, int n) {
  if (n > 0) out.append(static_cast<size_t>(n), '\t');
}

// printf("%g") of a double.
inline void appendGNumber(std::string& out, double value) {
  // Six significant digits with sign and exponent, as in "-1.23457e-308", fit easily, so the
  // result needs no error check.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, 6);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

void appendOffset(std::string& out, const double v[3]) {
  out += "OFFSET ";
  appendGNumber(out, v[0]);
  out += ' ';
  appendGNumber(out, v[1]);
  out += ' ';
  appendGNumber(out, v[2]);
  out += '\n';
}

}  // namespace writer_detail

using namespace writer_detail;

void appendG(std::string& out, double value) {
  appendGNumber(out, value);
  out += ' ';
}

void appendFrameLine(std::string& out, const float* values, size_t count) {
  char buf[64];
  for (size_t i = 0; i < count; ++i) {
    // One byte is held back for the blank added after the number.
    auto r = std::to_chars(buf, buf + sizeof(buf) - 1, static_cast<double>(values[i]),
                           std::chars_format::general, 6);
    *r.ptr++ = ' ';
    out.append(buf, static_cast<size_t>(r.ptr - buf));
  }
  out += "\r\n";
}

float frameTimeFor(double hz) {
  float f = static_cast<float>(hz);
  // Written as a negated comparison so that NaN also gives 0.01.
  if (!(f > 0.0f)) return 0.01f;
  return 1.0f / f;
}

float frameTimeFor(double hz, int ratio)
{
    float f = static_cast<float>(hz);
    if (!(f > 0.0f))
        return 0.01f;
    // With ratio 4 at 240 Hz a frame lasts 4/240, about 0.0167 seconds.
    return static_cast<float>(ratio < 1 ? 1 : ratio) / f;
}

// Needs the joints in pre-order, since nesting is worked out from each joint and the one after it.
// d carries the indent level to the next joint.
void appendHeader(std::string& out, const std::vector<BvhJoint*>& joints, int frameCount,
                  float frameTime) {
  out += "HIERARCHY\n";
  int d = 0;
  const size_t n = joints.size();
  for (size_t i = 0; i < n; ++i) {
    const BvhJoint* j = joints[i];
    const int jd = d;
    if (!j->parent) {
      out += "ROOT ";
    } else {
      indent(out, jd);
      out += "JOINT ";
    }
    out += j->name;
    out += '\n';
    const int e = jd + 1;
    indent(out, e - 1);
    out += "{\n";
    indent(out, e);
    appendOffset(out, j->offset);
    indent(out, e);
    out += "CHANNELS ";
    out += std::to_string(j->channels.size());
    out += ' ';
    for (int32_t c : j->channels) {
      const char* name = channelName(c);
      // A null name must not be appended. The substitute keeps the number of names equal to the
      // count, and channelCode reads it back as unknown.
      out += name ? name : "Unknown";
      out += ' ';
    }
    out += '\n';
    const BvhJoint* next = (i + 1 < n) ? joints[i + 1] : nullptr;
    // The next joint is written inside this one only when it is this joint's child; a joint
    // without End Site and without children (a prop) closes like a leaf.
    if (next && next->parent == j) {
        d = jd + 1;
        continue;
    }
    // Reached only when no child follows, so a joint with children gets no End Site block.
    if (j->hasEndSite) {
      indent(out, jd + 1);
      out += "End Site\n";
      indent(out, jd + 1);
      out += "{\n";
      indent(out, jd + 2);
      appendOffset(out, j->endSiteOffset);
      indent(out, jd + 1);
      out += "}\n";
    }
    // Close this joint and its ancestors up to the next joint's parent (all, after the last).
    const BvhJoint* stop = next ? next->parent : nullptr;
    const BvhJoint* a = j;
    int level = jd;
    // For root, A, B, C with B under A and C under root, B closes at level 2 and A at level 1. The
    // walk stops at root with level 0, so C is written at level 1.
    while (a && a != stop) {
      indent(out, level);
      out += "}\n";
      a = a->parent;
      --level;
    }
    d = level + 1;
  }
  out += "MOTION\n";
  out += "Frames: ";
  out += std::to_string(frameCount);
  out += '\n';
  // Eight decimals, as the solver's own BVH: three would make 120 Hz play at 125 frames a second.
  char buf[64];
  std::snprintf(buf, sizeof(buf), "Frame Time: %.8f\n", static_cast<double>(frameTime));
  out += buf;
}

// Follows the channel table, so the row lines up with CHANNELS. Position codes 0 to 2 index the
// offset directly: offset 0 95 0 with six channels, positions first, gives 0 95 0 0 0 0.
std::vector<float> tposeValues(const BvhStreamParser& parser) {
  std::vector<float> values;
  values.reserve(parser.channelCount());
  const BvhChannelSlot* table = parser.channelTable();
  for (size_t k = 0; k < parser.channelCount(); ++k) {
    int32_t c = table[k].code;
    values.push_back((c >= 0 && c < 3) ? static_cast<float>(table[k].joint->offset[c]) : 0.0f);
  }
  return values;
}

// Closes the file without the tail T-pose line, which only close writes.
BvhFileWriter::~BvhFileWriter() {
  if (file_) std::fclose(file_);
}

void BvhFileWriter::writeText(const std::string& text) {
  // The result is not checked here because the stream keeps its error flag, which close reads.
  if (file_ && !text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
}

bool BvhFileWriter::open(const std::string& path, float frameTime) {
  // Must come before fopen: if `path` is the file already open, its tail line and buffered bytes
  // have to be written before "wb" empties it.
  if (file_) close();
  return open(std::fopen(path.c_str(), "wb"), frameTime);
}

std::string BvhFileWriter::headerText(int frameCount) const
{
    std::vector<BvhJoint*> joints;
    joints.reserve(parser_.jointCount());
    for (size_t i = 0; i < parser_.jointCount(); ++i)
        joints.push_back(parser_.joint(i));
    std::string out;
    appendHeader(out, joints, frameCount, frameTime_);
    return out;
}

bool BvhFileWriter::open(std::FILE* file, float frameTime)
{
    if (file_)
        close();
    file_ = file;
    lines_ = 0;
    headerBytes_ = 0;
    if (!file_)
        return false;
    // Set before headerText, which prints it.
    frameTime_ = frameTime;
    line_ = headerText(frameCount_);
    headerBytes_ = line_.size();
    writeText(line_);
    tpose_.clear();
    // Filled only here, so a mode switched on after open would give an empty tail line.
    if (tposeMode_ != 0)
        tpose_ = tposeValues(parser_);
    if (tposeMode_ == 1 || tposeMode_ == 3)
        writeFrame(tpose_.data(), tpose_.size());
    return true;
}

void BvhFileWriter::writeFrame(const float* values, size_t count) {
  if (!file_) return;
  line_.clear();
  appendFrameLine(line_, values, count);
  writeText(line_);
  ++lines_;
}

bool BvhFileWriter::close()
{
    if (!file_)
        return false;
    if (tposeMode_ == 2 || tposeMode_ == 3)
        writeFrame(tpose_.data(), tpose_.size());
    // Read before fclose, after which the stream may no longer be touched. The file is closed even
    // when a write failed.
    const bool written = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
}

}  // namespace bvhtext
