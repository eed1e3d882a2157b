// BVH text: arbitrary text in random splits; frame lines after a whole hierarchy give the
// same frames for any split; writer/parser round trip of a skeleton built from the input;
// the whole-file document loader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/bvhtext/bvhdocument.h"
#include "common/bvhtext/bvhtext.h"

using namespace bvhtext;

namespace {

// Puts one input through four independent parts and aborts when a rule is broken. Bytes 0 and 1
// become the seed for the splits. The bytes after them are the text for parts 1, 2 and 4, and are
// read again as skeleton bytes in part 3. Each part makes its own parsers or documents, so no
// parser state passes from one to the next.
struct Frames : BvhStreamParser::Listener {
  std::vector<std::vector<float>> got;
  void onFrame(BvhFrameValues::Ptr f) override {
    // The values are copied out, so comparing after the feed does not depend on f still being
    // alive.
    got.emplace_back(f->values(), f->values() + f->valueCount());
  }
  void onHierarchy(BvhJoint*) override {}
};

// A repeatable number sequence: the same seed gives the same splits, so a failing input fails
// again.
struct Splitter {
  uint32_t state;
  // left must not be 0, as it becomes the divisor. The result lies between 1 and the smaller of
  // left and 97, so a feed always advances and never passes the end. From state 0 the new state is
  // 12345, shifted 48; with 10 bytes left that gives 48 % 10 + 1 = 9.
  size_t next(size_t left) {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 8) % std::min<size_t>(left, 97);
  }
};

void feedSplit(BvhStreamParser& p, const std::string& s, uint32_t seed) {
  Splitter sp{seed};
  for (size_t at = 0; at < s.size();) {
    size_t n = sp.next(s.size() - at);
    p.feed(s.data() + at, n);
    at += n;
  }
}

// Compares bits, not numbers: a NaN equals the same NaN, while 0 and -0 differ.
bool sameFrames(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].size() != b[i].size() || (!a[i].empty() && std::memcmp(a[i].data(), b[i].data(), a[i].size() * 4) != 0))
      return false;
  return true;
}

