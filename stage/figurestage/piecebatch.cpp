#include "stage/figurestage/piecebatch.h"

#include "external/glstatekit/glstatekit.h"

#include <osg/Array>
#include <osg/BufferObject>
#include <osg/Geode>
#include <osg/NodeCallback>
#include <osg/NodeVisitor>
#include <osg/PrimitiveSet>
#include <osg/Matrixf>
#include <osg/RenderInfo>
#include <osg/Shader>
#include <osg/State>
#include <osg/observer_ptr>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace FigureStage {

namespace {

std::atomic<bool> g_gpuAllowed{true};

// Where a node keeps what place() reads of it, to ask memory for it ahead.
struct NodeFields : osg::Node {
    // beside the node mask
    static constexpr osg::ref_ptr<osg::StateSet> osg::Node::*stateSet = &NodeFields::_stateset;
};
struct GeometryFields : osg::Geometry {
    static constexpr osg::ref_ptr<osg::Array> osg::Geometry::*vertices = &GeometryFields::_vertexArray;
    static constexpr osg::ref_ptr<osg::Array> osg::Geometry::*normals = &GeometryFields::_normalArray;
};
struct BufferFields : osg::BufferData {
    static constexpr unsigned int osg::BufferData::*modifiedCount = &BufferFields::_modifiedCount;
};

void askModifiedCount(const osg::BufferData* data)
{
    if (data)
        __builtin_prefetch(&(data->*BufferFields::modifiedCount));
}

// What place() reads of a node: the place of its parent list, its state set and mask, its
// matrix.
void askNode(const osg::Node& node, const osg::MatrixTransform* transform)
{
    const char* parents = reinterpret_cast<const char*>(&node.getParents());
    __builtin_prefetch(parents);
    __builtin_prefetch(parents + sizeof(void*));
    __builtin_prefetch(&(node.*NodeFields::stateSet));
    if (transform) {
        __builtin_prefetch(transform->getMatrix().ptr());
        __builtin_prefetch(transform->getMatrix().ptr() + 8);
    }
}

// Once the node has come: its parent list.
void askParentList(const osg::Node& node)
{
    // the const overload: the other returns a copy
    const osg::Node::ParentList& parents = node.getParents();
    if (!parents.empty())
        __builtin_prefetch(parents.data());
}

// What place() reads of a drawable: the place of its parent list, its state set and mask,
// its arrays and primitive sets.
void askDrawable(const osg::Geometry& g)
{
    askNode(g, nullptr);
    __builtin_prefetch(&(g.*GeometryFields::vertices));
    __builtin_prefetch(&(g.*GeometryFields::normals));
    __builtin_prefetch(&g.getPrimitiveSetList());
}

// Once the drawable has come: its parent list, its arrays' versions, its primitive sets.
void askDrawableContent(const osg::Geometry& g)
{
    askParentList(g);
    askModifiedCount(g.getVertexArray());
    askModifiedCount(g.getNormalArray());
    if (g.getNumPrimitiveSets() > 0)
        __builtin_prefetch(g.getPrimitiveSetList().data());
}

// Each vertex moved into the skeleton's frame by its piece's matrix, then lit as the fixed
// pipeline lights the pieces: light 0 (the view's head light), the material, the scene's
// ambient, no local viewer. Normals go by the inverse transpose (the cofactors, signed by the
// determinant) and are normalised, as GL_NORMALIZE does. Only front faces are drawn.
const char* const kSkinVertex = R"(
void main()
{
    // the piece's affine matrix as three rows
    int at = 3 * int(pieceIndex + 0.5);
    vec4 p = pieceRows[at];
    vec4 q = pieceRows[at + 1];
    vec4 r = pieceRows[at + 2];
    vec4 eye = gl_ModelViewMatrix * vec4(dot(p, gl_Vertex), dot(q, gl_Vertex), dot(r, gl_Vertex), 1.0);
    gl_Position = gl_ProjectionMatrix * eye;
    vec3 qr = cross(q.xyz, r.xyz);
    vec3 local = vec3(dot(qr, gl_Normal), dot(cross(r.xyz, p.xyz), gl_Normal), dot(cross(p.xyz, q.xyz), gl_Normal));
    vec3 n = normalize(gl_NormalMatrix * (dot(p.xyz, qr) < 0.0 ? -local : local));
    // light 0 is the view's head light: directional
    vec3 l = normalize(gl_LightSource[0].position.xyz);
    float diffuse = max(dot(n, l), 0.0);
    vec4 colour = gl_FrontLightModelProduct.sceneColor + gl_FrontLightProduct[0].ambient +
        diffuse * gl_FrontLightProduct[0].diffuse;
    if (diffuse > 0.0)
        colour += pow(max(dot(n, normalize(l + vec3(0.0, 0.0, 1.0))), 0.0), gl_FrontMaterial.shininess) *
            gl_FrontLightProduct[0].specular;
    gl_FrontColor = vec4(clamp(colour.rgb, 0.0, 1.0), gl_FrontMaterial.diffuse.a);
}
)";

