#pragma once
// An actor's dressed pieces drawn as a few geometries instead of one small draw each: the
// pieces that share the same state sets on their way down from the skeleton are merged into
// one triangle geometry. A vertex shader moves each vertex by its piece's matrix (three rows
// a piece in a uniform array, set when a bone or a piece transform changes) and lights it as
// the fixed pipeline does. Where that shader cannot stand in for what the pieces would
// be drawn with (the shadow technique's own shader, a program or unlit state on the way
// down, no shaders in the context), the vertices are moved into skeleton space on the CPU
// instead. The pieces themselves stay in the graph, for the names, transforms, bounds and
// picking that fitting, props and tests use; only their holders are left out of drawing
// (node mask 0).
#include <osg/BoundingBox>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osg/StateSet>
#include <osg/Uniform>
#include <osg/Vec3>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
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
    // The holders whose pieces the batch draws (left out of drawing themselves); none once
    // the batch has let its pieces go.
    std::vector<const osg::Node*> drawnHolders() const;
    // The tree changed under the batch: its pieces draw themselves again, for good.
    bool released() const { return m_broken; }
    // The pieces are moved by the vertex shader (else on the CPU).
    bool movedOnGpu() const { return m_gpu; }
    // Process-wide: whether batches may move their pieces on the GPU (on by default).
    static void allowGpu(bool allowed);

    // The shader's names: each vertex's piece (a float attribute at this location) and the
    // pieces' matrices (a vec4 array, three rows of an affine matrix a piece, at most
    // kGpuPieces pieces a geometry).
    static constexpr unsigned kPieceAttribute = 6;
    static constexpr const char* kPieceAttributeName = "pieceIndex";
    static constexpr const char* kPieceMatricesName = "pieceRows";
    static constexpr std::size_t kGpuPieces = 64;

protected:
    ~PieceBatch() override;

private:
    PieceBatch() = default;

    // One node between the skeleton and a drawable, parents before children.
    struct Link {
        osg::ref_ptr<osg::Node> node;  // below the skeleton, which holds the batch: no cycle
        const osg::MatrixTransform* transform = nullptr;  // the node, when it is one
        osg::Node* expectedParent = nullptr;  // compared only, never used
        osg::StateSet* state = nullptr;  // this update's, compared only
        int parent = -1;  // -1: the skeleton
        unsigned mask = ~0u;  // the holders' own mask, kept while they are left out
        unsigned ownMask = ~0u;  // the node's mask as last read (the kept one for holders)
        bool holder = false;
        bool inner = false;  // the holder or below it: read a slice at a time
        bool identity = true;  // local is the identity
        bool shown = true;
        osg::Matrixd matrix;  // in skeleton space, this update (bones only)
        osg::Matrixd local;  // as last read (the holder and below only)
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
        osg::BoundingBox own;  // of its own vertices, in the geode's frame
        unsigned slot = 0;  // its place among the group's matrices
        bool stale = true;
    };
    struct Group {
        std::vector<osg::StateSet*> states;
        osg::ref_ptr<osg::Geometry> geometry;
        // the pieces' own vertices and normals side by side, read in one stream
        std::vector<osg::Vec3> source;
        bool moved = false;  // this update
        osg::BoundingBox box;  // of the moved pieces, this update
        osg::ref_ptr<osg::Uniform> matrices;  // on the GPU: three rows a piece
        std::size_t pieces = 0;
    };
    using Index = std::map<const osg::Node*, int>;  // node to link, while gathering

    bool gather(osg::Group* skeleton, osg::Node* holder, Index& index);
    int linkOf(osg::Node* node, osg::Group* skeleton, Index& index);
    bool place();
    // A round's slice of the pieces' own nodes and drawables was last read kCheckRounds
    // updates ago and has left the caches: its memory is asked for all at once, a stage at
    // a time, each stage following the pointers that the one before brought in.
    void askSlice(std::size_t round) const;
    bool statesChanged() const;
    void regroup();
    void release();
    void move(Part& part, Group& group, const osg::Matrixd& m);
    void moveOnGpu(Part& part, Group& group, const osg::Matrixd& m);
    bool shown(const Part& part) const;
    bool gpuWanted() const;
    bool gpuCanDraw() const;

    osg::observer_ptr<osg::Group> m_skeleton;
    std::vector<Link> m_links;
    std::vector<std::size_t> m_boneLinks, m_innerLinks;  // each in m_links' order
    std::vector<Part> m_parts;
    std::vector<Group> m_groups;
    static constexpr std::size_t kCheckRounds = 8;
    std::size_t m_checkRound = 0;
    bool m_readAll = true;
    // place() read a state set, mask, shown flag or content version other than the last one
    bool m_readChange = true;
    std::uint64_t m_regroups = 0;
    bool m_broken = false;
    bool m_gpu = false;
    bool m_gpuWanted = false;  // as last regrouped
    // set by a draw that found the shader not in use: the CPU moves the pieces from then on
    std::shared_ptr<std::atomic<bool>> m_gpuRefused = std::make_shared<std::atomic<bool>>(false);
    osg::ref_ptr<osg::Program> m_program;
};

}  // namespace FigureStage
