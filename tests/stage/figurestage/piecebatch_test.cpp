#include "tools/stageprobe/clipfile.h"
#include "fixture.h"
#include "stage/figurestage/piecebatch.h"

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/StateSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using FigureStage::CharacterizationManager;
using FigureStage::PieceBatch;
using FrameExchange::ActorFrameManager;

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

void addTriangles(
    const osg::Geometry& g, const osg::Matrixd& m, std::vector<const osg::StateSet*> states, std::vector<Triangle>& out)
{
    if (g.getStateSet())
        states.push_back(g.getStateSet());
    const auto& v = static_cast<const osg::Vec3Array&>(*g.getVertexArray());
    const auto& n = static_cast<const osg::Vec3Array&>(*g.getNormalArray());
    const osg::Matrixd inverse = osg::Matrixd::inverse(m);
    for (unsigned s = 0; s < g.getNumPrimitiveSets(); ++s) {
        const osg::PrimitiveSet* p = g.getPrimitiveSet(s);
        for (unsigned i = 0; i + 2 < p->getNumIndices(); i += 3) {
            Triangle t;
            t.states = states;
            for (int k = 0; k < 3; ++k) {
                t.v[k] = v[p->index(i + k)] * m;
                t.n[k] = osg::Matrixd::transform3x3(inverse, n[p->index(i + k)]);
                t.n[k].normalize();
            }
            out.push_back(t);
        }
    }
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

// What the batch draws, already in skeleton space.
void batchTriangles(osg::Node* n, std::vector<const osg::StateSet*> states, std::vector<Triangle>& out)
{
    if (auto* g = dynamic_cast<osg::Geometry*>(n)) {
        addTriangles(*g, osg::Matrixd(), states, out);
        return;
    }
    if (n->getStateSet())
        states.push_back(n->getStateSet());
    if (osg::Group* g = n->asGroup())
        for (unsigned i = 0; i < g->getNumChildren(); ++i)
            batchTriangles(g->getChild(i), states, out);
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
            batchTriangles(batch->getChild(i), {}, out);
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
    }

    const CommonTypeDef::SBvhActorInfo* a = nullptr;
    MotionClip::Skeleton* skeleton = nullptr;
    PieceBatch* batch = nullptr;
};

TEST_F(PieceBatches, TheBatchDrawsEveryPieceWhereItsBonesPutItInAFewDraws)
{
    // one geometry per set of state sets instead of one per piece
    EXPECT_GE(batch->pieceCount(), 60u);
    EXPECT_LE(batch->groupCount(), 12u);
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

// The name label is placed from the head's pieces: they count though the batch draws them.
TEST_F(PieceBatches, TheNameLabelStillHangsAboveTheHead)
{
    play(5);
    auto* head = figtest::findNamed<osg::MatrixTransform>(a->root.get(), "Joint:Head$");
    ASSERT_NE(head, nullptr);
    osg::ComputeBoundsVisitor cbv;
    head->accept(cbv);  // in the head piece's parent frame
    const osg::BoundingBox box = cbv.getBoundingBox();
    ASSERT_TRUE(box.valid());
    const osg::Matrixd toWorld = osg::computeLocalToWorld(head->getParent(0)->getParentalNodePaths()[0]);
    double top = -1e9;
    for (unsigned c = 0; c < 8; ++c)
        top = std::max(top, (osg::Vec3d(box.corner(c)) * toWorld).z());
    auto* label = dynamic_cast<osg::MatrixTransform*>(a->labelSwitch->getChild(0));
    ASSERT_NE(label, nullptr);
    const osg::Vec3d at = osg::Vec3d() * osg::computeLocalToWorld(label->getParentalNodePaths()[0]);
    // at the head's top, where the label's rule puts it (the neck is some 30 cm lower)
    EXPECT_NEAR(at.z(), top, 10.0);
}

}  // namespace
