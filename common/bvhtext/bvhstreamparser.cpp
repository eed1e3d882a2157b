/*
 * Turns streamed text into a joint tree and frame records. The feed method cuts the bytes at "||":
 * Start takes an optional leading hierarchy, Skip drops bytes up to the next terminator, and Line
 * gathers units, with pending_ and skipCarry_ carrying what is unfinished from one call to the
 * next. The hierarchy parse fills joints_, which owns the joints, and derives slots_, the flat
 * table that tells emitFrame where each number belongs, so a hierarchy has to arrive before the
 * frames it describes. Results leave through the listener, which receives ownership of each frame
 * record.
 */
#include "common/bvhtext/bvhtext.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

namespace bvhtext {

namespace parser_detail {

const char* const kChannelNames[6] = {"Xposition", "Yposition", "Zposition",
                                      "Xrotation", "Yrotation", "Zrotation"};

inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isChannelChar(char c) {
  return isLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '+';
}
inline bool startsNumber(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.'; }

inline const char* skipBlanks(const char* p, const char* end) {
  while (p < end && isBlank(*p)) ++p;
  return p;
}

// Keyword at p: the text must hold the keyword and then either white space (all of it
// skipped, not running to the end) or, for a brace, anything.
const char* matchKeyword(const char* p, const char* end, const char* kw) {
  size_t n = std::strlen(kw);
  if (static_cast<size_t>(end - p) < n || std::memcmp(p, kw, n) != 0) return nullptr;
  const char* q = p + n;
  // This applies to braces too: a "}" that is the very last byte does not match, and
  // parseHierarchy then stops in front of it with its joints kept.
  if (q == end) return nullptr;
  if (isBlank(*q)) {
    q = skipBlanks(q, end);
    return q == end ? nullptr : q;
  }
  // A brace may touch what follows it, as in "{OFFSET", while "JOINTS" is not taken for JOINT.
  char last = kw[n - 1];
  return (last == '{' || last == '}') ? q : nullptr;
}

// A number as the C library's decimal conversion reads it; 0 and no progress when none.
const char* readNumber(const char* p, const char* end, double* out) {
  const char* q = skipBlanks(p, end);
  const char* s = q;
  // std::from_chars accepts a minus sign but no plus, so "+1.5" is read from the 1.
  if (s < end && *s == '+') ++s;
  double v = 0;
  auto r = std::from_chars(s, end, v, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr != s) {
    *out = v;
    return r.ptr;
  }
  if (r.ec == std::errc::result_out_of_range && r.ptr != s) {
    // Out of the double range: strtod's answer, read from a bounded copy.
    char buf[512];
    size_t len = std::min<size_t>(static_cast<size_t>(r.ptr - q), sizeof(buf) - 1);
    std::memcpy(buf, q, len);
    // strtod stops only at a zero byte or a foreign character, and the fed text need not hold
    // either.
    buf[len] = '\0';
    *out = std::strtod(buf, nullptr);
    return r.ptr;
  }
  *out = 0;
  return p;
}

// A piece that opens with the HIERARCHY keyword is parsed at once (callers feed a
// hierarchy whole); any other text waits for its terminator, so splits do not matter.
inline bool startsHierarchy(const char* p, const char* end) {
  return matchKeyword(p, end, "HIERARCHY") != nullptr;
}

}  // namespace parser_detail

using namespace parser_detail;

const char* channelName(int32_t code) {
  return (code >= 0 && code < 6) ? kChannelNames[code] : nullptr;
}

int32_t channelCode(const char* name, size_t length) {
  for (int32_t c = 0; c < 6; ++c) {
    size_t n = std::strlen(kChannelNames[c]);
    // Only the beginning is compared, with case: "Xposition2" gives 0, "xposition" gives -1.
    if (length >= n && std::memcmp(name, kChannelNames[c], n) == 0) return c;
  }
  return kChannelUnknown;
}

// The row number in kOrders is the returned code, so the rows must keep their order. Channels 0 1
// 2 5 3 4 leave Z X Y in rot, which is row 4. A repeated axis such as X X Y fills rot but matches
// no row.
int rotationOrderCode(const std::vector<int32_t>& channels) {
  static const int32_t kOrders[6][3] = {{kXrotation, kZrotation, kYrotation}, {kYrotation, kXrotation, kZrotation},
                                        {kXrotation, kYrotation, kZrotation}, {kYrotation, kZrotation, kXrotation},
                                        {kZrotation, kXrotation, kYrotation}, {kZrotation, kYrotation, kXrotation}};
  int32_t rot[3];
  size_t n = 0;
  for (int32_t c : channels) {
    if (c < kXrotation || c > kZrotation) continue;
    if (n == 3) return -1;
    rot[n++] = c;
  }
  if (n != 3) return -1;
  for (int i = 0; i < 6; ++i)
    if (rot[0] == kOrders[i][0] && rot[1] == kOrders[i][1] && rot[2] == kOrders[i][2]) return i;
  return -1;
}

// Counterpart of create: the object was placed in raw memory, so destructor and release are two
// separate steps.
void BvhFrameValues::Deleter::operator()(BvhFrameValues* v) const {
  if (!v) return;
  v->~BvhFrameValues();
  ::operator delete(static_cast<void*>(v));
}

// The floats follow the object in the same block, where values() finds them: two joints need
// sizeof(BvhFrameValues) plus 48 bytes. They are zeroed here because a frame line may leave
// channels unwritten.
BvhFrameValues::Ptr BvhFrameValues::create(uint64_t jointCount) {
  size_t bytes = sizeof(BvhFrameValues) + static_cast<size_t>(jointCount) * 6 * sizeof(float);
  void* mem = ::operator new(bytes);
  auto* v = new (mem) BvhFrameValues(jointCount);
  std::memset(v->values(), 0, static_cast<size_t>(jointCount) * 6 * sizeof(float));
  return Ptr(v);
}

BvhStreamParser::BvhStreamParser() = default;

BvhStreamParser::~BvhStreamParser() { clear(); }

// joints_ lists each joint of the tree, children included, so deleting the list frees everything
// without following child pointers. Listener and counters stay as they are; the next text fed is
// treated as the start of a stream.
void BvhStreamParser::clear() {
  for (BvhJoint* j : joints_) delete j;
  joints_.clear();
  slots_.clear();
  pending_.clear();
  mode_ = Mode::Start;
  skipCarry_ = false;
}

// Slot k describes the k-th number of a frame line: joints in list order, each with its channels
// in file order. The slots hold plain joint pointers, so rebuild the table whenever joints_
// changes.
void BvhStreamParser::rebuildChannelTable() {
  slots_.clear();
  for (BvhJoint* j : joints_)
    for (int32_t c : j->channels) slots_.push_back({j, c});
}

void BvhStreamParser::dropJointsFrom(size_t first) {
  for (size_t i = first; i < joints_.size(); ++i) delete joints_[i];
  joints_.resize(first);
}

void BvhStreamParser::adoptTree(BvhJoint* root) {
  // This deletes the joints held so far, so `root` must not belong to this parser's own tree.
  clear();
  if (!root) return;
  std::vector<BvhJoint*> stack{root};
  while (!stack.empty()) {
    BvhJoint* j = stack.back();
    stack.pop_back();
    j->index = joints_.size();
    joints_.push_back(j);
    // Pushed in reverse so that the first child is popped first. A root with children A and C,
    // where A has child B, is listed as root, A, B, C.
    for (auto it = j->children.rbegin(); it != j->children.rend(); ++it) stack.push_back(*it);
  }
  rebuildChannelTable();
}

const char* BvhStreamParser::parseHierarchy(const char* p, const char* end) {
  p = skipBlanks(p, end);
  const char* q = matchKeyword(p, end, "HIERARCHY");
  if (!q) return end;
  p = q;
  // Marks where this block's joints begin, so that a refusal drops these and leaves earlier ones
  // alone.
  const size_t first = joints_.size();
  BvhJoint* current = nullptr;
  BvhJoint* lastNamed = nullptr;
  std::vector<BvhJoint*> stack;
  bool inEndSite = false;
  bool refused = false;
  std::vector<int32_t> scratch;

  auto readName = [&](const char* s, std::string* name) {
    const char* e = s;
    while (e < end && !isBlank(*e)) ++e;
    if (name) name->assign(s, static_cast<size_t>(e - s));
    return skipBlanks(e, end);
  };

  while (p < end) {
    if ((q = matchKeyword(p, end, "ROOT")) || (q = matchKeyword(p, end, "JOINT"))) {
      bool isRoot = (*p == 'R');
      if (!isRoot && !current) {  // a JOINT outside any joint's braces is skipped
        p = readName(q, nullptr);
        continue;
      }
      if (joints_.size() >= kMaxJoints) {
        refused = true;
        break;
      }
      auto* j = new BvhJoint;
      j->index = joints_.size();
      p = readName(q, &j->name);
      if (!isRoot) {
        j->parent = current;
        current->children.push_back(j);
      }
      joints_.push_back(j);
      lastNamed = j;
    } else if ((q = matchKeyword(p, end, "OFFSET"))) {
      double v[3];
      p = q;
      for (double& x : v) p = readNumber(p, end, &x);
      if (current) {
        double* dst = inEndSite ? current->endSiteOffset : current->offset;
        std::memcpy(dst, v, sizeof(v));
      }
      p = skipBlanks(p, end);
    } else if ((q = matchKeyword(p, end, "CHANNELS"))) {
      p = q;
      size_t count = 0;
      while (p < end && isDigit(*p)) {
        // Growth stops once the count is past the cap, so a long run of digits cannot overflow it.
        if (count <= kMaxChannelsPerJoint) count = count * 10 + static_cast<size_t>(*p - '0');
        ++p;
      }
      if (p < end) ++p;
      if (count > kMaxChannelsPerJoint) {
        refused = true;
        break;
      }
      // Names outside any joint go to a throwaway list; they still have to be read to move past
      // them.
      std::vector<int32_t>& channels = current ? current->channels : scratch;
      if (!current) scratch.clear();
      size_t before = channels.size();
      for (size_t i = 0; i < count && p < end; ++i) {
        const char* e = p;
        while (e < end && isChannelChar(*e)) ++e;
        channels.push_back(channelCode(p, static_cast<size_t>(e - p)));
        p = skipBlanks(e, end);
      }
      // A second CHANNELS line for the same joint, or text that ends before all names are read,
      // ends the parse here. The joints read so far are kept.
      if (before != 0 || channels.size() != count) {
        p = end;
        break;
      }
    } else if ((q = matchKeyword(p, end, "End Site"))) {
      p = q;
      if (current) {
        current->hasEndSite = 1;
        inEndSite = true;
        // The brace after End Site then enters the same joint again, and inEndSite sends the next
        // OFFSET to endSiteOffset.
        lastNamed = current;
      }
    } else if ((q = matchKeyword(p, end, "{"))) {
      p = q;
      if (stack.size() >= kMaxNesting) {
        refused = true;
        break;
      }
      // Saves the enclosing joint and enters the last named one. For "ROOT a { JOINT b {" the
      // stack holds null and a, with b current; each closing brace steps back by one.
      stack.push_back(current);
      current = lastNamed;
    } else if ((q = matchKeyword(p, end, "}"))) {
      p = q;
      if (!stack.empty()) {  // an unmatched brace is skipped
        current = stack.back();
        stack.pop_back();
        inEndSite = false;
      }
    } else {
      // Any other word, such as MOTION, ends the block; feed goes on from there.
      break;
    }
  }

  lastRefused_ = refused;
  if (refused) {
    dropJointsFrom(first);
    ++stats_.refusedHierarchies;
    p = end;
  }
  // Done before the listener is called, so that onHierarchy already sees the matching channel
  // table.
  rebuildChannelTable();
  if (!refused && listener_ && !joints_.empty()) listener_->onHierarchy(joints_.front());
  return p;
}

// Extra numbers are ignored and missing ones stay 0. With no joints held, the listener still gets
// a record, with no values in it.
void BvhStreamParser::emitFrame(const char* p, const char* end) {
  if (!listener_) return;
  BvhFrameValues::Ptr frame = BvhFrameValues::create(joints_.size());
  float* out = frame->values();
  const size_t slotCount = slots_.size();
  size_t k = 0;
  auto store = [&](const char* s, const char* e) {
    if (k < slotCount) {
      const BvhChannelSlot& slot = slots_[k];
      if (slot.code >= 0 && slot.code < 6) {
        double v = 0;
        readNumber(s, e, &v);
        // Relies on index being the joint's position in joints_: joint 2 with code 4 lands at 16.
        out[slot.joint->index * 6 + static_cast<uint64_t>(slot.code)] = static_cast<float>(v);
      }
    }
    // Advances even when nothing is stored, so an unknown channel uses up its number and later
    // channels keep their places.
    ++k;
  };
  const char* s = p;
  while (s < end) {
    // Every separator ends one value, so two in a row enclose an empty field read as 0: "1  2"
    // gives slots 0 to 2 the values 1, 0, 2.
    const char* sep = static_cast<const char*>(std::memchr(s, separator_, static_cast<size_t>(end - s)));
    if (!sep) break;
    store(s, sep);
    s = sep + 1;
  }
  if (s < end) {
    const char* t = skipBlanks(s, end);
    // A remainder such as a trailing CR takes no slot.
    if (t < end && startsNumber(*t)) store(t, end);
  }
  listener_->onFrame(std::move(frame));
}

// Receives a unit without its terminator. Blank units yield nothing, and text that is neither
// number nor hierarchy is passed over by parseHierarchy.
void BvhStreamParser::completeUnit(const char* p, const char* end) {
  const char* q = skipBlanks(p, end);
  if (q == end) return;
  if (startsNumber(*q))
    emitFrame(q, end);
  else
    parseHierarchy(q, end);
}

const char* BvhStreamParser::findTerminator(const char* p, const char* end) const {
  // The terminator is "||".
  while (p + 1 < end) {
    // The last byte is left out of the search so that bar[1] can be read.
    const char* bar = static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(end - p - 1)));
    if (!bar) return nullptr;
    if (bar[1] == '|') return bar;
    p = bar + 1;
  }
  return nullptr;
}

