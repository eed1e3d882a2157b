/*
 * Builds animated figures from BVH text and checks the scene graph, the actor registry and the
 * playback state that result. Most tests follow one path: build an actor under a numeric id, put
 * frames, gravity or contacts for that id into ActorFrameManager, call stage.update(), then read
 * matrices, switches and counters from the nodes. The update has to come between writing a buffer
 * and checking a node, because that is when the overlays and animations pick up new data. The
 * actor registry, the frame buffers and the characterization state are reached through instance
 * accessors and static setters, not owned by a test, so a test that changes the state puts it
 * back. The later tests call the name parsing and skeleton fitting functions directly, without a
 * stage, and then drive props draggers and mouse picking through commands and synthetic events.
 */
#include "tools/stageprobe/clipfile.h"
#include "external/glstatekit/internal/state_writer.h"
#include "fixture.h"
#include "stage/figurestage/character_visitors.h"
#include "stage/figurestage/piecebatch.h"

#include <osg/ComputeBoundsVisitor>
#include <osg/CullFace>
#include <osg/Geode>
#include <osg/LightModel>
#include <osg/Material>
#include <osgManipulator/Command>
#include <osgText/Font>
#include <osgText/Glyph>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

using FigureStage::CharacterizationManager;
using FrameExchange::ActorFrameManager;


// GoogleTest makes a new object of this fixture for each test, so stage and walk start fresh,
// while fs only points at the manager that instance() hands out.
struct Actors : ::testing::Test {
    figtest::Stage stage;
    std::string walk = figtest::readFile(figtest::fixture("walk.bvh"));
    CharacterizationManager* fs = CharacterizationManager::instance();

    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without the
    // character model.
    void SetUp() override { ASSERT_TRUE(fs->initalCharacterModel(figtest::binDir())); }
    // Looks an actor up by its id written as decimal text and returns null if there is none. The
    // pointer refers to the entry inside the manager's map, so it must not be used after that
    // actor is removed; tests that rebuild an actor call this again.
    const CommonTypeDef::SBvhActorInfo* actor(const std::string& key)
    {
        auto it = fs->actors().find(key);
        return it == fs->actors().end() ? nullptr : &it->second;
    }
    bool inScene(osg::Node* n) { return stage.characters->containsNode(n); }
    // Requires the actor, its label switch and a first child that is switched on. A missing actor
    // therefore reads the same as a hidden label: both give false.
    bool labelShown(const std::string& key)
    {
        const auto* a = actor(key);
        return a && a->labelSwitch.valid() && a->labelSwitch->getNumChildren() && a->labelSwitch->getValue(0);
    }
};

TEST_F(Actors, BuildingTheSameKeyTwiceSwapsTheRootInOneExecute)
{
    ASSERT_TRUE(stage.build(walk, 7, "Alice"));
    // The references keep the first root and animation alive through the rebuild. Without them the
    // old objects could be freed and a new one placed at the same address, which would make the
    // pointer comparisons below meaningless.
    osg::ref_ptr<osg::Group> firstRoot = actor("7")->root;
    osg::ref_ptr<MotionClip::Animation> firstAnim = actor("7")->animation;
    EXPECT_TRUE(inScene(firstRoot.get()));
    EXPECT_TRUE(stage.manager->isPlaying(firstAnim.get()));

    ASSERT_TRUE(stage.build(walk, 7, "Alice"));
    EXPECT_NE(actor("7")->root.get(), firstRoot.get());
    EXPECT_FALSE(inScene(firstRoot.get()));
    EXPECT_TRUE(inScene(actor("7")->root.get()));
    EXPECT_FALSE(stage.manager->isAttached(firstAnim.get()));
    EXPECT_TRUE(stage.manager->isAttached(actor("7")->animation.get()));
    // One child and one attached animation after two builds show that the second build replaced
    // the first actor and did not add a second one beside it.
    EXPECT_EQ(stage.characters->getNumChildren(), 1u);
    EXPECT_EQ(stage.manager->attachedCount(), 1u);
}

TEST_F(Actors, ARejectedHierarchyLeavesTheOldActorRegisteredAndDrawn)
{
    ASSERT_TRUE(stage.build(walk, 7, "Alice"));
    osg::ref_ptr<osg::Group> root = actor("7")->root;
    // The text declares a root with two rotation channels and ends there. The build has to fail
    // before it touches the registered actor, so the root pointer taken above must still be the
    // one in the map and in the scene.
    EXPECT_FALSE(stage.build("HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 2 Xrotation Yrotation\n}\n", 7, "Alice"));
    ASSERT_NE(actor("7"), nullptr);
    EXPECT_EQ(actor("7")->root.get(), root.get());
    EXPECT_TRUE(inScene(root.get()));
    // A failed build must also hand the state back as Ready. If it stayed at Building, overlays
    // would stop moving, as WhileBuildingNoOverlayMoves shows.
    EXPECT_EQ(GlStateKit::GlStateKitManager::instance()->getCharacterizationState(), GlStateKit::ECharacterizaion_Ready);
}

TEST_F(Actors, RemovalCounts)
{
    ASSERT_TRUE(stage.build(walk, 1, "A"));
    ASSERT_TRUE(stage.build(walk, 2, "B"));
    EXPECT_FALSE(stage.remove(3, 0));  // fewer actors than the count
    EXPECT_EQ(fs->actors().size(), 2u);
    EXPECT_TRUE(stage.remove(1, 99));  // unknown key: nothing removed
    EXPECT_EQ(fs->actors().size(), 2u);
    EXPECT_EQ(stage.characters->getNumChildren(), 2u);
    // A count of 0 clears everything: both actors leave the map, their roots leave the scene and
    // their animations are detached, although no actor has the key 0.
    EXPECT_TRUE(stage.remove(0, 0));
    EXPECT_TRUE(fs->actors().empty());
    EXPECT_EQ(stage.characters->getNumChildren(), 0u);
    EXPECT_EQ(stage.manager->attachedCount(), 0u);
}

