#include "tools/stageprobe/clipfile.h"
#include "fixture.h"
#include "stage/figurestage/piecebatch.h"
#include "external/glstatekit/internal/state_writer.h"

#include <osg/BoundingBox>
#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/RenderInfo>
#include <osg/State>
#include <osg/StateSet>
#include <osg/Uniform>
#include <osg/Viewport>
#include <osgUtil/CullVisitor>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using FigureStage::CharacterizationManager;
using FigureStage::PieceBatch;
using FrameExchange::ActorFrameManager;
using GlStateKit::StateWriter;

// A triangle in skeleton space with its normals and the state sets met on the way down.
struct Triangle {
    std::vector<const osg::StateSet*> states;
    osg::Vec3 v[3];
    osg::Vec3 n[3];
};

bool before(const Triangle& a, const Triangle& b)
{
    if (a.states != b.states)
        return a.states < b.states;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (std::lround(a.v[i][k] * 100) != std::lround(b.v[i][k] * 100))
                return std::lround(a.v[i][k] * 100) < std::lround(b.v[i][k] * 100);
    return false;
}

// The triangles of a geometry, each vertex moved by the matrix `at` gives for its index.
template <typename MatrixAt>
void addTriangles(
    const osg::Geometry& g, const MatrixAt& at, std::vector<const osg::StateSet*> states, std::vector<Triangle>& out)
{
    if (g.getStateSet())
        states.push_back(g.getStateSet());
    const auto& v = static_cast<const osg::Vec3Array&>(*g.getVertexArray());
    const auto& n = static_cast<const osg::Vec3Array&>(*g.getNormalArray());
    for (unsigned s = 0; s < g.getNumPrimitiveSets(); ++s) {
        const osg::PrimitiveSet* p = g.getPrimitiveSet(s);
        for (unsigned i = 0; i + 2 < p->getNumIndices(); i += 3) {
            Triangle t;
            t.states = states;
            for (int k = 0; k < 3; ++k) {
                const unsigned index = p->index(i + k);
                const osg::Matrixd m = at(index);
                t.v[k] = v[index] * m;
                t.n[k] = osg::Matrixd::transform3x3(osg::Matrixd::inverse(m), n[index]);
                t.n[k].normalize();
            }
            out.push_back(t);
        }
    }
}

void addTriangles(
    const osg::Geometry& g, const osg::Matrixd& m, std::vector<const osg::StateSet*> states, std::vector<Triangle>& out)
{
    addTriangles(
        g, [&](unsigned) { return m; }, std::move(states), out);
}

// What the pieces the batch took over would draw: geometries below a holder left out of
// drawing (mask 0), on a way where no other node is hidden.
void pieceTriangles(
    osg::Node* n, osg::Matrixd m, std::vector<const osg::StateSet*> states, bool taken, std::vector<Triangle>& out)
{
    if (dynamic_cast<PieceBatch*>(n))
        return;
    if (n->getNodeMask() == 0) {
        if (taken || !dynamic_cast<osg::MatrixTransform*>(n))
            return;
        taken = true;
    }
    if (n->getStateSet())
        states.push_back(n->getStateSet());
    if (auto* t = dynamic_cast<osg::MatrixTransform*>(n))
        m = t->getMatrix() * m;
    if (auto* geode = n->asGeode()) {
        for (unsigned i = 0; i < geode->getNumDrawables(); ++i)
            if (taken && geode->getDrawable(i)->getNodeMask() != 0)
                addTriangles(*geode->getDrawable(i)->asGeometry(), m, states, out);
        return;
    }
    if (osg::Group* g = n->asGroup())
        for (unsigned i = 0; i < g->getNumChildren(); ++i)
            pieceTriangles(g->getChild(i), m, states, taken, out);
}