bool BvhStreamParser::feed(const char* text, size_t length) {
  if (!text) return true;
  const char* p = text;
  const char* end = text + length;
  while (p < end) {
    switch (mode_) {
      case Mode::Start: {
        const char* q = skipBlanks(p, end);
        if (q == end) return true;
        // Without a leading hierarchy, everything up to the first terminator is dropped, so a
        // stream joined in mid-line yields no cut-off frame.
        p = startsHierarchy(q, end) ? parseHierarchy(q, end) : q;
        mode_ = Mode::Skip;
        skipCarry_ = false;
        break;
      }
      case Mode::Skip: {
        // The terminator was split between two pieces: its first bar ended the previous one.
        if (skipCarry_ && *p == '|') {
          ++p;
          skipCarry_ = false;
          mode_ = Mode::Line;
          break;
        }
        const char* t = findTerminator(p, end);
        if (t) {
          p = t + 2;
          skipCarry_ = false;
          mode_ = Mode::Line;
          break;
        }
        skipCarry_ = (end[-1] == '|');
        return true;
      }
      case Mode::Line: {
        // Same split in Line mode: the first bar is already in pending_ and has to come off before
        // the unit is parsed.
        if (!pending_.empty() && pending_.back() == '|' && *p == '|') {
          pending_.pop_back();
          completeUnit(pending_.data(), pending_.data() + pending_.size());
          pending_.clear();
          ++p;
          break;
        }
        if (pending_.empty()) {
          const char* q = skipBlanks(p, end);
          if (q == end) return true;
          if (startsHierarchy(q, end)) {
            p = parseHierarchy(q, end);
            mode_ = Mode::Skip;
            skipCarry_ = false;
            break;
          }
          p = q;
        }
        const char* t = findTerminator(p, end);
        if (t) {
          if (pending_.empty()) {
            completeUnit(p, t);
          } else if (pending_.size() + static_cast<size_t>(t - p) > kMaxPendingBytes) {
            // The end of the overlong line is known here, so only that line is lost and Line mode
            // goes on.
            pending_.clear();
            ++stats_.droppedPending;
          } else {
            pending_.append(p, static_cast<size_t>(t - p));
            completeUnit(pending_.data(), pending_.data() + pending_.size());
            pending_.clear();
          }
          p = t + 2;
          break;
        }
        size_t n = static_cast<size_t>(end - p);
        if (pending_.size() + n > kMaxPendingBytes) {
          pending_.clear();
          pending_.shrink_to_fit();
          ++stats_.droppedPending;
          // The line's end has not arrived yet, so its remaining bytes must be skipped or they
          // would be read as a new frame.
          mode_ = Mode::Skip;
          skipCarry_ = (end[-1] == '|');
          return true;
        }
        pending_.append(p, n);
        return true;
      }
    }
  }
  return true;
}

}  // namespace bvhtext
