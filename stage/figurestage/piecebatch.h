#pragma once
// An actor's dressed pieces drawn as a few geometries instead of one small draw each: the
// pieces that share the same state sets on their way down from the skeleton are merged into
// one triangle geometry in skeleton space, and their vertices are moved on the CPU when a
// bone or a piece transform changes. The pieces themselves stay in the graph, for the names,
// transforms, bounds and picking that fitting, props and tests use; only their holders are
// left out of drawing (node mask 0).
#include <osg/BoundingBox>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/MatrixTransform>
#include <osg/StateSet>
#include <osg/Vec3>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace FigureStage {

class PieceBatch : public osg::Group
{
public:
    // Batches the pieces held by `holders` (each a direct child of a bone below `skeleton`)
    // and adds the batch as the skeleton's last child. A holder whose subtree is not plain
    // transforms over triangle geometries with vertices and normals only is left as it is.
    // Null when nothing could be batched.
    static osg::ref_ptr<PieceBatch> attach(osg::Group* skeleton, const std::vector<osg::Node*>& holders);

    // Moves the merged vertices to the pieces' current transforms; regroups first when a
    // state set, a node mask or a piece's geometry changed. Runs in every update traversal.
    void refresh();

    std::size_t pieceCount() const { return m_parts.size(); }
    std::size_t groupCount() const { return m_groups.size(); }
    std::uint64_t regroupCount() const { return m_regroups; }

protected:
    ~PieceBatch() override;

private:
    PieceBatch() = default;

    // One node between the skeleton and a drawable, parents before children.
    struct Link {
        osg::ref_ptr<osg::Node> node;  // below the skeleton, which holds the batch: no cycle
        const osg::MatrixTransform* transform = nullptr;  // the node, when it is one
        osg::Node* expectedParent = nullptr;  // compared only, never used
        int parent = -1;  // -1: the skeleton
        unsigned mask = ~0u;  // the holders' own mask, kept while they are left out
        bool holder = false;
        bool inner = false;  // the holder or below it: read a slice at a time
        bool identity = true;  // local is the identity
        unsigned ownMask = ~0u;  // the node's mask as last read (the kept one for holders)
        osg::Matrixd local;  // as last read
        osg::Matrixd matrix;  // in skeleton space, this update (bones only)
        osg::StateSet* state = nullptr;  // this update's, compared only
        bool shown = true;
    };
    // One drawable of a piece.
    struct Part {
        osg::ref_ptr<osg::Geometry> geometry;
        int geode = -1;  // link of its geode
        int bone = -1;  // link of the bone that carries its holder (-1: the skeleton)
        std::vector<int> path;  // links from the skeleton's child down to the geode
        osg::Matrixd inner;  // from the geode's frame to the bone's, as last read
        bool innerShown = true;
        std::vector<osg::StateSet*> states;  // the state sets on that path and the drawable's
        unsigned vertexVersion = 0, normalVersion = 0, indexVersion = 0;
        std::size_t count = 0;  // vertices
        // the drawable's own, as last read
        bool drawableShown = true;
        osg::StateSet* drawableState = nullptr;
        bool contentChanged = false;
        int group = -1;  // -1: hidden
        std::size_t first = 0;  // first vertex in the group's arrays
        osg::Matrixd placed;  // the matrix the merged vertices were moved with
        osg::BoundingBox box;  // of the moved vertices
        bool stale = true;
    };
    struct Group {
        std::vector<osg::StateSet*> states;
        osg::ref_ptr<osg::Geometry> geometry;
        // the pieces' own vertices and normals side by side, read in one stream
        std::vector<osg::Vec3> source;
        bool moved = false;  // this update
        osg::BoundingBox box;  // of the moved pieces, this update
    };
    using Index = std::map<const osg::Node*, int>;  // node to link, while gathering

    bool gather(osg::Group* skeleton, osg::Node* holder, Index& index);
    int linkOf(osg::Node* node, osg::Group* skeleton, Index& index);
    bool place();
    bool statesChanged() const;
    void regroup();
    void release();
    void move(Part& part, Group& group, const osg::Matrixd& m);
    bool shown(const Part& part) const;

    osg::observer_ptr<osg::Group> m_skeleton;
    std::vector<Link> m_links;
    std::vector<std::size_t> m_boneLinks, m_innerLinks;  // each in m_links' order
    std::vector<Part> m_parts;
    std::vector<Group> m_groups;
    static constexpr std::size_t kCheckRounds = 8;
    std::size_t m_checkRound = 0;
    bool m_readAll = true;
    std::uint64_t m_regroups = 0;
    bool m_broken = false;
};

}  // namespace FigureStage