TEST_F(Actors, LabelsShowOnlyWithTwoActors)
{
    ASSERT_TRUE(stage.build(walk, 1, "A"));
    EXPECT_FALSE(labelShown("1"));
    ASSERT_TRUE(stage.build(walk, 2, "B"));
    EXPECT_TRUE(labelShown("1"));
    EXPECT_TRUE(labelShown("2"));
    // Takes away one actor, the one with key 2. Actor 1 is alone again, so its label has to go
    // back to hidden without a rebuild.
    ASSERT_TRUE(stage.remove(1, 2));
    EXPECT_FALSE(labelShown("1"));
}

// All actors draw from the same state sets where theirs are alike (so the draw need not
// switch GL state from one actor to the next); what one actor changes stays its own.
TEST_F(Actors, ActorsShareTheirLikeStateAndKeepTheirOwnTints)
{
    ASSERT_TRUE(stage.build(walk, 1, "A"));
    ASSERT_TRUE(stage.build(walk, 2, "B"));
    const auto* a = actor("1");
    const auto* b = actor("2");
    ASSERT_TRUE(a && b);
    // the skeleton root, the sticks, the label and the pieces' holders
    auto skeletonRoot = [](const CommonTypeDef::SBvhActorInfo* x) {
        osg::Group* sw = x->root->getChild(0)->asGroup();
        return sw && sw->getNumChildren() > 0 ? sw->getChild(0) : nullptr;
    };
    // Walks from the label switch to the transform below it and then to that transform's first
    // child, which carries the state set. A missing step gives null, so the test asserts a
    // non-null result before it compares the two actors.
    auto labelState = [](const CommonTypeDef::SBvhActorInfo* x) -> osg::StateSet* {
        osg::Group* t = x->labelSwitch.valid() ? x->labelSwitch->getChild(0)->asGroup() : nullptr;
        return t && t->getNumChildren() > 0 ? t->getChild(0)->getStateSet() : nullptr;
    };
    auto footHolderState = [](const CommonTypeDef::SBvhActorInfo* x) -> osg::StateSet* {
        osg::Group* foot = x->joints.at("LeftFoot");
        // the bone holds what the batch draws (left out, mask 0), which holds the holder
        for (unsigned i = 0; i < foot->getNumChildren(); ++i) {
            osg::Group* drawn = foot->getChild(i)->asGroup();
            // Child bones are passed over by type, since a foot may also carry the bones below it.
            // Of the other groups, one that is masked out and has a child is the one wanted.
            if (drawn && !dynamic_cast<MotionClip::Bone*>(drawn) && drawn->getNodeMask() == 0 &&
                drawn->getNumChildren() > 0)
                return drawn->getChild(0)->getStateSet();
        }
        return nullptr;
    };
    ASSERT_NE(skeletonRoot(a), nullptr);
    // Sharing is tested by pointer, not by content: two equal but separate state sets would still
    // count as a state change between actors when drawn.
    osg::StateSet* shared = skeletonRoot(a)->getStateSet();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(skeletonRoot(b)->getStateSet(), shared);
    const auto* cull = dynamic_cast<const osg::CullFace*>(shared->getAttribute(osg::StateAttribute::CULLFACE));
    ASSERT_NE(cull, nullptr);
    EXPECT_EQ(cull->getMode(), osg::CullFace::BACK);
    const auto* model = dynamic_cast<const osg::LightModel*>(shared->getAttribute(osg::StateAttribute::LIGHTMODEL));
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->getTwoSided());
    auto* sticksA = figtest::findNamed<osg::Geode>(a->root.get(), "1#Sticks");
    auto* sticksB = figtest::findNamed<osg::Geode>(b->root.get(), "2#Sticks");
    ASSERT_TRUE(sticksA && sticksB);
    EXPECT_NE(sticksA->getStateSet(), nullptr);
    EXPECT_EQ(sticksA->getStateSet(), sticksB->getStateSet());
    EXPECT_NE(labelState(a), nullptr);
    EXPECT_EQ(labelState(a), labelState(b));
    EXPECT_NE(footHolderState(a), nullptr);
    EXPECT_EQ(footHolderState(a), footHolderState(b));

    // a contact colour on A's foot tints A's foot only
    ASSERT_TRUE(a->animation->ChangeJointContactColor("LeftFoot", osg::Vec4f(1, 0, 0, 1)));
    // Gives null both for a node without a state set and for a state set without a material, so an
    // untinted joint may be in either condition.
    auto material = [](osg::Node* n) {
        return n->getStateSet() ? n->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL) : nullptr;
    };
    EXPECT_NE(material(a->joints.at("LeftFoot")), nullptr);
    EXPECT_EQ(material(b->joints.at("LeftFoot")), nullptr);
    // The colour must be written to a state set that belongs to A's joint. Had it gone into one of
    // the shared sets, B would be tinted as well, which is what these last two checks would catch.
    EXPECT_EQ(shared->getAttribute(osg::StateAttribute::MATERIAL), nullptr);
    EXPECT_EQ(footHolderState(a)->getAttribute(osg::StateAttribute::MATERIAL), nullptr);
}

TEST_F(Actors, WithoutAHeadTheLabelHangsUnderTheRootWithIdentity)
{
    // The smallest skeleton used here: one root joint with an end site, no joint named Head and no
    // MOTION section. It still has to build.
    const std::string headless = "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 6 Xposition Yposition Zposition "
                                 "Yrotation Xrotation Zrotation\nEnd Site\n{\nOFFSET 0 10 0\n}\n}\n";
    ASSERT_TRUE(stage.build(headless, 3, "C"));
    const auto* a = actor("3");
    ASSERT_TRUE(a->labelSwitch.valid());
    ASSERT_EQ(a->labelSwitch->getNumParents(), 1u);
    EXPECT_EQ(a->labelSwitch->getParent(0), a->root.get());
    // The matrix is read after an update so that a label callback which moved the transform on a
    // frame would be noticed.
    stage.update();
    auto* mt = dynamic_cast<osg::MatrixTransform*>(a->labelSwitch->getChild(0));
    ASSERT_NE(mt, nullptr);
    EXPECT_TRUE(mt->getMatrix().isIdentity());
}