// What the batch draws in skeleton space: moved on the CPU, or by the shader from each
// vertex's piece and the pieces' matrix rows (a uniform on a state set of the batch's own,
// which the pieces' state sets do not count).
void batchTriangles(
    osg::Node* n, std::vector<const osg::StateSet*> states, const osg::Uniform* rows, std::vector<Triangle>& out)
{
    if (auto* g = dynamic_cast<osg::Geometry*>(n)) {
        const auto* pieceOf =
            dynamic_cast<const osg::FloatArray*>(g->getVertexAttribArray(PieceBatch::kPieceAttribute));
        if (!rows || !pieceOf) {
            ASSERT_TRUE(!rows && !pieceOf) << "a piece attribute comes with the matrix rows";
            addTriangles(*g, osg::Matrixd(), states, out);
            return;
        }
        addTriangles(
            *g,
            [&](unsigned index) {
                const unsigned slot = unsigned(std::lround((*pieceOf)[index]));
                osg::Matrixd m;
                for (unsigned i = 0; i < 3; ++i) {
                    osg::Vec4f row;
                    rows->getElement(3 * slot + i, row);
                    for (unsigned j = 0; j < 4; ++j)
                        m(j, i) = row[j];
                }
                return m;
            },
            states, out);
        return;
    }
    if (const osg::StateSet* ss = n->getStateSet()) {
        if (const osg::Uniform* u = ss->getUniform(PieceBatch::kPieceMatricesName))
            rows = u;
        else
            states.push_back(ss);
    }
    if (osg::Group* g = n->asGroup())
        for (unsigned i = 0; i < g->getNumChildren(); ++i)
            batchTriangles(g->getChild(i), states, rows, out);
}

template <typename T> T* findFirst(osg::Node* n)
{
    if (auto* t = dynamic_cast<T*>(n))
        return t;
    if (osg::Group* g = n->asGroup())
        for (unsigned i = 0; i < g->getNumChildren(); ++i)
            if (T* t = findFirst<T>(g->getChild(i)))
                return t;
    return nullptr;
}

struct PieceBatches : ::testing::Test {
    figtest::Stage stage;
    std::string walk = figtest::readFile(figtest::fixture("walk.bvh"));
    CharacterizationManager* fs = CharacterizationManager::instance();
    std::vector<std::vector<float>> frames = stageclip::motionFrames(walk);
    unsigned frame = 0;

    void SetUp() override
    {
        ASSERT_TRUE(fs->initalCharacterModel(figtest::binDir()));
        ASSERT_TRUE(stage.build(walk, 7, "Alice"));
        a = &fs->actors().at("7");
        skeleton = findFirst<MotionClip::Skeleton>(a->root.get());
        ASSERT_NE(skeleton, nullptr);
        batch = findFirst<PieceBatch>(skeleton);
        ASSERT_NE(batch, nullptr);
    }
    // Plays the clip's next frames through the actor's buffer.
    void play(int count)
    {
        const FrameExchange::FrameRecord rec{1, 0, {0, 0, 0}};
        for (int i = 0; i < count; ++i, ++frame) {
            auto& f = frames[frame % frames.size()];
            BVH_FRAME fr{f.size(), f.data()};
            ASSERT_TRUE(ActorFrameManager::Ins()->FlushFrameData(7, fr, &rec));
            stage.update(frame);
        }
    }
    // The triangles of the pieces the batch took over, and the batch's own.
    std::vector<Triangle> takenOver() const
    {
        std::vector<Triangle> out;
        for (unsigned i = 0; i < skeleton->getNumChildren(); ++i)
            pieceTriangles(skeleton->getChild(i), osg::Matrixd(), {}, false, out);
        return out;
    }
    std::vector<Triangle> drawnByBatch() const
    {
        std::vector<Triangle> out;
        for (unsigned i = 0; i < batch->getNumChildren(); ++i)
            batchTriangles(batch->getChild(i), {}, nullptr, out);
        return out;
    }
    // The left shoe's piece (Joint:LeftFoot$, under its holder under the node the batch
    // leaves out, a child of the bone).
    osg::MatrixTransform* foot() const
    {
        return figtest::findNamed<osg::MatrixTransform>(a->root.get(), "Joint:LeftFoot$");
    }
    // The batch draws exactly the triangles of the pieces it took over, in their places,
    // under the same state sets.
    void expectSameTriangles(const char* when)
    {
        std::vector<Triangle> pieces = takenOver(), batched = drawnByBatch();
        ASSERT_EQ(batched.size(), pieces.size()) << when;
        std::sort(pieces.begin(), pieces.end(), before);
        std::sort(batched.begin(), batched.end(), before);
        double worstPlace = 0, worstNormal = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            ASSERT_EQ(batched[i].states, pieces[i].states) << when << ", triangle " << i;
            for (int k = 0; k < 3; ++k) {
                osg::Vec3 n = batched[i].n[k];
                n.normalize();
                worstPlace = std::max(worstPlace, double((batched[i].v[k] - pieces[i].v[k]).length()));
                worstNormal = std::max(worstNormal, double((n - pieces[i].n[k]).length()));
            }
        }
        EXPECT_LT(worstPlace, 0.01) << when;  // cm
        EXPECT_LT(worstNormal, 1e-4) << when;
        // the batch's box, which culls it, holds every vertex it draws and not much more
        osg::BoundingBox bound, drawn;
        std::vector<const osg::Node*> todo{batch};
        while (!todo.empty()) {
            const osg::Node* n = todo.back();
            todo.pop_back();
            if (const osg::Drawable* d = n->asDrawable())
                bound.expandBy(d->getBoundingBox());
            else if (const osg::Group* g = n->asGroup())
                for (unsigned i = 0; i < g->getNumChildren(); ++i)
                    todo.push_back(g->getChild(i));
        }
        for (const Triangle& t : batched)
            for (const osg::Vec3& v : t.v)
                drawn.expandBy(v);
        ASSERT_TRUE(bound.valid()) << when;
        const osg::Vec3 slack(1e-3f, 1e-3f, 1e-3f);
        const osg::BoundingBox loose(bound._min - slack, bound._max + slack);
        EXPECT_TRUE(loose.contains(drawn._min) && loose.contains(drawn._max)) << when;
        EXPECT_LT((bound._max - bound._min).length(), 1.25f * (drawn._max - drawn._min).length()) << when;
    }

    // Who moves the pieces (the shader or the CPU), and that the batch still draws exactly
    // the pieces' triangles.
    void expectMovedBy(bool gpu, const char* when)
    {
        EXPECT_EQ(batch->movedOnGpu(), gpu) << when;
        expectSameTriangles(when);
    }

    const CommonTypeDef::SBvhActorInfo* a = nullptr;
    MotionClip::Skeleton* skeleton = nullptr;
    PieceBatch* batch = nullptr;
};