// One program for every batch: each context compiles it once.
osg::ref_ptr<osg::Program> skinProgram()
{
    static osg::observer_ptr<osg::Program> shared;
    osg::ref_ptr<osg::Program> program;
    if (shared.lock(program))
        return program;
    program = new osg::Program;
    program->setName("PieceSkin");
    const std::string source = std::string("#version 120\nattribute float ") + PieceBatch::kPieceAttributeName +
        ";\nuniform vec4 " + PieceBatch::kPieceMatricesName + "[" + std::to_string(3 * PieceBatch::kGpuPieces) + "];" +
        kSkinVertex;
    program->addShader(new osg::Shader(osg::Shader::VERTEX, source));
    program->addBindAttribLocation(PieceBatch::kPieceAttributeName, PieceBatch::kPieceAttribute);
    shared = program;
    return program;
}

// A geometry of pieces that the shader moves. It draws only while the shader's program is
// the one in use: where the context has no shaders, or the program did not link, or another
// program overrides it, the draw is left out and the batch told, which moves its pieces on
// the CPU from its next update on. Picking and other visitors that walk its triangles meet
// them where the shader draws them, moved by their pieces' matrix rows.
class SkinnedGeometry : public osg::Geometry
{
public:
    SkinnedGeometry(const osg::Uniform* rows, const osg::Program* program, std::shared_ptr<std::atomic<bool>> refused)
        : m_rows(rows)
        , m_program(program)
        , m_refused(std::move(refused))
    {}
    void drawImplementation(osg::RenderInfo& info) const override
    {
        const osg::State* state = info.getState();
        const osg::Program::PerContextProgram* used = state ? state->getLastAppliedProgramObject() : nullptr;
        if (used && used->getProgram() == m_program)
            osg::Geometry::drawImplementation(info);
        else
            m_refused->store(true);
    }
    void accept(osg::PrimitiveFunctor& functor) const override
    {
        const auto* v = dynamic_cast<const osg::Vec3Array*>(getVertexArray());
        const auto* of = dynamic_cast<const osg::FloatArray*>(getVertexAttribArray(PieceBatch::kPieceAttribute));
        if (!v || !of || of->size() != v->size()) {
            osg::Geometry::accept(functor);
            return;
        }
        std::vector<osg::Matrixf> pieces(m_rows->getNumElements() / 3);
        for (unsigned slot = 0; slot < pieces.size(); ++slot)
            for (unsigned i = 0; i < 3; ++i) {
                osg::Vec4f row;
                m_rows->getElement(3 * slot + i, row);
                for (unsigned j = 0; j < 4; ++j)
                    pieces[slot](j, i) = row[j];
            }
        std::vector<osg::Vec3> moved(v->size());
        for (std::size_t i = 0; i < moved.size(); ++i) {
            const auto slot = static_cast<std::size_t>((*of)[i] + 0.5f);
            moved[i] = slot < pieces.size() ? (*v)[i] * pieces[slot] : (*v)[i];
        }
        functor.setVertexArray(unsigned(moved.size()), moved.data());
        for (unsigned i = 0; i < getNumPrimitiveSets(); ++i)
            getPrimitiveSet(i)->accept(functor);
    }

protected:
    ~SkinnedGeometry() override = default;

private:
    osg::ref_ptr<const osg::Uniform> m_rows;
    const osg::Program* m_program;  // compared only
    std::shared_ptr<std::atomic<bool>> m_refused;
};

class RefreshEachUpdate : public osg::NodeCallback
{
public:
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        if (auto* batch = dynamic_cast<PieceBatch*>(node))
            batch->refresh();
        traverse(node, nv);
    }
};

// The merged vertices' box is found while they are moved: no pass over the indices.
class BoxFromMoves : public osg::Drawable::ComputeBoundingBoxCallback
{
public:
    osg::BoundingBox computeBound(const osg::Drawable&) const override { return osg::BoundingBox(); }
};

bool plainTriangles(const osg::PrimitiveSet* p)
{
    if (!p || p->getMode() != GL_TRIANGLES)
        return false;
    return p->getDrawElements() != nullptr || p->getType() == osg::PrimitiveSet::DrawArraysPrimitiveType;
}