TEST_F(Actors, HighRenderIdsBuildRenameAndRemove)
{
    // This is 2147483648 + 5 = 2147483653, which is above the largest int. The cast to int turns
    // it into -2147483643, yet the actor's key must still be the unsigned decimal text.
    const unsigned id = (1u << 31) + 5;
    ASSERT_TRUE(stage.build(walk, static_cast<int>(id), "Big"));
    ASSERT_NE(actor("2147483653"), nullptr);
    BVHTaskCommand::TaskCommand rename;
    fs->createChangeActorNameCommand(id, "Bigger", &rename);
    EXPECT_TRUE(figtest::run(rename));
    EXPECT_EQ(actor("2147483653")->labelText->getText().createUTF8EncodedString(), "Bigger");
    const BVH_POSITION p{10, 20, 30};
    // The buffer is addressed with the negative int while the overlay only has the text key. The
    // gravity switch coming on below shows that both lead to the same buffer.
    ASSERT_TRUE(ActorFrameManager::Ins()->PutGravity(p, static_cast<int>(id)));
    stage.update();
    auto* gravity = dynamic_cast<osg::Switch*>(actor("2147483653")->root->getChild(1));
    ASSERT_NE(gravity, nullptr);
    EXPECT_TRUE(gravity->getValue(0));
    EXPECT_TRUE(stage.remove(1, id));
    EXPECT_TRUE(fs->actors().empty());
}

// A page's mipmaps made on the GPU are a draw into it, after which a software rasteriser
// waits for all drawing so far whenever the page is sampled: each frame with a label.
TEST_F(Actors, LabelGlyphPagesMakeTheirMipmapsOnTheCpuAfterBuildsAndRenames)
{
    ASSERT_TRUE(stage.build(walk, 1, "Ann"));
    BVHTaskCommand::TaskCommand rename;
    // Characters from several scripts ask the font for glyphs that the first label did not need,
    // so the check covers pages in use after a rename as well as those from the build.
    fs->createChangeActorNameCommand(1, u8"Ωψ ЖЯ 漢字 #9", &rename);
    ASSERT_TRUE(figtest::run(rename));
    osgText::Font* font = actor("1")->labelText->getFont();
    ASSERT_NE(font, nullptr);
    // Without this check the loop below would pass on an empty list without having looked at a
    // single page.
    ASSERT_FALSE(font->getGlyphTextureList().empty());
    for (const osg::ref_ptr<osgText::GlyphTexture>& page : font->getGlyphTextureList())
        EXPECT_FALSE(page->getUseHardwareMipMapGeneration());
}

TEST_F(Actors, RenamingAnUnknownActorFails)
{
    // Creating the command gives no verdict here; the unknown id shows up as a failure when the
    // command is run.
    BVHTaskCommand::TaskCommand rename;
    fs->createChangeActorNameCommand(42, "X", &rename);
    EXPECT_FALSE(figtest::run(rename));
}

TEST_F(Actors, ADisabledLoadAttachesNothing)
{
    // The state is set to Building by hand so that the check below can tell whether the refused
    // load returned it to Ready. The refused load must also leave the command without an
    // implementation to run.
    GlStateKit::StateWriter::setCharacterizationState(GlStateKit::ECharacterizaion_Building);
    fs->DisableCharacterizaion();
    BVHTaskCommand::TaskCommand cmd;
    EXPECT_FALSE(fs->createLoadBVHCommand(walk, 1, "A", &cmd));
    EXPECT_EQ(cmd.cmdExcImp(), nullptr);
    EXPECT_EQ(GlStateKit::GlStateKitManager::instance()->getCharacterizationState(), GlStateKit::ECharacterizaion_Ready);
    // Loading has to be enabled again, or the build on the next line would be refused in the same
    // way.
    fs->EnableCharacterizaion();
    EXPECT_TRUE(stage.build(walk, 1, "A"));
}

TEST_F(Actors, TextIsCutAtTheFirstNul)
{
    std::string text = walk;
    const std::size_t motion = text.find("MOTION");
    // The length of 18 is needed: without it the string would end at the leading NUL and nothing
    // would be inserted. The count is 1 for the NUL and 17 for the characters after it. A parser
    // that read past the NUL would meet stray braces and a JOINT without a name.
    text.insert(motion, std::string("\0garbage { } JOINT", 18));
    EXPECT_TRUE(stage.build(text, 4, "D"));
}

TEST_F(Actors, WhileBuildingNoOverlayMoves)
{
    ASSERT_TRUE(stage.build(walk, 5, "E"));
    BVH_POSITION p{10, 20, 30};
    ActorFrameManager::Ins()->PutGravity(p, 5);
    stage.update();
    auto* ball = dynamic_cast<osg::MatrixTransform*>(
        dynamic_cast<osg::Switch*>(actor("5")->root->getChild(1))->getChild(0));
    ASSERT_NE(ball, nullptr);
    // The buffer's (x, y, z) becomes (x, -z, y) in the scene, so height moves from y to z: (10,
    // 20, 30) is drawn at (10, -30, 20).
    EXPECT_EQ(ball->getMatrix().getTrans(), osg::Vec3d(10, -30, 20));
    GlStateKit::StateWriter::setCharacterizationState(GlStateKit::ECharacterizaion_Building);
    p = {50, 60, 70};
    ActorFrameManager::Ins()->PutGravity(p, 5);
    stage.update();
    // The new point would have given (50, -70, 60). The old translation shows that the update read
    // nothing while the state was Building.
    EXPECT_EQ(ball->getMatrix().getTrans(), osg::Vec3d(10, -30, 20));
    // The state is set through a static function and is not part of the fixture, so leaving it at
    // Building could freeze the overlays of tests that run later in the same process.
    GlStateKit::StateWriter::setCharacterizationState(GlStateKit::ECharacterizaion_Ready);
}