TEST_F(PieceBatches, TheBatchDrawsEveryPieceWhereItsBonesPutItInAFewDraws)
{
    // one geometry per set of state sets instead of one per piece, moved by the shader
    EXPECT_GE(batch->pieceCount(), 60u);
    EXPECT_LE(batch->groupCount(), 12u);
    EXPECT_TRUE(batch->movedOnGpu());
    expectSameTriangles("at rest");
    play(30);
    EXPECT_EQ(a->animation->appliedFrames(), 30u);
    expectSameTriangles("after 30 frames");
    // fitting moves a piece: the batch follows within a few updates
    auto* thigh = figtest::findNamed<osg::MatrixTransform>(a->root.get(), "Joint:LeftUpLeg&LeftLeg#Inner$");
    ASSERT_NE(thigh, nullptr);
    thigh->setMatrix(thigh->getMatrix() * osg::Matrixd::scale(1.5, 1.5, 1.5));
    play(8);
    expectSameTriangles("after a piece was scaled");
}

TEST_F(PieceBatches, TintsRegroupAndHiddenPiecesLeaveTheBatch)
{
    play(3);
    const std::uint64_t regroups = batch->regroupCount();
    // a contact colour puts an overriding material on the foot's bone, above its pieces
    ASSERT_TRUE(a->animation->ChangeJointContactColor("LeftFoot", osg::Vec4f(1, 0, 0, 1)));
    play(1);
    EXPECT_GT(batch->regroupCount(), regroups);
    expectSameTriangles("with a tinted foot");

    ASSERT_NE(foot(), nullptr);
    const std::size_t before = drawnByBatch().size();
    foot()->setNodeMask(0);
    play(8);
    expectSameTriangles("with a hidden foot");
    EXPECT_EQ(drawnByBatch().size() + 12, before);  // the shoe is a box
    foot()->setNodeMask(~0u);
    play(8);
    expectSameTriangles("with the foot shown again");
}

TEST_F(PieceBatches, APieceTakenOffItsBoneGivesEveryPieceBackToTheScene)
{
    play(2);
    ASSERT_NE(foot(), nullptr);
    osg::ref_ptr<osg::Node> holder = foot()->getParent(0)->getParent(0);
    ASSERT_EQ(holder->getNodeMask(), 0u);
    osg::ref_ptr<osg::Group> bone = holder->getParent(0);
    bone->removeChild(holder.get());
    play(8);
    EXPECT_EQ(batch->getNumChildren(), 0u);
    EXPECT_EQ(batch->pieceCount(), 0u);
    // every other piece draws itself again
    EXPECT_TRUE(takenOver().empty());
    EXPECT_NE(holder->getNodeMask(), 0u);
}