// A geometry the batch can take over: vertices and normals per vertex, nothing else, drawn
// as triangles without callbacks of its own.
bool batchable(const osg::Drawable* d)
{
    const osg::Geometry* g = d ? d->asGeometry() : nullptr;
    if (!g || g->getDrawCallback() || g->getCullCallback() || g->getUpdateCallback())
        return false;
    const auto* v = dynamic_cast<const osg::Vec3Array*>(g->getVertexArray());
    const auto* n = dynamic_cast<const osg::Vec3Array*>(g->getNormalArray());
    if (!v || !n || n->getBinding() != osg::Array::BIND_PER_VERTEX || n->size() != v->size() || v->empty())
        return false;
    if (g->getColorArray() || g->getSecondaryColorArray() || g->getFogCoordArray() ||
        !g->getTexCoordArrayList().empty() || !g->getVertexAttribArrayList().empty())
        return false;
    if (g->getNumPrimitiveSets() == 0)
        return false;
    for (unsigned i = 0; i < g->getNumPrimitiveSets(); ++i) {
        const osg::PrimitiveSet* p = g->getPrimitiveSet(i);
        if (!plainTriangles(p))
            return false;
        // every index must name a vertex of the piece
        for (unsigned k = 0; k < p->getNumIndices(); ++k)
            if (p->index(k) >= v->size())
                return false;
    }
    return true;
}

// A matrix in its parent's frame (bones are such transforms too).
bool plainTransform(const osg::Node* n)
{
    const auto* t = dynamic_cast<const osg::MatrixTransform*>(n);
    return t && t->getReferenceFrame() == osg::Transform::RELATIVE_RF && !n->getCullCallback();
}

// Plain groups and relative transforms down to geodes of batchable geometries, each node
// with one parent.
bool batchableTree(const osg::Node* n)
{
    if (n->getNumParents() != 1 || n->getCullCallback())
        return false;
    if (const osg::Geode* geode = n->asGeode()) {
        if (geode->getNumDrawables() == 0)
            return false;
        for (unsigned i = 0; i < geode->getNumDrawables(); ++i)
            if (!batchable(geode->getDrawable(i)) || geode->getDrawable(i)->getNumParents() != 1)
                return false;
        return true;
    }
    const osg::Group* g = n->asGroup();
    const bool plainGroup = g && std::string(n->className()) == "Group" && std::string(n->libraryName()) == "osg";
    if (!g || !(plainGroup || plainTransform(n)))
        return false;
    for (unsigned i = 0; i < g->getNumChildren(); ++i)
        if (!batchableTree(g->getChild(i)))
            return false;
    return true;
}

// Element by element, inline (a NaN never compares equal: read as a change)
bool sameMatrix(const osg::Matrixd& a, const osg::Matrixd& b)
{
    return std::equal(a.ptr(), a.ptr() + 16, b.ptr());
}

bool affine(const osg::Matrixd& m)
{
    return m(0, 3) == 0 && m(1, 3) == 0 && m(2, 3) == 0 && m(3, 3) == 1;
}

// a * b, as osg::Matrixd::mult gives it; for affine matrices (last column 0, 0, 0, 1)
// without the products of the last column
void multiply(const osg::Matrixd& a, const osg::Matrixd& b, osg::Matrixd& out)
{
    if (!affine(a) || !affine(b)) {
        out.mult(a, b);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const double x = a(i, 0), y = a(i, 1), z = a(i, 2);
        for (int j = 0; j < 3; ++j)
            out(i, j) = x * b(0, j) + y * b(1, j) + z * b(2, j);
        out(i, 3) = 0;
    }
    const double x = a(3, 0), y = a(3, 1), z = a(3, 2);
    for (int j = 0; j < 3; ++j)
        out(3, j) = x * b(0, j) + y * b(1, j) + z * b(2, j) + b(3, j);
    out(3, 3) = 1;
}

unsigned versionOf(const osg::Geometry* g)
{
    unsigned v = 0;
    for (unsigned i = 0; i < g->getNumPrimitiveSets(); ++i)
        v += g->getPrimitiveSet(i)->getModifiedCount() + 1;
    return v;
}

}  // namespace

osg::ref_ptr<PieceBatch> PieceBatch::attach(osg::Group* skeleton, const std::vector<osg::Node*>& holders)
{
    if (!skeleton)
        return nullptr;
    osg::ref_ptr<PieceBatch> batch = new PieceBatch;
    batch->setName("PieceBatch");
    batch->m_skeleton = skeleton;
    batch->m_program = skinProgram();
    Index index;
    for (osg::Node* holder : holders)
        if (holder)
            batch->gather(skeleton, holder, index);
    if (batch->m_parts.empty())
        return nullptr;
    for (std::size_t i = 0; i < batch->m_links.size(); ++i)
        (batch->m_links[i].inner ? batch->m_innerLinks : batch->m_boneLinks).push_back(i);
    for (Link& l : batch->m_links)
        if (l.holder) {
            l.mask = l.node->getNodeMask();
            l.node->setNodeMask(0);
        }
    batch->setDataVariance(osg::Object::DYNAMIC);
    batch->addUpdateCallback(new RefreshEachUpdate);
    batch->refresh();
    skeleton->addChild(batch.get());
    return batch;
}