TEST_F(Actors, OverlaysFollowTheBuffers)
{
    ASSERT_TRUE(stage.build(walk, 6, "F"));
    auto* root = actor("6")->root.get();
    // The order of the root's children is relied on throughout these tests: 0 is the skeleton's
    // switch, 1 the gravity overlay and 2 the contacts.
    auto* gravity = dynamic_cast<osg::Switch*>(root->getChild(1));
    auto* contacts = dynamic_cast<osg::Switch*>(root->getChild(2));
    ASSERT_TRUE(gravity && contacts);
    const BVH_POSITION p{10, 20, 30};
    ActorFrameManager::Ins()->PutGravity(p, 6);
    // The first three numbers are the position and the fourth is the flag that picks the marker's
    // colour, 1 for red and 0 for blue. Three contacts are prepared, but the first call below
    // passes a count of 2, so the third must not appear yet.
    BVH_STICKCONTACT c[3] = {{0.1f, 0.2f, 0.3f, 1, {0, 0, 0}}, {0.f, 0.f, 0.f, 0, {0, 0, 0}}, {1, 1, 1, 0, {0, 0, 0}}};
    ActorFrameManager::Ins()->StickContact(c, 2, 6);
    stage.update();
    // The second gravity child is the same point dropped to the floor: x and y as for the ball,
    // height 0.
    EXPECT_EQ(dynamic_cast<osg::MatrixTransform*>(gravity->getChild(1))->getMatrix().getTrans(), osg::Vec3d(10, -30, 0));
    ASSERT_EQ(contacts->getNumChildren(), 2u);
    auto* marker = dynamic_cast<osg::MatrixTransform*>(contacts->getChild(0));
    // Contact positions are scaled by 100 as well as turned: (0.1, 0.2, 0.3) becomes (10, -30,
    // 20). A tolerance is needed because 0.1f and its neighbours are not exact in binary.
    EXPECT_LT((marker->getMatrix().getTrans() - osg::Vec3d(10, -30, 20)).length(), 1e-4);
    // The material sits on the marker's drawable, not on its transform, so each marker can have a
    // colour of its own.
    auto colourOf = [](osg::MatrixTransform* mt) {
        auto* d = mt->getChild(0)->asGeode()->getDrawable(0);
        auto* m = dynamic_cast<osg::Material*>(d->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
        return m->getDiffuse(osg::Material::FRONT);
    };
    EXPECT_EQ(colourOf(marker), osg::Vec4f(1, 0, 0, 1));
    EXPECT_EQ(colourOf(dynamic_cast<osg::MatrixTransform*>(contacts->getChild(1))), osg::Vec4f(0, 0, 1, 1));
    ActorFrameManager::Ins()->StickContact(c, 3, 6);
    stage.update();
    EXPECT_EQ(contacts->getNumChildren(), 3u);
    EXPECT_TRUE(contacts->getValue(0));
    // more contacts than the buffer held at first: it grows
    std::vector<BVH_STICKCONTACT> many(150, c[0]);
    ActorFrameManager::Ins()->StickContact(many.data(), many.size(), 6);
    stage.update();
    EXPECT_EQ(contacts->getNumChildren(), 150u);
    // a failed read hides them
    ActorFrameManager::Ins()->DelActorBuffer(6);
    stage.update();
    EXPECT_FALSE(contacts->getValue(0));
    EXPECT_FALSE(gravity->getValue(0));
}

TEST_F(Actors, AKeyThatIsNoNumberReadsNothing)
{
    osg::ref_ptr<osg::Switch> sw = FigureStage::createGravityOverlay();
    osg::ref_ptr<FigureStage::GravityUpdateCallback> cb = new FigureStage::GravityUpdateCallback(sw.get(), "x1");
    sw->addUpdateCallback(cb.get());
    // Gravity is stored under id 0 on purpose. A conversion that turned the text \"x1\" into 0
    // would find this point and show the overlay.
    const BVH_POSITION p{1, 2, 3};
    ActorFrameManager::Ins()->PutGravity(p, 0);
    stage.characters->addChild(sw.get());
    stage.update();
    EXPECT_FALSE(sw->getValue(0));
    stage.characters->removeChild(sw.get());
}

// The copied thigh piece sits halfway between hip and knee, at rest and in motion.
TEST_F(Actors, DressedPiecesFollowTheirBones)
{
    ASSERT_TRUE(stage.build(walk, 7, "Alice"));
    const auto* a = actor("7");
    auto* piece = figtest::findNamed<osg::MatrixTransform>(a->root.get(), "Joint:LeftUpLeg&LeftLeg#Inner$");
    ASSERT_NE(piece, nullptr);
    // Uses the first path from the scene's top to the node, which is enough for nodes that are
    // placed in the scene once.
    auto world = [](osg::Node* n) { return osg::computeLocalToWorld(n->getParentalNodePaths()[0]); };
    auto check = [&](const char* when) {
        osg::ComputeBoundsVisitor cbv;
        piece->accept(cbv);  // in the piece's parent frame
        // OSG multiplies row vectors from the left, so a point is followed by its matrix. The
        // bounds already include the piece's own transform, hence the matrix of its parent and not
        // of the piece.
        const osg::Vec3d centre = osg::Vec3d(cbv.getBoundingBox().center()) * world(piece->getParent(0));
        const osg::Vec3d hip = osg::Vec3d() * world(a->joints.at("LeftUpLeg")) ;
        const osg::Vec3d knee = osg::Vec3d() * world(a->joints.at("LeftLeg"));
        EXPECT_LT((centre - (hip + knee) * 0.5).length(), 1.0) << when;
    };
    check("at rest");
    const auto frames = stageclip::motionFrames(walk);
    ASSERT_GE(frames.size(), 30u);
    // The first field is the rotation order and the second the displacement flag. They must agree
    // with the loaded file or the frame is skipped, as BadFramesAreSkippedAndCounted shows.
    const FrameExchange::FrameRecord rec{1, 0, {0, 0, 0}};
    for (int f = 0; f < 30; ++f) {
        BVH_FRAME fr{frames[f].size(), frames[f].data()};
        ASSERT_TRUE(ActorFrameManager::Ins()->FlushFrameData(7, fr, &rec));
        stage.update(unsigned(f));
    }
    // Shows that no frame was skipped. Otherwise the second check could pass on a skeleton that
    // had not moved since the first.
    EXPECT_EQ(a->animation->appliedFrames(), 30u);
    check("after 30 frames");
}

// Every vertex of the pieces and sticks under a node, where it is drawn, checked against a
// sphere. The batch's own vertices are skipped: its shader moves them onto the pieces.
struct OutsideSphere : osg::NodeVisitor {
    osg::BoundingSphere sphere;
    std::size_t checked = 0, outside = 0;
    explicit OutsideSphere(const osg::BoundingSphere& s)
        : osg::NodeVisitor(TRAVERSE_ACTIVE_CHILDREN)
        , sphere(s)
    {
        // The pieces hang under groups with node mask 0, which a visitor passes over by default.
        // The override lets it enter them, while the active-children mode still leaves out
        // whatever a switch has turned off.
        setNodeMaskOverride(~0u);
    }
    void apply(osg::Group& g) override
    {
        if (!dynamic_cast<FigureStage::PieceBatch*>(&g))
            traverse(g);
    }
    void apply(osg::Geometry& geometry) override
    {
        const auto* v = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
        if (!v)
            return;
        // The path starts at the node that accepted the visitor. For an actor's root this gives
        // positions in the frame of the characters group, which is the frame of the sphere it is
        // compared with.
        const osg::Matrixd world = osg::computeLocalToWorld(getNodePath());
        for (const osg::Vec3& p : *v) {
            ++checked;
            // The slack absorbs float rounding in the bound and the vertices: a radius of 100
            // accepts distances up to 100.011.
            if ((osg::Vec3d(p) * world - osg::Vec3d(sphere.center())).length() > sphere.radius() * 1.0001 + 1e-3)
                ++outside;
        }
    }
};

// The skeleton takes its bound from what it draws: each frame the actor's bound, as the
// viewer reads it before culling, still holds every piece and stick where they now are.
TEST_F(Actors, TheActorsBoundHoldsWhatItDrawsWhileItMoves)
{
    ASSERT_TRUE(stage.build(walk, 7, "Alice"));
    const auto* a = actor("7");
    ASSERT_TRUE(inScene(a->root.get()));
    const auto frames = stageclip::motionFrames(walk);
    ASSERT_GE(frames.size(), 20u);
    const FrameExchange::FrameRecord rec{1, 0, {0, 0, 0}};
    for (int f = 0; f < 20; ++f) {
        std::vector<float> moved = frames[f];
        // The shift grows by 40 per frame and reaches 760 at frame 19, so a bound left over from
        // the start would lag behind the figure. The values are changed in a copy; the parsed
        // frames stay as they were.
        moved[0] += 40.f * float(f);  // the root walks off sideways
        BVH_FRAME fr{moved.size(), moved.data()};
        ASSERT_TRUE(ActorFrameManager::Ins()->FlushFrameData(7, fr, &rec));
        stage.update(unsigned(f));
        OutsideSphere check(stage.characters->getBound());
        a->root->accept(check);
        // Guards the next check: a visitor that reached no geometry would also report nothing
        // outside.
        EXPECT_GT(check.checked, 1000u);
        EXPECT_EQ(check.outside, 0u) << "frame " << f;
    }
}

// The bone sticks are one line geometry under the skeleton, one pair of vertices per
// stick: from its joint to a child joint (or to the end site), at rest and in motion.
TEST_F(Actors, SticksAreOneLineGeometryThatFollowsTheJoints)
{
    ASSERT_TRUE(stage.build(walk, 7, "Alice"));
    const auto* a = actor("7");
    auto* sticks = figtest::findNamed<osg::Geode>(a->root.get(), "7#Sticks");
    ASSERT_NE(sticks, nullptr);
    ASSERT_EQ(sticks->getNumDrawables(), 1u);
    osg::Geometry* lines = sticks->getDrawable(0)->asGeometry();
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(lines->getPrimitiveSet(0)->getMode(), GLenum(GL_LINES));
    auto* v = dynamic_cast<osg::Vec3Array*>(lines->getVertexArray());
    ASSERT_NE(v, nullptr);
    // As many indices as vertices means that each stick has its own two vertices and none is
    // shared between sticks.
    EXPECT_EQ(lines->getPrimitiveSet(0)->getNumIndices(), v->size());
    // no other drawable hangs under a bone but the dressed pieces
    struct Lines : osg::NodeVisitor {
        // Visits switched-off children too. No frame has been applied at this point, so the
        // skeleton's switch is still off and an active-only visit would miss the sticks.
        Lines()
            : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN)
        {}
        void apply(osg::Drawable& d) override
        {
            if (auto* g = d.asGeometry())
                for (unsigned i = 0; i < g->getNumPrimitiveSets(); ++i)
                    count += g->getPrimitiveSet(i)->getMode() == GL_LINES;
        }
        int count = 0;
    } lineSets;
    a->root->accept(lineSets);
    EXPECT_EQ(lineSets.count, 1);

    auto world = [](osg::Node* n) { return osg::computeLocalToWorld(n->getParentalNodePaths()[0]); };
    auto check = [&](const char* when) {
        const osg::Matrixd toWorld = world(sticks);
        std::vector<osg::Vec3d> joints;
        for (const auto& j : a->joints)
            joints.push_back(osg::Vec3d() * world(j.second));
        auto isJoint = [&](const osg::Vec3d& p) {
            for (const osg::Vec3d& j : joints)
                if ((j - p).length() < 1e-3)
                    return true;
            return false;
        };
        size_t toJoints = 0;
        // Vertices are taken in pairs. The first of a pair must lie on a joint; the second is only
        // counted when it does, because it may lie on an end site instead.
        for (size_t k = 0; k + 1 < v->size(); k += 2) {
            EXPECT_TRUE(isJoint(osg::Vec3d((*v)[k]) * toWorld)) << when << ", stick " << k / 2;
            toJoints += isJoint(osg::Vec3d((*v)[k + 1]) * toWorld);
        }
        EXPECT_EQ(toJoints, joints.size() - 1) << when;  // one stick to every joint but the root
        EXPECT_EQ(v->size() / 2, joints.size() - 1 + 13) << when;  // and one to each end site
    };
    const auto frames = stageclip::motionFrames(walk);
    ASSERT_GE(frames.size(), 30u);
    const FrameExchange::FrameRecord rec{1, 0, {0, 0, 0}};
    for (int f = 0; f < 30; ++f) {
        BVH_FRAME fr{frames[f].size(), frames[f].data()};
        ASSERT_TRUE(ActorFrameManager::Ins()->FlushFrameData(7, fr, &rec));
        stage.update(unsigned(f));
        if (f == 0)
            check("first frame");
    }
    check("after 30 frames");
}