// Builds depth first, taking up to four bytes a joint through the shared p. Once the input is used
// up, bytes read as 0, which means no children, so the recursion ends.
BvhJoint* buildTree(const uint8_t*& p, const uint8_t* end, BvhJoint* parent, int depth, int& serial) {
  auto* j = new BvhJoint;
  j->parent = parent;
  j->name = "J" + std::to_string(serial++);
  uint8_t b = p < end ? *p++ : 0;
  // Quarter steps from -32 to 31.75 need at most two decimals, which lets part 3 compare offsets
  // exactly.
  for (int i = 0; i < 3; ++i) j->offset[i] = (p < end ? static_cast<int8_t>(*p++) : 0) / 4.0;
  static const int32_t orders[6][3] = {{5, 3, 4}, {3, 4, 5}, {4, 3, 5}, {5, 4, 3}, {3, 5, 4}, {4, 5, 3}};
  // b = 80 on an inner joint: bit 0x40 adds 0, 1, 2, then 80 % 6 = 2 appends 4, 3, 5, and (80 >>
  // 3) % 3 = 1 asks for one child.
  if (!parent || (b & 0x40)) j->channels = {0, 1, 2};
  for (int32_t c : orders[b % 6]) j->channels.push_back(c);
  // The limits are tested before the children are made, so siblings already counted can take
  // serial a little past 300.
  int kids = (depth < 40 && serial < 300) ? (b >> 3) % 3 : 0;
  if (kids == 0) {
    j->hasEndSite = 1;
    j->endSiteOffset[1] = (b & 7) * 0.5;
    return j;
  }
  for (int k = 0; k < kids; ++k) j->children.push_back(buildTree(p, end, j, depth + 1, serial));
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t seed = data[0] | (data[1] << 8);
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  // 1. Arbitrary text, arbitrary splits, with and without a listener.
  {
    BvhStreamParser p;
    Frames f;
    if (seed & 1) p.setListener(&f);
    feedSplit(p, text, seed);
    for (size_t i = 0; i < p.jointCount(); ++i)
      if (p.joint(i)->index != i) abort();
    for (const auto& fr : f.got)
      if (fr.size() != p.jointCount() * 6 && fr.size() > p.jointCount() * 6) abort();
  }

  // 2. Hierarchy (up to the first '#') fed whole, then frame-like text in any split.
  size_t cut = text.find('#');
  if (cut != std::string::npos) {
    std::string hierarchy = text.substr(0, cut);
    std::string rest;
    static const char alphabet[] = "0123456789.-+ |\n e";
    // The cast keeps the index from going negative for bytes above 127, and the - 1 leaves out the
    // closing NUL. 'A' is 65, and 65 % 18 = 11 picks '-'.
    for (size_t i = cut + 1; i < text.size(); ++i)
      rest += alphabet[static_cast<uint8_t>(text[i]) % (sizeof(alphabet) - 1)];
    Frames whole, split;
    BvhStreamParser a, b;
    a.setListener(&whole);
    b.setListener(&split);
    // Both parsers get the hierarchy in one call, so a difference in frames can only come from how
    // rest is split.
    a.feed(hierarchy.data(), hierarchy.size());
    b.feed(hierarchy.data(), hierarchy.size());
    a.feed(rest.data(), rest.size());
    feedSplit(b, rest, seed ^ 0x5a5a);
    if (!sameFrames(whole.got, split.got)) abort();
  }

  // 3. Writer text of a skeleton built from the input reads back to the same tree.
  {
    const uint8_t* p = data + 2;
    int serial = 0;
    BvhJoint* root = buildTree(p, data + size, nullptr, 0, serial);
    BvhStreamParser owner;
    owner.adoptTree(root);
    std::vector<BvhJoint*> joints;
    for (size_t i = 0; i < owner.jointCount(); ++i) joints.push_back(owner.joint(i));
    std::string out;
    appendHeader(out, joints, 0, 0.01f);
    BvhStreamParser back;
    back.feed(out.data(), out.size());
    // Equal counts come first, since the loop indexes both parsers with the same i.
    if (back.jointCount() != owner.jointCount()) abort();
    for (size_t i = 0; i < owner.jointCount(); ++i) {
      const BvhJoint* x = owner.joint(i);
      const BvhJoint* y = back.joint(i);
      if (x->name != y->name || x->channels != y->channels || x->hasEndSite != y->hasEndSite ||
          x->children.size() != y->children.size())
        abort();
      // End site offsets are compared for inner joints too, where buildTree leaves them untouched,
      // so both sides need the same default.
      for (int k = 0; k < 3; ++k)
        if (x->offset[k] != y->offset[k] || x->endSiteOffset[k] != y->endSiteOffset[k]) abort();
    }
  }
  // 4. The document loader on the same text: a loaded document's text loads back to itself,
  // and its finger-tip copy saves.
  {
      std::istringstream in(text);
      BvhDocument doc = BvhDocument::read(in);
      if (!doc.isEmpty()) {
          const std::string once = doc.text();
          std::istringstream again(once);
          BvhDocument back = BvhDocument::read(again);
          if (back.isEmpty() || back.frameCount() != doc.frameCount())
              abort();
          BvhDocument copy;
          copy.frameTime = doc.frameTime;
          // Only the frame time is set by hand; the texts can match below only if the cloned tree
          // brings everything else that text() writes.
          copy.setRoot(doc.root()->cloneWithNubEndSites());
          const std::string nubs = copy.text();
          if (nubs.empty())
              abort();
          // Changed in place only after the clone was taken, so two separate routes to the same
          // text are compared.
          doc.root()->makeNubsEndSites();
          if (doc.text() != nubs)
              abort();
      }
  }
  return 0;
}