PieceBatch::~PieceBatch()
{
    release();
}

std::vector<const osg::Node*> PieceBatch::drawnHolders() const
{
    std::vector<const osg::Node*> holders;
    for (const Link& l : m_links)
        if (l.holder)
            holders.push_back(l.node.get());
    return holders;
}

int PieceBatch::linkOf(osg::Node* node, osg::Group* skeleton, Index& index)
{
    if (node == skeleton)
        return -1;
    const auto known = index.find(node);
    if (known != index.end())
        return known->second;
    osg::Group* parent = node->getParent(0);
    const int up = linkOf(parent, skeleton, index);
    Link l;
    l.node = node;
    l.transform = dynamic_cast<const osg::MatrixTransform*>(node);
    l.expectedParent = parent;
    l.parent = up;
    m_links.push_back(l);
    index[node] = int(m_links.size() - 1);
    return int(m_links.size() - 1);
}

bool PieceBatch::gather(osg::Group* skeleton, osg::Node* holder, Index& index)
{
    // the way up to the skeleton: transforms with one parent each
    for (osg::Node* n = holder; n != skeleton;) {
        if (n->getNumParents() != 1)
            return false;
        osg::Group* parent = n->getParent(0);
        if (parent != skeleton && !plainTransform(parent))
            return false;
        n = parent;
    }
    if (!batchableTree(holder))
        return false;
    // holders apart from each other: a holder already known is named twice or holds an
    // earlier one, and one below a known holder is inside its tree
    if (index.count(holder))
        return false;
    for (osg::Node* n = holder->getParent(0); n != skeleton; n = n->getParent(0)) {
        const auto known = index.find(n);
        if (known != index.end() && m_links[std::size_t(known->second)].inner)
            return false;
    }
    const int holderLink = linkOf(holder, skeleton, index);
    m_links[std::size_t(holderLink)].holder = true;
    m_links[std::size_t(holderLink)].inner = true;
    // depth first below the holder, parents before children
    std::vector<osg::Node*> todo{holder};
    while (!todo.empty()) {
        osg::Node* n = todo.back();
        todo.pop_back();
        const int link = linkOf(n, skeleton, index);
        m_links[std::size_t(link)].inner = true;
        if (osg::Geode* geode = n->asGeode()) {
            std::vector<int> path;
            for (int k = link; k >= 0; k = m_links[std::size_t(k)].parent)
                path.insert(path.begin(), k);
            for (unsigned i = 0; i < geode->getNumDrawables(); ++i) {
                Part p;
                p.geometry = geode->getDrawable(i)->asGeometry();
                p.geode = link;
                p.bone = m_links[std::size_t(holderLink)].parent;
                p.path = path;
                m_parts.push_back(p);
            }
        } else if (osg::Group* g = n->asGroup()) {
            for (unsigned i = g->getNumChildren(); i-- > 0;)
                todo.push_back(g->getChild(i));
        }
    }
    return true;
}