TEST_F(Actors, BadFramesAreSkippedAndCounted)
{
    ASSERT_TRUE(stage.build(walk, 8, "Bob"));
    const auto* a = actor("8");
    const std::vector<float> good = stageclip::motionFrames(walk)[0];
    std::vector<float> nan = good;
    nan[4] = std::nanf("");
    // Each case departs from a good frame in one respect, so a skip can be put down to that one
    // reason. The record {1, 0, ...} is the one that fits this file.
    struct Case {
        std::vector<float> values;
        FrameExchange::FrameRecord rec;
    } cases[] = {
        {std::vector<float>(good.begin(), good.end() - 1), {1, 0, {0, 0, 0}}},  // wrong count
        {nan, {1, 0, {0, 0, 0}}},
        {good, {2, 0, {0, 0, 0}}},  // another rotation order
        {good, {1, 1, {0, 0, 0}}},  // displacement flag disagrees
    };
    std::uint64_t skipped = 0;
    for (Case& c : cases) {
        BVH_FRAME fr{c.values.size(), c.values.data()};
        ActorFrameManager::Ins()->FlushFrameData(8, fr, &c.rec);
        stage.update();
        // Every bad frame is flushed and updated by itself and must raise the skip counter by
        // exactly one while the applied counter stays at 0.
        EXPECT_EQ(a->animation->skippedFrames(), ++skipped);
        EXPECT_EQ(a->animation->appliedFrames(), 0u);
    }
    EXPECT_FALSE(dynamic_cast<osg::Switch*>(a->root->getChild(0))->getValue(0));  // never shown
}