TEST_F(PieceBatches, APieceTheBatchCannotDrawAnyMoreGivesEveryPieceBackToTheScene)
{
    play(2);
    ASSERT_NE(foot(), nullptr);
    osg::ref_ptr<osg::Node> holder = foot()->getParent(0)->getParent(0);
    ASSERT_EQ(holder->getNodeMask(), 0u);
    auto* geode = foot()->getChild(0)->asGeode();
    ASSERT_NE(geode, nullptr);
    geode->getDrawable(0)->asGeometry()->setNormalArray(nullptr);
    play(8);
    EXPECT_EQ(batch->getNumChildren(), 0u);
    EXPECT_NE(holder->getNodeMask(), 0u);
}

// The shadow technique draws with a shader of its own: while it is on, the CPU moves the
// pieces, and the shader again once it is off.
TEST_F(PieceBatches, UnderShadowsTheCpuMovesThePieces)
{
    play(3);
    ASSERT_TRUE(batch->movedOnGpu());
    struct ShadowsOff {
        ~ShadowsOff() { StateWriter::setShadowVisible(false); }
    } restore;
    StateWriter::setShadowVisible(true);
    play(1);
    expectMovedBy(false, "with shadows");
    play(10);
    expectMovedBy(false, "walking with shadows");
    StateWriter::setShadowVisible(false);
    play(10);
    expectMovedBy(true, "without shadows again");
}

// Where a draw finds the shader not in use (no shaders in the context, a program that did
// not link or one that overrides it), the batch draws nothing there and moves its pieces on
// the CPU from its next update on.
TEST_F(PieceBatches, ADrawWithoutTheShaderHandsThePiecesToTheCpu)
{
    play(2);
    ASSERT_TRUE(batch->movedOnGpu());
    auto* g = findFirst<osg::Geometry>(batch);
    ASSERT_NE(g, nullptr);
    osg::ref_ptr<osg::State> state = new osg::State;  // no program applied
    osg::RenderInfo info(state.get(), nullptr);
    g->drawImplementation(info);
    play(1);
    expectMovedBy(false, "moved on the CPU");
    play(10);
    expectMovedBy(false, "walking, moved on the CPU");
}

// Rays (picking, the camera's zoom to the pointer) meet the merged pieces where they are
// drawn, whether the shader or the CPU moves them.
TEST_F(PieceBatches, RaysMeetThePiecesWhereTheyAreDrawn)
{
    play(12);
    ASSERT_TRUE(batch->movedOnGpu());
    // straight down through the middle of the head piece, in the batch's (skeleton's) frame
    auto* head = figtest::findNamed<osg::MatrixTransform>(a->root.get(), "Joint:Head$");
    ASSERT_NE(head, nullptr);
    osg::ComputeBoundsVisitor cbv;
    head->accept(cbv);
    const osg::Matrixd headToBatch = osg::computeLocalToWorld(head->getParent(0)->getParentalNodePaths()[0]) *
        osg::computeWorldToLocal(batch->getParentalNodePaths()[0]);
    const osg::Vec3d centre = osg::Vec3d(cbv.getBoundingBox().center()) * headToBatch;
    auto firstHitZ = [&] {
        osg::ref_ptr<osgUtil::LineSegmentIntersector> ray = new osgUtil::LineSegmentIntersector(
            osgUtil::Intersector::MODEL, centre + osg::Vec3d(0, 0, 100), centre - osg::Vec3d(0, 0, 100));
        osgUtil::IntersectionVisitor visitor(ray.get());
        batch->accept(visitor);
        return ray->containsIntersections() ? ray->getFirstIntersection().getLocalIntersectPoint().z() : -1e9;
    };
    const double onGpu = firstHitZ();
    struct GpuAgain {
        ~GpuAgain() { PieceBatch::allowGpu(true); }
    } restore;
    PieceBatch::allowGpu(false);
    stage.update(frame);  // no new frame: the same pose
    ASSERT_FALSE(batch->movedOnGpu());
    const double onCpu = firstHitZ();
    EXPECT_GT(onCpu, centre.z());  // the top of the head
    EXPECT_NEAR(onGpu, onCpu, 0.01);
}