bool PieceBatch::place()
{
    if (!m_skeleton.valid())
        return false;
    // The bones are read every update. The pieces' own nodes (the holders and below), which
    // only fitting changes, are read a slice at a time: reading every node costs more than
    // moving all the vertices, and a change there shows within kCheckRounds updates. The
    // parents of every node are checked a slice at a time too: the animation never gives a
    // bone another parent.
    const std::size_t round = m_checkRound++ % kCheckRounds;
    const bool all = m_readAll;
    m_readAll = false;
    bool innerChanged = all;
    auto read = [&](std::size_t i, bool slice) {
        Link& l = m_links[i];
        osg::Node* n = l.node.get();
        // the tree the batch was made from still stands
        if (slice && (n->getNumParents() != 1 || n->getParent(0) != l.expectedParent))
            return false;
        if (l.holder && n->getNodeMask() != 0) {
            // shown again from outside: that is its mask now, and the batch draws it
            l.mask = n->getNodeMask();
            n->setNodeMask(0);
        }
        const unsigned mask = l.holder ? l.mask : n->getNodeMask();
        osg::StateSet* state = n->getStateSet();
        m_readChange = m_readChange || state != l.state || mask != l.ownMask;
        l.state = state;
        if (l.inner) {
            if (l.transform && !sameMatrix(l.transform->getMatrix(), l.local)) {
                l.local = l.transform->getMatrix();
                l.identity = l.local.isIdentity();
                innerChanged = true;
            }
            innerChanged = innerChanged || mask != l.ownMask;
            l.ownMask = mask;
            return true;
        }
        l.ownMask = mask;
        const Link* up = l.parent >= 0 ? &m_links[std::size_t(l.parent)] : nullptr;
        if (!l.transform)
            l.matrix = up ? up->matrix : osg::Matrixd();
        else if (up)
            multiply(l.transform->getMatrix(), up->matrix, l.matrix);
        else
            l.matrix = l.transform->getMatrix();
        l.shown = (!up || up->shown) && mask != 0;
        return true;
    };
    // The nodes' reads wait on memory, one after the other, unless asked ahead: the node's
    // parent list, mask, state set and matrix; then, once the node has come, the parent
    // list's own memory where the tree is checked.
    auto ask = [](const Link& l) { askNode(*l.node, l.transform); };
    auto askParents = [](const Link& l) { askParentList(*l.node); };
    if (!all)
        askSlice(round);
    constexpr std::size_t kAhead = 4;
    // askAhead: false where askSlice() has asked for the links' memory already
    auto walk = [&](const std::vector<std::size_t>& links, std::size_t first, std::size_t step, bool askAhead,
                    auto sliced) {
        for (std::size_t k = first; k < links.size(); k += step) {
            if (askAhead) {
                if (k + 3 * kAhead * step < links.size())
                    __builtin_prefetch(&m_links[links[k + 3 * kAhead * step]]);
                if (k + 2 * kAhead * step < links.size())
                    ask(m_links[links[k + 2 * kAhead * step]]);
                if (k + kAhead * step < links.size() && sliced(k + kAhead * step))
                    askParents(m_links[links[k + kAhead * step]]);
            }
            if (!read(links[k], sliced(k)))
                return false;
        }
        return true;
    };
    if (!walk(m_boneLinks, 0, 1, true, [&](std::size_t k) { return all || k % kCheckRounds == round; }))
        return false;
    if (!walk(m_innerLinks, all ? 0 : round, all ? 1 : kCheckRounds, all, [](std::size_t) { return true; }))
        return false;
    for (std::size_t i = all ? 0 : round; i < m_parts.size(); i += all ? 1 : kCheckRounds) {
        Part& p = m_parts[i];
        const osg::Geometry* g = p.geometry.get();
        if (g->getNumParents() != 1 || g->getParent(0) != m_links[std::size_t(p.geode)].node.get())
            return false;
        const bool drawableShown = g->getNodeMask() != 0;
        auto* drawableState = const_cast<osg::StateSet*>(g->getStateSet());
        m_readChange = m_readChange || drawableShown != p.drawableShown || drawableState != p.drawableState;
        p.drawableShown = drawableShown;
        p.drawableState = drawableState;
        const osg::Array* v = g->getVertexArray();
        const osg::Array* n = g->getNormalArray();
        p.contentChanged = p.contentChanged || !v || !n || v->getModifiedCount() != p.vertexVersion ||
            n->getModifiedCount() != p.normalVersion || versionOf(g) != p.indexVersion;
        m_readChange = m_readChange || p.contentChanged;
    }
    m_readChange = m_readChange || innerChanged;
    if (innerChanged)
        for (Part& p : m_parts) {
            // from the holder down: each node's frame inside its parent's
            p.inner.makeIdentity();
            p.innerShown = true;
            for (int link : p.path) {
                const Link& l = m_links[std::size_t(link)];
                if (!l.inner)
                    continue;
                if (!l.identity)
                    p.inner.preMult(l.local);
                p.innerShown = p.innerShown && l.ownMask != 0;
            }
        }
    return true;
}

void PieceBatch::askSlice(std::size_t round) const
{
    // Stages: the links and parts; the nodes and drawables they point to; what those point to.
    for (std::size_t k = round; k < m_innerLinks.size(); k += kCheckRounds)
        __builtin_prefetch(&m_links[m_innerLinks[k]]);
    for (std::size_t i = round; i < m_parts.size(); i += kCheckRounds) {
        __builtin_prefetch(&m_parts[i]);
        __builtin_prefetch(&m_parts[i].drawableShown);
    }
    for (std::size_t k = round; k < m_innerLinks.size(); k += kCheckRounds) {
        const Link& l = m_links[m_innerLinks[k]];
        askNode(*l.node, l.transform);
        if (l.transform) {
            __builtin_prefetch(l.local.ptr());
            __builtin_prefetch(l.local.ptr() + 8);
        }
    }
    for (std::size_t i = round; i < m_parts.size(); i += kCheckRounds) {
        __builtin_prefetch(&m_links[std::size_t(m_parts[i].geode)]);
        askDrawable(*m_parts[i].geometry);
    }
    for (std::size_t k = round; k < m_innerLinks.size(); k += kCheckRounds)
        askParentList(*m_links[m_innerLinks[k]].node);
    for (std::size_t i = round; i < m_parts.size(); i += kCheckRounds)
        askDrawableContent(*m_parts[i].geometry);
    for (std::size_t i = round; i < m_parts.size(); i += kCheckRounds) {
        const osg::Geometry& g = *m_parts[i].geometry;
        for (unsigned j = 0; j < g.getNumPrimitiveSets(); ++j)
            askModifiedCount(g.getPrimitiveSet(j));
    }
}