TEST(FittingNames, Table)
{
    // The key is the text between \"Joint:\" and the first '#' or the closing '$'. Kind 1 stands
    // for #Inner, 2 for #Outer and 0 for the rest, so \"Joint:LeftHand#1$\" gives LeftHand and 0.
    // A name without the closing '$', such as \"Joint:Foo\", gives an empty key.
    struct Case {
        const char* name;
        const char* key;
        int kind;
    } cases[] = {
        {"Joint:Hips&Spine$", "Hips&Spine", 0},       {"Joint:Hips&LeftUpLeg#Inner$", "Hips&LeftUpLeg", 1},
        {"Joint:Neck&Head#Outer$", "Neck&Head", 2},   {"Joint:LeftHand#1$", "LeftHand", 0},
        {"Joint:Foo", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FigureStage::pieceBoneKey(c.name), c.key) << c.name;
        EXPECT_EQ(FigureStage::pieceKind(c.name), c.kind) << c.name;
    }
    // The name has to contain the whole word Props, at the start or the end, with PropsEnd as the
    // exception that does not count as a props joint.
    EXPECT_FALSE(FigureStage::isPropsJoint("PropsEnd"));
    EXPECT_TRUE(FigureStage::isPropsJoint("RightHandProps"));
    EXPECT_TRUE(FigureStage::isPropsJoint("Props0"));
    EXPECT_FALSE(FigureStage::isPropsJoint("Prop"));
}

TEST(Fitting, BadTreesJournalAndAddNothing)
{
    CommonTypeDef::SBvhActorInfo actor;
    CommonTypeDef::SIveInfo avatar;
    osg::ref_ptr<osg::Node> leaf = new osg::Node;
    EXPECT_FALSE(FigureStage::AttachEntityToBvhSkeleton("1", leaf.get(), actor, avatar));
    // The journal is asked for its last message, so each text is read straight after the call that
    // should have written it. Only the quoted part is matched, whatever else the entry contains.
    EXPECT_NE(FaultJournal::MotreelCommonErrorMsg::instance()->GetLastErrorMsg().text.find("\"node invalid !\""),
              std::string::npos);
    osg::ref_ptr<osg::Group> group = new osg::Group;
    // This tree does have a bone, but no Skeleton node above it, so it gets past the first check
    // and fails at the second with a different message.
    group->addChild(new MotionClip::Bone("1#Hips"));
    EXPECT_FALSE(FigureStage::AttachEntityToBvhSkeleton("1", group.get(), actor, avatar));
    EXPECT_NE(FaultJournal::MotreelCommonErrorMsg::instance()->GetLastErrorMsg().text.find(
                  "\"can not find skeleton node !\""),
              std::string::npos);
    EXPECT_TRUE(actor.joints.empty());
    EXPECT_TRUE(actor.bones.empty());
}

