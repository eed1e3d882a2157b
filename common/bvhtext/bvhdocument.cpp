/*
 * Turns BVH text into a tree of nodes that carry their own frame values, and writes such a tree
 * back as text. Reading builds the nodes and a flat list of joints from the hierarchy, then deals
 * the values of each motion line out along that list. Values stay in X, Y, Z order in memory
 * whatever the channel order of the text, and one order table converts both ways. A document owns
 * its root and a node its children, so deleting the root frees the tree. A failed read gives a
 * document without a root, not a partial tree.
 */
#include "common/bvhtext/bvhdocument.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/bvhtext/bvhtext.h"

namespace bvhtext {

namespace {

struct OrderRow {
    int32_t code;
    // Axis (0 X, 1 Y, 2 Z) of the first, second and third channel: ZXY is {2, 0, 1}.
    int axes[3];
};
// orderPiece picks its texts by row number in this table, so a row moved or added here needs the
// same change there.
constexpr OrderRow kOrders[] = {{kOrderXYZ, {0, 1, 2}}, {kOrderXZY, {0, 2, 1}}, {kOrderYXZ, {1, 0, 2}},
    {kOrderYZX, {1, 2, 0}}, {kOrderZXY, {2, 0, 1}}, {kOrderZYX, {2, 1, 0}}};

int32_t orderOf(const int axes[3])
{
    for (const OrderRow& row : kOrders)
        if (row.axes[0] == axes[0] && row.axes[1] == axes[1] && row.axes[2] == axes[2])
            return row.code;
    return kOrderNone;
}

using Words = std::vector<std::string_view>;

// The words are views into the line's storage, not copies, and last only as long as it is
// unchanged.
void splitWords(std::string_view line, Words* out)
{
    out->clear();
    size_t at = 0;
    while (at < line.size()) {
        // The cast matters for bytes above 127: isspace is undefined for a negative char.
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        size_t start = at;
        while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        if (at > start)
            out->push_back(line.substr(start, at - start));
    }
}

bool hasWord(const Words& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool readFloat(std::string_view word, float* out)
{
    const char* s = word.data();
    const char* end = s + word.size();
    // from_chars accepts no leading plus sign, so it is stepped over first.
    if (s < end && *s == '+')
        ++s;
    auto r = std::from_chars(s, end, *out, std::chars_format::general);
    // The number must use up the whole word: 1.5x fails instead of reading as 1.5.
    return r.ec == std::errc() && r.ptr == end && r.ptr != s;
}

bool readInt(std::string_view word, long long* out)
{
    long long v = 0;
    auto r = std::from_chars(word.data(), word.data() + word.size(), v);
    *out = v;
    return r.ec == std::errc() && r.ptr == word.data() + word.size() && !word.empty();
}

// Lines of the stream that hold more than blanks; a carriage return before the line end
// reads as a blank.
class Lines
{
public:
    explicit Lines(std::istream& in)
        : in_(in)
    {}
    // Reuses line_, so the words of the previous call become invalid. True means at least one
    // word, which is why callers read w_[0] without a size check.
    bool next(Words* words)
    {
        while (std::getline(in_, line_)) {
            splitWords(line_, words);
            if (!words->empty())
                return true;
        }
        return false;
    }
    // Bytes from here to the end of a seekable stream; 0 when it cannot tell.
    size_t bytesLeft()
    {
        const std::streampos here = in_.tellg();
        if (here < 0)
            return 0;
        in_.seekg(0, std::ios::end);
        const std::streampos end = in_.tellg();
        in_.seekg(here);
        return end > here ? static_cast<size_t>(end - here) : 0;
    }

private:
    std::istream& in_;
    std::string line_;
};

// Recursive parser in which each step takes its next line into w_ and checks it there. nodes_ and
// joints_ only grow, so one Reader serves one document.
class Reader
{
public:
    explicit Reader(std::istream& in)
        : lines_(in)
    {}

    BvhNode* readDocument(float* frameTime)
    {
        if (!lines_.next(&w_) || !hasWord(w_, "HIERARCHY"))
            return nullptr;
        // Hips may stand anywhere in the line, as in "ROOT Hips"; the root is then given that name
        // outright.
        if (!lines_.next(&w_) || !hasWord(w_, "Hips"))
            return nullptr;
        BvhNode* root = readJoint(nullptr, "Hips", 0);
        if (!root)
            return nullptr;
        if (!readMotion(frameTime) || !readFrames()) {
            delete root;
            return nullptr;
        }
        return root;
    }

private:
    bool readOffset(float offset[3])
    {
        // Words after the third number are ignored.
        if (!lines_.next(&w_) || w_.size() < 4 || w_[0] != "OFFSET")
            return false;
        for (int k = 0; k < 3; ++k)
            if (!readFloat(w_[1 + k], &offset[k]))
                return false;
        return true;
    }

    // Three names of one kind (position codes 0-2, rotation codes 3-5) starting at word `at`.
    int32_t readOrder(size_t at, int32_t firstCode)
    {
        int axes[3];
        bool seen[3] = {false, false, false};
        for (int k = 0; k < 3; ++k) {
            std::string_view word = w_[at + k];
            int32_t code = channelCode(word.data(), word.size());
            // The range test comes first, so channelName is asked only about a code of the wanted
            // kind. The length test refuses a word longer or shorter than the full channel name.
            if (code < firstCode || code > firstCode + 2 || word.size() != std::strlen(channelName(code)))
                return kOrderNone;
            int axis = code - firstCode;
            // A repeated axis would leave another one without a value, so it voids the order.
            if (seen[axis])
                return kOrderNone;
            seen[axis] = true;
            axes[k] = axis;
        }
        // With firstCode 3, the words Zrotation Xrotation Yrotation have codes 5, 3, 4 and give
        // axes {2, 0, 1}, which is ZXY.
        return orderOf(axes);
    }

    // Starts after the line that names the joint and ends with its closing brace consumed. Until
    // the node is created a plain null return is enough; after that every failure goes through
    // fail().
    BvhNode* readJoint(BvhNode* parent, std::string_view name, size_t depth)
    {
        // The depth limit bounds the recursion; nodes_ counts End Sites as well as joints.
        if (depth >= kMaxNesting || ++nodes_ > kMaxJoints)
            return nullptr;
        if (!lines_.next(&w_) || !hasWord(w_, "{"))
            return nullptr;
        float offset[3];
        if (!readOffset(offset))
            return nullptr;
        if (!lines_.next(&w_) || w_.size() < 2 || w_[0] != "CHANNELS")
            return nullptr;
        int32_t positionOrder = kOrderNone;
        int32_t rotationOrder = kOrderNone;
        // Three channels are rotations only; six are positions first, then rotations, and the
        // frame values follow the same split.
        if (w_[1] == "3" && w_.size() >= 5) {
            rotationOrder = readOrder(2, kXrotation);
        } else if (w_[1] == "6" && w_.size() >= 8) {
            positionOrder = readOrder(2, kXposition);
            rotationOrder = readOrder(5, kXrotation);
            if (positionOrder == kOrderNone)
                return nullptr;
        }
        // Also catches any other channel count, since neither branch above has then set an order.
        if (rotationOrder == kOrderNone)
            return nullptr;

        auto* node = new BvhNode;
        node->name = std::string(name);
        node->positionOrder = positionOrder;
        node->rotationOrder = rotationOrder;
        std::copy(offset, offset + 3, node->offset);
        if (parent)
            parent->attachChild(node);
        // Added before its children are read, so the list follows the order in which the CHANNELS
        // lines appear. readFrames relies on that to match values to joints.
        joints_.push_back(node);
        for (;;) {
            if (!lines_.next(&w_))
                return fail(node);
            if (w_[0] == "}")
                return node;
            if (w_[0] == "JOINT" && w_.size() >= 2) {
                // Copied because the recursive call reads further lines, which overwrite the
                // storage w_ points into.
                std::string child(w_[1]);
                if (!readJoint(node, child, depth + 1))
                    return fail(node);
            } else if (w_[0] == "End") {
                if (++nodes_ > kMaxJoints || !lines_.next(&w_) || !hasWord(w_, "{"))
                    return fail(node);
                auto* site = new BvhNode;
                site->kind = BvhNode::kEndSite;
                site->name = "EndSite";
                // Attached before its offset is read, so that fail(node) frees it too.
                node->attachChild(site);
                if (!readOffset(site->offset))
                    return fail(node);
                if (!lines_.next(&w_) || !hasWord(w_, "}"))
                    return fail(node);
            } else {
                return fail(node);
            }
        }
    }

    // The destructor takes the node out of its parent's list and frees what was read below it, so
    // each caller up the recursion can fail its own node without a double delete.
    BvhNode* fail(BvhNode* node)
    {
        delete node;  // the whole load fails; joints_ is dropped with it
        return nullptr;
    }

    bool readMotion(float* frameTime)
    {
        if (!lines_.next(&w_) || w_[0] != "MOTION")
            return false;
        if (!lines_.next(&w_))
            return false;
        // Accepts the colon both attached and as a separate word. The count only sizes the
        // reservation in readFrames; the lines present decide how many frames are read.
        if (!((w_[0] == "Frames:" && w_.size() >= 2 && readInt(w_[1], &declaredFrames_)) ||
                (w_[0] == "Frames" && w_.size() >= 3 && w_[1] == ":" && readInt(w_[2], &declaredFrames_))))
            return false;
        if (!lines_.next(&w_) || w_[0] != "Frame")
            return false;
        if (w_.size() >= 3 && w_[1] == "Time:")
            return readFloat(w_[2], frameTime);
        if (w_.size() >= 4 && w_[1] == "Time" && w_[2] == ":")
            return readFloat(w_[3], frameTime);
        return false;
    }

    // Every further line is one frame holding exactly one value per channel.
    bool readFrames()
    {
        size_t channels = 0;
        for (const BvhNode* j : joints_)
            channels += j->positionOrder != kOrderNone ? 6 : 3;
        std::vector<float> line(channels);
        // Room for the frames the header declares, as far as the rest of the file can hold
        // them (two bytes a value at least): no value is copied as the lists grow.
        const size_t room = channels > 0 ? lines_.bytesLeft() / (2 * channels) : 0;
        // With 9 channels a frame takes at least 18 bytes, so 180 bytes left cap a declared 1000
        // frames at 10. A huge or negative count thus cannot force a huge allocation.
        const size_t frames = declaredFrames_ > 0 ? std::min(static_cast<size_t>(declaredFrames_), room) : 0;
        for (BvhNode* j : joints_)
            j->values.reserve(frames * (j->positionOrder != kOrderNone ? 6 : 3));
        while (lines_.next(&w_)) {
            if (w_.size() != channels)
                return false;
            for (size_t i = 0; i < channels; ++i)
                if (!readFloat(w_[i], &line[i]))
                    return false;
            const float* v = line.data();
            for (BvhNode* j : joints_) {
                for (int32_t order : {j->positionOrder, j->rotationOrder}) {
                    // Null for a joint without position channels: nothing is stored and v stays
                    // where it is.
                    const int* axes = orderAxes(order);
                    if (!axes)
                        continue;
                    float xyz[3];
                    // Sorts the three values by axis: for ZXY, the text 10 20 30 is stored as 20
                    // 30 10.
                    for (int k = 0; k < 3; ++k)
                        xyz[axes[k]] = v[k];
                    j->values.insert(j->values.end(), xyz, xyz + 3);
                    v += 3;
                }
            }
        }
        return true;
    }

    Lines lines_;
    Words w_;
    std::vector<BvhNode*> joints_;  // pre-order, End Sites left out
    size_t nodes_ = 0;
    long long declaredFrames_ = 0;
};

bool isNub(const std::string& name)
{
    static const char* const kNubs[] = {"LeftFinger1Nub", "LeftFinger2Nub", "LeftFinger3Nub", "LeftFinger4Nub",
        "RightFinger1Nub", "RightFinger2Nub", "RightFinger3Nub", "RightFinger4Nub"};
    for (const char* nub : kNubs)
        if (name == nub)
            return true;
    return false;
}

void appendFixed(std::string& out, float value, int decimals)
{
    // The largest float has 39 digits before the point, so 400 bytes are ample for the 8 or 10
    // decimals used here.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof(buf), static_cast<double>(value), std::chars_format::fixed, decimals);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

void appendIndent(std::string& out, int level)
{
    out.append(static_cast<size_t>(level) * 4, ' ');
}

void appendOffset(std::string& out, const BvhNode& node, int level)
{
    appendIndent(out, level);
    out += "OFFSET ";
    appendFixed(out, node.offset[0], 8);
    out += ' ';
    appendFixed(out, node.offset[1], 8);
    out += ' ';
    // The third component gets 10 decimals, the other two 8.
    appendFixed(out, node.offset[2], 10);
    out += '\n';
}

const char* orderPiece(int32_t code, bool position)
{
    // Rows follow kOrders. The position texts end in a blank because the rotation text is appended
    // directly after them.
    static const char* const kPositions[] = {"Xposition Yposition Zposition ", "Xposition Zposition Yposition ",
        "Yposition Xposition Zposition ", "Yposition Zposition Xposition ", "Zposition Xposition Yposition ",
        "Zposition Yposition Xposition "};
    static const char* const kRotations[] = {"Xrotation Yrotation Zrotation", "Xrotation Zrotation Yrotation",
        "Yrotation Xrotation Zrotation", "Yrotation Zrotation Xrotation", "Zrotation Xrotation Yrotation",
        "Zrotation Yrotation Xrotation"};
    for (size_t i = 0; i < 6; ++i)
        if (kOrders[i].code == code)
            return position ? kPositions[i] : kRotations[i];
    return "";
}

// Writes the braces and what lies between them; the line naming the node comes from the caller,
// which is write() for the root. An End Site ends after its offset.
void appendBody(std::string& out, const BvhNode& node, int level)
{
    appendIndent(out, level);
    out += "{\n";
    appendOffset(out, node, level + 1);
    if (node.kind == BvhNode::kJoint) {
        appendIndent(out, level + 1);
        out += "CHANNELS ";
        if (node.positionOrder != kOrderNone) {
            out += "6 ";
            out += orderPiece(node.positionOrder, true);
        } else {
            out += "3 ";
        }
        out += orderPiece(node.rotationOrder, false);
        out += '\n';
        for (const BvhNode* child : node.children) {
            appendIndent(out, level + 1);
            if (child->kind == BvhNode::kEndSite) {
                out += "End Site\n";
            } else {
                out += "JOINT ";
                out += child->name;
                out += '\n';
            }
            appendBody(out, *child, level + 1);
        }
    }
    appendIndent(out, level);
    out += "}\n";
}

// Visits nodes in the order in which appendBody writes their CHANNELS lines, so the columns of a
// frame line match the hierarchy above it.
void collectJoints(const BvhNode* node, std::vector<const BvhNode*>* out)
{
    if (node->kind != BvhNode::kJoint)
        return;
    out->push_back(node);
    for (const BvhNode* child : node->children)
        collectJoints(child, out);
}

struct FileSink {
    std::FILE* file;
    bool ok = true;
    void put(const std::string& s)
    {
        // After one short write ok stays false and later pieces are dropped.
        if (ok && !s.empty() && std::fwrite(s.data(), 1, s.size(), file) != s.size())
            ok = false;
    }
};

struct StringSink {
    std::string out;
    bool ok = true;
    void put(const std::string& s) { out += s; }
};

}  // namespace

// Points into the static table. Null for an unknown code, which the reader and the writer use to
// skip absent position channels.
const int* orderAxes(int32_t code)
{
    for (const OrderRow& row : kOrders)
        if (row.code == code)
            return row.axes;
    return nullptr;
}

BvhNode::~BvhNode()
{
    if (parent) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (BvhNode* child : children) {
        // Cleared first, or the child's destructor would erase itself from the list this loop is
        // walking.
        child->parent = nullptr;
        delete child;
    }
}

BvhNode* BvhNode::cloneWithNubEndSites() const
{
    auto* copy = new BvhNode;
    // A joint with a nub name changes kind here, and the test below then leaves out its children.
    // Its values are still copied, whereas makeNubsEndSites drops them.
    copy->kind = isNub(name) ? kEndSite : kind;
    copy->name = name;
    copy->positionOrder = positionOrder;
    copy->rotationOrder = rotationOrder;
    std::copy(offset, offset + 3, copy->offset);
    copy->values = values;
    if (copy->kind == kind)
        for (const BvhNode* child : children)
            copy->attachChild(child->cloneWithNubEndSites());
    return copy;
}

void BvhNode::makeNubsEndSites()
{
    if (kind == kJoint && isNub(name)) {
        kind = kEndSite;
        // Swapping with an empty vector releases the memory, which clear() need not do.
        std::vector<float>().swap(values);
        std::vector<BvhNode*> dropped;
        dropped.swap(children);
        for (BvhNode* child : dropped) {
            child->parent = nullptr;
            delete child;
        }
        return;
    }
    if (kind == kJoint)
        for (BvhNode* child : children)
            child->makeNubsEndSites();
}

// Takes ownership and moves the child out of any former parent. The child must not be this node or
// one above it: depth() follows the parents until it meets null.
void BvhNode::attachChild(BvhNode* child)
{
    if (!child || child->parent == this)
        return;
    if (child->parent) {
        auto& siblings = child->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    child->parent = this;
    children.push_back(child);
}

int BvhNode::depth() const
{
    int d = 0;
    for (const BvhNode* p = parent; p; p = p->parent)
        ++d;
    return d;
}

size_t BvhNode::frameCount() const
{
    // Whole frames only: 12 values make two frames with six channels and four with three.
    return values.size() / (positionOrder != kOrderNone ? 6 : 3);
}

BvhDocument::BvhDocument(BvhDocument&& other) noexcept
    : frameTime(other.frameTime)
    , root_(other.root_)
{
    other.root_ = nullptr;
    other.frameTime = 0;
}

BvhDocument& BvhDocument::operator=(BvhDocument&& other) noexcept
{
    if (this != &other) {
        clear();
        // After clear() this document is empty, so the swap leaves the other one with no root and
        // a frame time of 0.
        std::swap(root_, other.root_);
        std::swap(frameTime, other.frameTime);
    }
    return *this;
}

void BvhDocument::setRoot(BvhNode* node)
{
    // Setting the current root again must not free it. Any other node replaces the old tree, which
    // is deleted.
    if (root_ != node)
        delete root_;
    root_ = node;
}

void BvhDocument::clear()
{
    delete root_;
    root_ = nullptr;
    frameTime = 0;
}

BvhDocument BvhDocument::read(std::istream& in)
{
    BvhDocument doc;
    float frameTime = 0;
    Reader reader(in);
    doc.root_ = reader.readDocument(&frameTime);
    if (doc.root_)
        doc.frameTime = frameTime;
    return doc;
}

BvhDocument BvhDocument::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the same rootless document as one that cannot be parsed.
    if (!in)
        return BvhDocument();
    return read(in);
}

// Sends the text to the sink in pieces; false means no root or a failed sink. The root's frame
// count governs every joint: surplus values are left out and missing ones written as 0.
template <typename Sink> bool BvhDocument::write(Sink& sink) const
{
    if (!root_)
        return false;
    std::string out = "HIERARCHY\nROOT Hips\n";
    appendBody(out, *root_, 0);
    const size_t frames = root_->frameCount();
    out += "MOTION\n\nFrames: " + std::to_string(frames) + "\nFrame Time: ";
    appendFixed(out, frameTime, 8);
    out += '\n';

    std::vector<const BvhNode*> joints;
    collectJoints(root_, &joints);
    for (size_t f = 0; f < frames; ++f) {
        for (const BvhNode* j : joints) {
            const bool position = j->positionOrder != kOrderNone;
            const size_t base = f * (position ? 6 : 3);
            size_t at = base;
            for (int32_t order : {j->positionOrder, j->rotationOrder}) {
                const int* axes = orderAxes(order);
                if (!axes)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    // Inverse of the sorting in readFrames. In frame 2 a six-channel joint starts
                    // at 12 and its rotations at 15, so a ZXY order writes value 17 first, then 15
                    // and 16.
                    const size_t i = at + static_cast<size_t>(axes[k]);
                    appendFixed(out, i < j->values.size() ? j->values[i] : 0.0f, 8);
                    out += ' ';
                }
                at += 3;
            }
        }
        out += '\n';
        // Handing over about 1 MiB at a time keeps a long motion from being built whole in memory
        // before it reaches a file.
        if (out.size() >= (1u << 20)) {
            sink.put(out);
            out.clear();
        }
    }
    sink.put(out);
    return sink.ok;
}

bool BvhDocument::save(const std::string& path) const
{
    // Checked before fopen, since opening with "wb" would already empty an existing file.
    if (!root_)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    FileSink sink{file};
    bool ok = write(sink);
    // Buffered data may fail to reach the disk only at the flush or close, so both results count.
    // The calls stand left of && so that they run even after an earlier failure.
    ok = (std::fflush(file) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

std::string BvhDocument::text() const
{
    StringSink sink;
    return write(sink) ? sink.out : std::string();
}

}  // namespace bvhtext