bool PieceBatch::shown(const Part& p) const
{
    return (p.bone < 0 || m_links[std::size_t(p.bone)].shown) && p.innerShown && p.drawableShown;
}

bool PieceBatch::statesChanged() const
{
    // from what place() read: the batch's own memory only
    for (const Part& p : m_parts) {
        if (p.contentChanged)
            return true;
        if (shown(p) != (p.group >= 0))
            return true;
        std::size_t k = 0;
        for (int link : p.path)
            if (osg::StateSet* ss = m_links[std::size_t(link)].state) {
                if (k >= p.states.size() || p.states[k] != ss)
                    return true;
                ++k;
            }
        if (p.drawableState) {
            if (k >= p.states.size() || p.states[k] != p.drawableState)
                return true;
            ++k;
        }
        if (k != p.states.size())
            return true;
    }
    return false;
}

void PieceBatch::allowGpu(bool allowed)
{
    g_gpuAllowed.store(allowed);
}

bool PieceBatch::gpuWanted() const
{
    // the shadow technique draws the scene with a shader of its own, which this one would
    // replace
    return g_gpuAllowed.load() && !m_gpuRefused->load() &&
        !GlStateKit::GlStateKitManager::instance()->getShadowVisible();
}

bool PieceBatch::gpuCanDraw() const
{
    // the shader lights every piece as the fixed pipeline does: nothing on the way down may
    // bring a program of its own or switch the lighting off
    for (const Part& p : m_parts)
        for (const osg::StateSet* ss : p.states)
            if (ss->getAttribute(osg::StateAttribute::PROGRAM) ||
                (ss->getMode(GL_LIGHTING) != osg::StateAttribute::INHERIT &&
                    (ss->getMode(GL_LIGHTING) & osg::StateAttribute::ON) == 0))
                return false;
    return true;
}