// A skeleton with "1#Hips" and "1#Spine" and no right hip; an avatar with a zero hip
// width: every ratio falls back to 1 and every matrix stays finite.
TEST(Fitting, MissingAndZeroMeasuresKeepMatricesFinite)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<MotionClip::Skeleton> skel = new MotionClip::Skeleton;
    root->addChild(skel.get());
    osg::ref_ptr<MotionClip::Bone> hips = new MotionClip::Bone("1#Hips");
    osg::ref_ptr<MotionClip::Bone> spine = new MotionClip::Bone("1#Spine");
    osg::ref_ptr<MotionClip::Bone> left = new MotionClip::Bone("1#LeftUpLeg");
    // Puts the spine 10 units from the hips, which is the length expected for Hips&Spine below.
    // The avatar's own spine sits exactly on its hips, so dividing 10 by that length of 0 would
    // give infinity.
    spine->setMatrixInSkeletonSpace(osg::Matrix::translate(0, 0, 10));
    left->setMatrixInSkeletonSpace(osg::Matrix::translate(9, 0, 0));
    skel->addChild(hips.get());
    hips->addChild(spine.get());
    hips->addChild(left.get());

    osg::ref_ptr<osg::Group> model = new osg::Group;
    osg::ref_ptr<osg::MatrixTransform> aHips = new osg::MatrixTransform;
    aHips->setName("Hips");
    osg::ref_ptr<osg::MatrixTransform> aSpine = new osg::MatrixTransform;  // zero length bone
    aSpine->setName("Spine");
    model->addChild(aHips.get());
    aHips->addChild(aSpine.get());
    // Two pieces for the same bone, one inner and one plain. Both must be collected under Hips and
    // both attached.
    osg::ref_ptr<osg::MatrixTransform> p1 = new osg::MatrixTransform;
    p1->setName("Joint:Hips&Spine#Inner$");
    p1->addChild(new osg::Geode);
    osg::ref_ptr<osg::MatrixTransform> p2 = new osg::MatrixTransform;
    p2->setName("Joint:Hips&Spine$");
    p2->addChild(new osg::Geode);
    aHips->addChild(p1.get());
    aHips->addChild(p2.get());

    CommonTypeDef::SIveInfo avatar;
    // The two visitors fill the joints and the bone lengths of the avatar description. Both have
    // to run before the attach call, which takes its measures from there.
    osg::ref_ptr<FigureStage::CIveSkeletonNodeVisitor> jv = new FigureStage::CIveSkeletonNodeVisitor(&avatar.joints);
    model->accept(*jv);
    osg::ref_ptr<FigureStage::CIveCalBoneLenNodeVisitor> bv = new FigureStage::CIveCalBoneLenNodeVisitor(&avatar.bones);
    model->accept(*bv);
    ASSERT_EQ(avatar.joints.at("Hips").pieces.size(), 2u);
    EXPECT_EQ(avatar.bones.at("Hips&Spine").length, 0.f);

    CommonTypeDef::SBvhActorInfo actor;
    ASSERT_TRUE(FigureStage::AttachEntityToBvhSkeleton("1", root.get(), actor, avatar));
    EXPECT_EQ(actor.joints.count("Hips"), 1u);
    EXPECT_EQ(actor.joints.count("Spine"), 1u);
    EXPECT_FLOAT_EQ(actor.bones.at("Hips&Spine").length, 10.f);
    ASSERT_EQ(hips->getNumChildren(), 4u);  // two bones, two attached pieces
    // Children 0 and 1 are the spine and left leg bones added above, so the attached pieces start
    // at 2. The matrix tested is that of the holder inside each attached node.
    for (unsigned i = 2; i < 4; ++i) {
        auto* attach = dynamic_cast<osg::MatrixTransform*>(hips->getChild(i));
        auto* holder = dynamic_cast<osg::MatrixTransform*>(attach->getChild(0));
        const osg::Matrixd& m = holder->getMatrix();
        for (int k = 0; k < 16; ++k)
            EXPECT_TRUE(std::isfinite(m.ptr()[k]));
    }
}

TEST_F(Actors, PropsJointsGetADraggerThatMovesAndNotifies)
{
    struct L : FigureStage::IPropsPropertyModifyNotify {
        // The listener is registered under the key of actor 9, the one built with props further
        // down.
        L() : IPropsPropertyModifyNotify("9") {}
        bool NotifyContactChanged(const osg::Vec3f&, const osg::Vec3f&) override { return true; }
        bool NotifyPropsMatrix(const double*, std::size_t n) override
        {
            // Counts only calls that pass a full 4x4 matrix of 16 numbers.
            matrices += int(n == 16);
            return true;
        }
        bool NotifyHasPropsFlag(bool f) override
        {
            hasProps = f;
            return true;
        }
        int matrices = 0;
        bool hasProps = false;
    } listener;
    fs->RegistPropsPropertyChangeNotify(&listener);
    // no props joint: the command fails in prepare
    ASSERT_TRUE(stage.build(walk, 3, "C"));
    BVHTaskCommand::TaskCommand none;
    fs->ShowPropsDragger(&none, 3, "Props0", true);
    EXPECT_FALSE(figtest::run(none));

    ASSERT_TRUE(stage.build(figtest::readFile(figtest::fixture("walk_props.bvh")), 9, "P"));
    const auto* a = actor("9");
    ASSERT_EQ(a->props.count("Props0"), 1u);
    osg::ref_ptr<GizmoKit::PropsGeode> props;
    // The map does not keep the props object alive. Locking turns its entry into an owning
    // reference and fails if the object is already gone.
    ASSERT_TRUE(a->props.at("Props0").lock(props));
    // A new prop shows no dragger, and its draggers take no events, until the user asks.
    EXPECT_FALSE(props->propsDraggerShown());
    EXPECT_FALSE(props->contactDraggerShown());
    EXPECT_FALSE(props->propsDragger()->getHandleEvents());
    EXPECT_FALSE(props->contactDragger()->getHandleEvents());
    BVHTaskCommand::TaskCommand show;
    fs->ShowPropsDragger(&show, 9, "Props0", true);
    EXPECT_TRUE(figtest::run(show));
    EXPECT_TRUE(props->propsDraggerShown());
    EXPECT_TRUE(props->propsDragger()->getHandleEvents());
    BVHTaskCommand::TaskCommand hide;
    fs->ShowPropsDragger(&hide, 9, "Props0", false);
    EXPECT_TRUE(figtest::run(hide));
    EXPECT_FALSE(props->propsDraggerShown());
    EXPECT_FALSE(props->propsDragger()->getHandleEvents());
    BVHTaskCommand::TaskCommand contact;
    fs->ShowContactPointDragger(&contact, 9, "Props0", true);
    EXPECT_TRUE(figtest::run(contact));
    EXPECT_TRUE(props->contactDraggerShown());

    // The translation is in the last row, elements 12 to 14, here (1, 2, 3). Changing element 12
    // to 99 before the command runs would show up as x = 99 if the command had kept the caller's
    // pointer.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    BVHTaskCommand::TaskCommand setMat;
    fs->SetPropsGemoetryMat(&setMat, 9, "Props0", m);
    m[12] = 99;  // the command keeps its own copy
    EXPECT_TRUE(figtest::run(setMat));
    EXPECT_EQ(props->propsTransform()->getMatrix().getTrans(), osg::Vec3d(1, 2, 3));

    // a drag along x moves the props transform and reports the new matrix
    osgManipulator::Dragger* dragger = props->propsDragger();
    // The drag is sent by hand in the order a mouse would cause: START, then MOVE with the
    // translation, then FINISH. Identity matrices make the dragger's local space equal to world
    // space.
    osg::ref_ptr<osgManipulator::TranslateInLineCommand> cmd =
        new osgManipulator::TranslateInLineCommand(osg::LineSegment::vec_type(0, 0, 0), osg::LineSegment::vec_type(1, 0, 0));
    cmd->setLocalToWorldAndWorldToLocal(osg::Matrix::identity(), osg::Matrix::identity());
    cmd->setStage(osgManipulator::MotionCommand::START);
    dragger->dispatch(*cmd);
    cmd->setTranslation(osg::Vec3d(5, 0, 0));
    cmd->setStage(osgManipulator::MotionCommand::MOVE);
    dragger->dispatch(*cmd);
    cmd->setStage(osgManipulator::MotionCommand::FINISH);
    dragger->dispatch(*cmd);
    EXPECT_NE(props->propsTransform()->getMatrix().getTrans(), osg::Vec3d(1, 2, 3));
    // Three stages are dispatched but one matrix is reported, so a listener is told once per drag.
    EXPECT_EQ(listener.matrices, 1);
    EXPECT_TRUE(listener.hasProps);
    // The manager was given the address of a local object, so it has to be unregistered before the
    // test returns.
    fs->UnRegistPropsPropertyChangeNotify(&listener);
}

