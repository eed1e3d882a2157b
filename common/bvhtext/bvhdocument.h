#pragma once
// A whole BVH file in memory: a node tree holding every frame's values, loaded by a strict
// line-based reader and saved in one fixed layout (four blanks of indent per level,
// fixed-point numbers, channel orders held as order codes). No Qt.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace bvhtext {

// Channel order codes, one bit each; the same codes serve position and rotation channels.
enum : int32_t {
    kOrderNone = 0,
    kOrderXYZ = 1,
    kOrderXZY = 2,
    kOrderYXZ = 4,
    kOrderYZX = 8,
    kOrderZXY = 16,
    kOrderZYX = 32,
};

// The axes (0 X, 1 Y, 2 Z) an order code lists, in its order; nullptr for any other code.
const int* orderAxes(int32_t code);

class BvhNode
{
public:
    enum Kind : int32_t { kJoint = 0, kEndSite = 1 };

    BvhNode() = default;
    // Leaves the parent's children, then deletes its own children, then itself.
    ~BvhNode();
    BvhNode(const BvhNode&) = delete;
    BvhNode& operator=(const BvhNode&) = delete;

    // A copy of this subtree in which the eight finger-tip joints (LeftFinger1Nub ...
    // RightFinger4Nub) are End Sites without children.
    BvhNode* cloneWithNubEndSites() const;
    // The same change made in place, with no values copied: the finger tips become End
    // Sites, their children and values are dropped.
    void makeNubsEndSites();
    // Moves `child` here from its previous parent; nothing when it is already ours.
    void attachChild(BvhNode* child);
    int depth() const;
    size_t frameCount() const;

    int32_t kind = kJoint;
    BvhNode* parent = nullptr;
    std::string name;
    int32_t positionOrder = kOrderNone;  // kOrderNone: rotation channels only
    int32_t rotationOrder = kOrderNone;
    float offset[3] = {0, 0, 0};
    std::vector<BvhNode*> children;  // owned
    // Every frame, frame after frame: position x y z (with position channels), then rotation
    // x y z, always in X Y Z order whatever order the file lists them in.
    std::vector<float> values;
};

class BvhDocument
{
public:
    BvhDocument() = default;
    ~BvhDocument() { clear(); }
    BvhDocument(BvhDocument&& other) noexcept;
    BvhDocument& operator=(BvhDocument&& other) noexcept;
    BvhDocument(const BvhDocument&) = delete;
    BvhDocument& operator=(const BvhDocument&) = delete;

    // The file at `path`; an empty document (no root, frame time 0) on any failure.
    static BvhDocument load(const std::string& path);
    static BvhDocument read(std::istream& in);
    // Writes the document; false when it is empty or a write failed.
    bool save(const std::string& path) const;
    std::string text() const;

    BvhNode* root() const { return root_; }
    // Deletes the previous root unless it is `node`, then takes `node`.
    void setRoot(BvhNode* node);
    void clear();
    bool isEmpty() const { return root_ == nullptr; }
    size_t frameCount() const { return root_ ? root_->frameCount() : 0; }

    float frameTime = 0;

private:
    template <typename Sink> bool write(Sink& sink) const;

    BvhNode* root_ = nullptr;
};

}  // namespace bvhtext