// The name label is placed from the head's pieces: they count though the batch draws them,
// and a piece fitted anew moves the label within a few updates.
TEST_F(PieceBatches, TheNameLabelStillHangsAboveTheHead)
{
    play(5);
    auto* head = figtest::findNamed<osg::MatrixTransform>(a->root.get(), "Joint:Head$");
    ASSERT_NE(head, nullptr);
    auto* label = dynamic_cast<osg::MatrixTransform*>(a->labelSwitch->getChild(0));
    ASSERT_NE(label, nullptr);
    auto expectAboveTheHead = [&](const char* when) -> double {
        osg::ComputeBoundsVisitor cbv;
        head->accept(cbv);  // in the head piece's parent frame
        const osg::BoundingBox box = cbv.getBoundingBox();
        EXPECT_TRUE(box.valid()) << when;
        const osg::Matrixd toWorld = osg::computeLocalToWorld(head->getParent(0)->getParentalNodePaths()[0]);
        double top = -1e9;
        for (unsigned c = 0; c < 8; ++c)
            top = std::max(top, (osg::Vec3d(box.corner(c)) * toWorld).z());
        const osg::Vec3d at = osg::Vec3d() * osg::computeLocalToWorld(label->getParentalNodePaths()[0]);
        // at the head's top, where the label's rule puts it (the neck is some 30 cm lower)
        EXPECT_NEAR(at.z(), top, 10.0) << when;
        return at.z();
    };
    const double before = expectAboveTheHead("walking");
    head->setMatrix(head->getMatrix() * osg::Matrixd::scale(3, 3, 3));
    play(8);
    EXPECT_GT(expectAboveTheHead("with a head three times as large"), before + 10.0);
}

// One cull of a node as the viewer's camera would make it: what it draws (each drawable
// with its model-view matrix and the state sets on its way) and the bones it entered.
struct Cull {
    using Leaf = std::tuple<const osg::Drawable*, std::vector<long>, std::vector<const osg::StateSet*>>;
    std::vector<Leaf> leaves;
    std::set<const osg::Node*> bones;
};

Cull cull(osg::Node* root, unsigned traversal)
{
    struct Counting : osgUtil::CullVisitor {
        std::set<const osg::Node*>* bones = nullptr;
        void apply(osg::Transform& t) override
        {
            if (dynamic_cast<MotionClip::Bone*>(&t))
                bones->insert(&t);
            osgUtil::CullVisitor::apply(t);
        }
    };
    Cull out;
    osg::ref_ptr<Counting> cv = new Counting;
    cv->bones = &out.bones;
    osg::ref_ptr<osgUtil::StateGraph> graph = new osgUtil::StateGraph;
    osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
    cv->setStateGraph(graph.get());
    cv->setRenderStage(stage.get());
    cv->setTraversalNumber(traversal);
    cv->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    osg::ref_ptr<osg::Viewport> viewport = new osg::Viewport(0, 0, 640, 480);
    cv->pushViewport(viewport.get());
    cv->pushProjectionMatrix(new osg::RefMatrix(osg::Matrixd::perspective(40, 640.0 / 480, 1, 10000)));
    cv->pushModelViewMatrix(
        new osg::RefMatrix(osg::Matrixd::lookAt(osg::Vec3d(0, -600, 150), osg::Vec3d(0, 0, 90), osg::Vec3d(0, 0, 1))),
        osg::Transform::ABSOLUTE_RF);
    root->accept(*cv);
    std::vector<const osgUtil::RenderBin*> bins{stage.get()};
    while (!bins.empty()) {
        const osgUtil::RenderBin* bin = bins.back();
        bins.pop_back();
        for (const auto& child : bin->getRenderBinList())
            bins.push_back(child.second.get());
        for (const osgUtil::StateGraph* sg : bin->getStateGraphList())
            for (const auto& leaf : sg->_leaves) {
                std::vector<long> mv;
                for (int k = 0; k < 16; ++k)
                    mv.push_back(std::lround(leaf->_modelview->ptr()[k] * 1000));
                std::vector<const osg::StateSet*> states;
                for (const osgUtil::StateGraph* up = sg; up; up = up->_parent)
                    if (up->getStateSet())
                        states.push_back(up->getStateSet());
                out.leaves.emplace_back(leaf->_drawable.get(), mv, states);
            }
    }
    std::sort(out.leaves.begin(), out.leaves.end());
    return out;
}