TEST_F(Actors, AClickPicksThePropsUnderItAndAClickBesideUnpicksIt)
{
    ASSERT_TRUE(stage.build(figtest::readFile(figtest::fixture("walk_props.bvh")), 9, "P"));
    osg::ref_ptr<GizmoKit::PropsGeode> props;
    ASSERT_TRUE(actor("9")->props.at("Props0").lock(props));
    ASSERT_EQ(props->getNumParents(), 1u);
    // The props object's own group alone, seen from in front of its geometry.
    osg::ref_ptr<osg::Group> attach = props->getParent(0);
    osgViewer::View* view = new osgViewer::View;
    // The view is reference counted and starts without an owner. This reference keeps it alive
    // until the test ends, while the raw pointer is used for the calls.
    osg::ref_ptr<osgViewer::View> keep = view;
    view->setSceneData(attach.get());
    const osg::BoundingSphere b = props->propsTransform()->getBound();
    ASSERT_TRUE(b.valid());
    osg::Camera* camera = view->getCamera();
    camera->setViewport(0, 0, 400, 400);
    camera->setProjectionMatrixAsPerspective(30, 1, 1, 100000);
    // The camera stands at least 20 radii away with a 30 degree view, so the geometry covers at
    // most about 38 pixels around the centre of the 400 pixel viewport. A click at (200, 200) aims
    // at its middle and one at (3, 3) passes well clear.
    camera->setViewMatrixAsLookAt(b.center() + osg::Vec3d(0, -(20 * b.radius() + 300), 0), b.center(),
                                  osg::Vec3d(0, 0, 1));
    GizmoKit::PropsPickHandler handler;
    // Makes a left button press in window pixels with y pointing up, to match the viewport. The
    // pointer data repeats the position in the range -1 to 1: 200 becomes 0 and 3 becomes -0.985.
    auto click = [&](float x, float y) {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
        ea->setEventType(osgGA::GUIEventAdapter::PUSH);
        ea->setButton(osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
        ea->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
        ea->setInputRange(0, 0, 400, 400);
        ea->setX(x);
        ea->setY(y);
        // What the viewer adds to a window's event: the camera under the mouse.
        ea->addPointerData(new osgGA::PointerData(camera, x / 200 - 1, -1, 1, y / 200 - 1, -1, 1));
        handler.handle(*ea, *view);
    };
    // The geometry itself (its dragger hidden) picks it; the pick leaves the dragger hidden,
    // as the unticked "Show manipulator" box has it.
    props->ShowPropsDragger(false);
    click(200, 200);
    EXPECT_EQ(handler.picked(), props.get());
    EXPECT_TRUE(props->IsPicked());
    EXPECT_FALSE(props->propsDraggerShown());
    EXPECT_FALSE(props->propsDragger()->getHandleEvents());
    // With the box ticked, a click on its dragger keeps it picked.
    props->ShowPropsDragger(true);
    click(200, 200);
    EXPECT_TRUE(props->IsPicked());
    // A click beside it unpicks it. (The dragger's handles size themselves while drawn;
    // without a draw they may reach anywhere, so it is hidden for this click.)
    props->ShowPropsDragger(false);
    click(3, 3);
    EXPECT_EQ(handler.picked(), nullptr);
    EXPECT_FALSE(props->IsPicked());
    // The lookup by position works without the handler's current pick: it finds the props at the
    // centre although the click before has just cleared that pick.
    EXPECT_EQ(GizmoKit::PropsPickHandler::propsAt(view, 200, 200), props.get());
    EXPECT_EQ(GizmoKit::PropsPickHandler::propsAt(view, 3, 3), nullptr);
}

}  // namespace