void PieceBatch::regroup()
{
    ++m_regroups;
    removeChildren(0, getNumChildren());
    m_groups.clear();
    m_gpuWanted = gpuWanted();
    std::map<std::vector<osg::StateSet*>, int> byStates;
    std::vector<std::size_t> vertices;
    for (Part& p : m_parts) {
        p.states.clear();
        for (int link : p.path)
            if (osg::StateSet* ss = m_links[std::size_t(link)].state)
                p.states.push_back(ss);
        if (p.drawableState)
            p.states.push_back(p.drawableState);
        p.contentChanged = false;
        p.stale = true;
        p.group = -1;
        if (!batchable(p.geometry.get())) {
            // its arrays were changed into something the batch cannot draw: every piece
            // draws itself again
            release();
            return;
        }
        const auto& own = static_cast<const osg::Vec3Array&>(*p.geometry->getVertexArray());
        p.count = own.size();
        p.own.init();
        for (const osg::Vec3& v : own)
            p.own.expandBy(v);
        p.vertexVersion = p.geometry->getVertexArray()->getModifiedCount();
        p.normalVersion = p.geometry->getNormalArray()->getModifiedCount();
        p.indexVersion = versionOf(p.geometry.get());
    }
    m_gpu = m_gpuWanted && gpuCanDraw();
    for (Part& p : m_parts) {
        if (!shown(p))
            continue;
        auto found = byStates.find(p.states);
        // on the GPU a geometry holds as many pieces as its matrices
        if (found != byStates.end() && m_gpu && m_groups[std::size_t(found->second)].pieces >= kGpuPieces) {
            byStates.erase(found);
            found = byStates.end();
        }
        if (found == byStates.end()) {
            found = byStates.emplace(p.states, int(m_groups.size())).first;
            m_groups.push_back(Group{p.states, nullptr, {}, false, {}, nullptr, 0});
            vertices.push_back(0);
        }
        p.group = found->second;
        p.first = vertices[std::size_t(p.group)];
        p.slot = unsigned(m_groups[std::size_t(p.group)].pieces++);
        vertices[std::size_t(p.group)] += p.count;
    }
    for (std::size_t gi = 0; gi < m_groups.size(); ++gi) {
        Group& g = m_groups[gi];
        if (m_gpu) {
            g.matrices = new osg::Uniform(osg::Uniform::FLOAT_VEC4, kPieceMatricesName, int(3 * g.pieces));
            g.matrices->setDataVariance(osg::Object::DYNAMIC);  // set in every update
        }
        osg::ref_ptr<osg::Geometry> geometry =
            m_gpu ? new SkinnedGeometry(g.matrices.get(), m_program.get(), m_gpuRefused) : new osg::Geometry;
        geometry->setDataVariance(osg::Object::DYNAMIC);
        geometry->setUseDisplayList(false);
        geometry->setUseVertexBufferObjects(true);
        osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array(unsigned(vertices[gi]));
        osg::ref_ptr<osg::Vec3Array> n = new osg::Vec3Array(unsigned(vertices[gi]));
        geometry->setVertexArray(v.get());
        geometry->setNormalArray(n.get(), osg::Array::BIND_PER_VERTEX);
        osg::ref_ptr<osg::FloatArray> pieceOf;
        if (m_gpu) {
            // the pieces' own vertices and normals, each with its piece's element
            pieceOf = new osg::FloatArray(unsigned(vertices[gi]));
            geometry->setVertexAttribArray(kPieceAttribute, pieceOf.get(), osg::Array::BIND_PER_VERTEX);
        } else {
            g.source.assign(2 * vertices[gi], osg::Vec3());
        }
        osg::ref_ptr<osg::DrawElementsUInt> indices = new osg::DrawElementsUInt(GL_TRIANGLES);
        for (const Part& p : m_parts) {
            if (p.group != int(gi))
                continue;
            const auto& pv = static_cast<const osg::Vec3Array&>(*p.geometry->getVertexArray());
            const auto& pn = static_cast<const osg::Vec3Array&>(*p.geometry->getNormalArray());
            if (m_gpu) {
                std::copy(pv.begin(), pv.end(), v->begin() + std::ptrdiff_t(p.first));
                std::copy(pn.begin(), pn.end(), n->begin() + std::ptrdiff_t(p.first));
                std::fill_n(pieceOf->begin() + std::ptrdiff_t(p.first), pv.size(), float(p.slot));
            } else {
                for (std::size_t i = 0; i < pv.size(); ++i) {
                    g.source[2 * (p.first + i)] = pv[i];
                    g.source[2 * (p.first + i) + 1] = pn[i];
                }
            }
            for (unsigned s = 0; s < p.geometry->getNumPrimitiveSets(); ++s) {
                const osg::PrimitiveSet* ps = p.geometry->getPrimitiveSet(s);
                for (unsigned k = 0; k < ps->getNumIndices(); ++k)
                    indices->push_back(unsigned(p.first) + ps->index(k));
            }
        }
        if (vertices[gi] <= 0x10000) {
            osg::ref_ptr<osg::DrawElementsUShort> shorter = new osg::DrawElementsUShort(GL_TRIANGLES);
            shorter->reserve(indices->size());
            for (unsigned i : *indices)
                shorter->push_back(static_cast<unsigned short>(i));
            geometry->addPrimitiveSet(shorter.get());
        } else {
            geometry->addPrimitiveSet(indices.get());
        }
        geometry->setComputeBoundingBoxCallback(new BoxFromMoves);
        g.geometry = geometry;
        // the same state sets, nested in the same order as on the pieces' way down: the
        // state stack applies them exactly as it did to the pieces
        osg::Group* at = this;
        for (std::size_t k = 0; k + 1 < g.states.size(); ++k) {
            osg::ref_ptr<osg::Group> level = new osg::Group;
            level->setStateSet(g.states[k]);
            at->addChild(level.get());
            at = level.get();
        }
        if (m_gpu) {
            // the geometry's matrices, on a state set of the batch's own just above it
            osg::ref_ptr<osg::Group> skin = new osg::Group;
            skin->getOrCreateStateSet()->addUniform(g.matrices.get());
            skin->getStateSet()->setDataVariance(osg::Object::DYNAMIC);
            at->addChild(skin.get());
            at = skin.get();
        }
        if (!g.states.empty())
            geometry->setStateSet(g.states.back());
        at->addChild(geometry.get());
    }
    if (m_gpu)
        getOrCreateStateSet()->setAttributeAndModes(m_program.get(), osg::StateAttribute::ON);
    else if (getStateSet())
        getStateSet()->removeAttribute(osg::StateAttribute::PROGRAM);
}