// The cull enters only the bones that hold something drawn other than bones and the
// batch's pieces, and draws exactly what a walk of every bone draws, where it draws it:
// moving, with something hung on a bare bone, and once the batch gave its pieces back.
TEST_F(PieceBatches, TheCullEntersOnlyBonesThatHoldDrawingsAndDrawsTheSame)
{
    play(6);
    unsigned traversal = 1;
    osg::ref_ptr<osg::Node> root = a->root;
    const std::size_t boneCount = a->joints.size();
    // the same graph, walked in full: a copy that shares everything but its bones' callbacks
    auto expectSameAsFullWalk = [&](const char* when) {
        const Cull skipping = cull(root.get(), ++traversal);
        // the skeleton's and every bone's cull callback, taken off for the full walk
        std::vector<std::pair<osg::Node*, osg::ref_ptr<osg::Callback>>> kept;
        std::vector<osg::Node*> todo{skeleton};
        while (!todo.empty()) {
            osg::Node* n = todo.back();
            todo.pop_back();
            kept.emplace_back(n, n->getCullCallback());
            n->setCullCallback(nullptr);
            if (osg::Group* g = n->asGroup())
                for (unsigned i = 0; i < g->getNumChildren(); ++i)
                    if (dynamic_cast<MotionClip::Bone*>(g->getChild(i)))
                        todo.push_back(g->getChild(i));
        }
        const Cull full = cull(root.get(), ++traversal);
        for (auto& k : kept)
            k.first->setCullCallback(k.second.get());
        EXPECT_EQ(full.bones.size(), boneCount) << when;
        EXPECT_GT(skipping.leaves.size(), 2u) << when;
        EXPECT_TRUE(skipping.leaves == full.leaves)
            << when << ": " << skipping.leaves.size() << " drawn, " << full.leaves.size() << " by a full walk";
        return skipping;
    };
    const Cull atFirst = expectSameAsFullWalk("walking");
    EXPECT_LT(atFirst.bones.size(), boneCount / 2);

    // a marker hung on a bone the cull left out: drawn from the next cull on, where it hangs
    auto* finger = figtest::findNamed<MotionClip::Bone>(a->root.get(), "7#LeftHandIndex2");
    ASSERT_NE(finger, nullptr);
    ASSERT_EQ(atFirst.bones.count(finger), 0u);
    osg::ref_ptr<osg::Geode> marker = new osg::Geode;
    osg::ref_ptr<osg::Geometry> dot = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    corners->push_back({0, 0, 0});
    corners->push_back({30, 0, 0});
    corners->push_back({0, 30, 0});
    dot->setVertexArray(corners.get());
    dot->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 3));
    marker->addDrawable(dot.get());
    finger->addChild(marker.get());
    play(2);
    Cull hung = expectSameAsFullWalk("with a marker on a finger");
    EXPECT_EQ(hung.bones.count(finger), 1u);
    EXPECT_EQ(std::count_if(hung.leaves.begin(), hung.leaves.end(),
                  [&](const Cull::Leaf& l) { return std::get<0>(l) == dot.get(); }),
        1);
    // put in another's place, and taken off
    osg::ref_ptr<osg::Geode> other = new osg::Geode;
    other->addDrawable(dot.get());
    ASSERT_TRUE(finger->replaceChild(marker.get(), other.get()));
    expectSameAsFullWalk("with another marker in its place");
    finger->removeChild(other.get());
    play(1);
    EXPECT_EQ(expectSameAsFullWalk("with the marker taken off").bones.count(finger), 0u);

    // a piece taken off its bone: the batch gives every piece back, and the cull draws them
    osg::ref_ptr<osg::Node> holder = foot()->getParent(0)->getParent(0);
    holder->getParent(0)->removeChild(holder.get());
    play(8);
    ASSERT_TRUE(batch->released());
    const Cull released = expectSameAsFullWalk("after the batch gave its pieces back");
    EXPECT_GT(released.leaves.size(), atFirst.leaves.size() + 40);
    EXPECT_GT(released.bones.size(), atFirst.bones.size());
}

}  // namespace