void PieceBatch::move(Part& part, Group& group, const osg::Matrixd& m)
{
    // as the pipeline does: single precision, normals with the inverse transpose (the
    // pieces' transforms are affine)
    const osg::Matrixf f(m);
    osg::Matrixf inverse;
    if (!inverse.invert(f))
        inverse.transpose(f);  // a flat piece: its normals only keep a direction
    const osg::Vec3* from = &group.source[2 * part.first];
    osg::Vec3* to = &static_cast<osg::Vec3Array&>(*group.geometry->getVertexArray())[part.first];
    osg::Vec3* toNormals = &static_cast<osg::Vec3Array&>(*group.geometry->getNormalArray())[part.first];
    // local copies: the stores below could otherwise alias the matrices
    float a[16], b[16];
    std::copy(f.ptr(), f.ptr() + 16, a);
    std::copy(inverse.ptr(), inverse.ptr() + 16, b);
    float loX = FLT_MAX, loY = FLT_MAX, loZ = FLT_MAX, hiX = -FLT_MAX, hiY = -FLT_MAX, hiZ = -FLT_MAX;
    const std::size_t count = part.count;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = from[2 * i].x(), y = from[2 * i].y(), z = from[2 * i].z();
        const float px = x * a[0] + y * a[4] + z * a[8] + a[12];
        const float py = x * a[1] + y * a[5] + z * a[9] + a[13];
        const float pz = x * a[2] + y * a[6] + z * a[10] + a[14];
        to[i].set(px, py, pz);
        loX = std::min(loX, px);
        loY = std::min(loY, py);
        loZ = std::min(loZ, pz);
        hiX = std::max(hiX, px);
        hiY = std::max(hiY, py);
        hiZ = std::max(hiZ, pz);
        const float nx = from[2 * i + 1].x(), ny = from[2 * i + 1].y(), nz = from[2 * i + 1].z();
        // the inverse's rows: n' = inverse * n
        toNormals[i].set(
            b[0] * nx + b[1] * ny + b[2] * nz, b[4] * nx + b[5] * ny + b[6] * nz, b[8] * nx + b[9] * ny + b[10] * nz);
    }
    part.box.set(loX, loY, loZ, hiX, hiY, hiZ);
}

void PieceBatch::moveOnGpu(Part& part, Group& group, const osg::Matrixd& m)
{
    // the rows of the matrix as the shader applies it (to column vectors)
    // written in place: the group's uniform is marked changed once, after all its pieces
    float* rows = &(*group.matrices->getFloatArray())[12 * part.slot];
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 4; ++j)
            rows[4 * i + j] = float(m(j, i));
    // the box around the moved box: its centre moved, its half sides spread by the
    // matrix's magnitudes
    part.box.init();
    if (!part.own.valid())
        return;
    const osg::Vec3d c(part.own.center());
    const osg::Vec3d e((part.own._max - part.own._min) * 0.5f);
    osg::Vec3d lo, hi;
    for (int j = 0; j < 3; ++j) {
        const double at = c.x() * m(0, j) + c.y() * m(1, j) + c.z() * m(2, j) + m(3, j);
        const double spread = e.x() * std::abs(m(0, j)) + e.y() * std::abs(m(1, j)) + e.z() * std::abs(m(2, j));
        lo[j] = at - spread;
        hi[j] = at + spread;
    }
    part.box.set(osg::Vec3(lo), osg::Vec3(hi));
}

void PieceBatch::refresh()
{
    if (m_broken)
        return;
    if (!place()) {
        // the tree changed under the batch: the pieces draw themselves again
        release();
        return;
    }
    // the full comparison only after place() read something other than last time
    const bool readChange = m_readChange;
    m_readChange = false;
    if ((readChange && statesChanged()) || gpuWanted() != m_gpuWanted) {
        regroup();
        if (m_broken)
            return;
    }
    for (Group& g : m_groups) {
        g.moved = false;
        g.box.init();
        // for the new bound at the end: the geometry's flag and parent list
        askNode(*g.geometry, nullptr);
    }
    for (Part& p : m_parts) {
        if (p.group < 0)
            continue;
        osg::Matrixd m;
        if (p.bone < 0)
            m = p.inner;
        else
            multiply(p.inner, m_links[std::size_t(p.bone)].matrix, m);
        if (!p.stale && sameMatrix(m, p.placed))
            continue;
        if (m_gpu)
            moveOnGpu(p, m_groups[std::size_t(p.group)], m);
        else
            move(p, m_groups[std::size_t(p.group)], m);
        p.placed = m;
        p.stale = false;
        m_groups[std::size_t(p.group)].moved = true;
    }
    for (const Group& g : m_groups)
        askParentList(*g.geometry);
    for (const Part& p : m_parts)
        if (p.group >= 0 && m_groups[std::size_t(p.group)].moved)
            m_groups[std::size_t(p.group)].box.expandBy(p.box);
    for (Group& g : m_groups)
        if (g.moved) {
            if (m_gpu) {
                g.matrices->dirty();
            } else {
                g.geometry->getVertexArray()->dirty();
                g.geometry->getNormalArray()->dirty();
            }
            // kept as the initial bound: scene files keep it too
            g.geometry->setInitialBound(g.box);
        }
}

void PieceBatch::release()
{
    for (Link& l : m_links)
        if (l.holder && l.node->getNodeMask() == 0)
            l.node->setNodeMask(l.mask);
    m_links.clear();
    m_boneLinks.clear();
    m_innerLinks.clear();
    m_parts.clear();
    m_groups.clear();
    removeChildren(0, getNumChildren());
    m_broken = true;
}

}  // namespace FigureStage
