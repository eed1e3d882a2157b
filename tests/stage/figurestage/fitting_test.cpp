// The avatar's pieces fitted onto an actor's skeleton: a bone piece turns onto the actor's bone
// and scales by the ratio of the two bones' lengths; the body pieces scale by the ratio of the
// hip widths and the hand pieces by the ratio of the ring fingers; a model without one of
// the body pieces still fits.
#include "external/motionclip/motionclip.h"
#include "stage/figurestage/character_visitors.h"
#include "stage/figurestage/characterization_manager.h"

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/io_utils>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// An actor's skeleton in skeleton space (the hips at the origin) and an avatar model with
// the same joints, each with its own measures.
struct Figure {
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<MotionClip::Skeleton> skeleton = new MotionClip::Skeleton;
    std::map<std::string, osg::ref_ptr<MotionClip::Bone>> bones;
    osg::ref_ptr<osg::Group> model = new osg::Group;
    std::map<std::string, osg::ref_ptr<osg::MatrixTransform>> joints;

    Figure() { root->addChild(skeleton.get()); }

    // A joint of both: the actor's at `actorAt` in skeleton space, the avatar's at `avatarAt`
    // in its parent's frame (the avatar is Y-up).
    void joint(
        const std::string& name, const std::string& parent, const osg::Vec3d& actorAt, const osg::Vec3d& avatarAt)
    {
        osg::ref_ptr<MotionClip::Bone> b = new MotionClip::Bone("1#" + name);
        b->setMatrixInSkeletonSpace(osg::Matrix::translate(actorAt));
        (parent.empty() ? static_cast<osg::Group*>(skeleton.get()) : bones.at(parent).get())->addChild(b.get());
        bones[name] = b;
        osg::ref_ptr<osg::MatrixTransform> j = new osg::MatrixTransform(osg::Matrix::translate(avatarAt));
        j->setName(name);
        (parent.empty() ? model.get() : static_cast<osg::Group*>(joints.at(parent).get()))->addChild(j.get());
        joints[name] = j;
    }
    // A piece of the avatar under the joint.
    void piece(const std::string& joint, const std::string& name)
    {
        osg::ref_ptr<osg::MatrixTransform> p = new osg::MatrixTransform;
        p->setName(name);
        p->addChild(new osg::Geode);
        joints.at(joint)->addChild(p.get());
    }
    bool fit(CommonTypeDef::SBvhActorInfo& actor)
    {
        CommonTypeDef::SIveInfo avatar;
        osg::ref_ptr<FigureStage::CIveSkeletonNodeVisitor> jv =
            new FigureStage::CIveSkeletonNodeVisitor(&avatar.joints);
        model->accept(*jv);
        osg::ref_ptr<FigureStage::CIveCalBoneLenNodeVisitor> bv =
            new FigureStage::CIveCalBoneLenNodeVisitor(&avatar.bones);
        model->accept(*bv);
        return FigureStage::AttachEntityToBvhSkeleton("1", root.get(), actor, avatar);
    }
    // The holder the fitting put around the copy of the named piece on the actor's bone.
    osg::MatrixTransform* holderOf(const std::string& joint, const std::string& name)
    {
        osg::Group* bone = bones.at(joint).get();
        for (unsigned i = 0; i < bone->getNumChildren(); ++i) {
            auto* attach = dynamic_cast<osg::MatrixTransform*>(bone->getChild(i));
            if (!attach || dynamic_cast<MotionClip::Bone*>(attach) || attach->getNumChildren() == 0)
                continue;
            auto* holder = dynamic_cast<osg::MatrixTransform*>(attach->getChild(0));
            if (holder && holder->getNumChildren() && holder->getChild(0)->getName() == name)
                return holder;
        }
        return nullptr;
    }
};

// Turning the avatar's Y-up frame into the actor's Z-up one, as every holder starts.
const osg::Matrixd kUpright = osg::Matrixd::rotate(1.5707963705062866, osg::Vec3d(1, 0, 0));

bool near(const osg::Vec3d& a, const osg::Vec3d& b, double tolerance = 1e-4)
{
    return (a - b).length() < tolerance;
}

bool near(const osg::Matrixd& a, const osg::Matrixd& b)
{
    for (int k = 0; k < 16; ++k)
        if (std::abs(a.ptr()[k] - b.ptr()[k]) > 1e-5)
            return false;
    return true;
}

// The hips with both legs (widths 2 x 9 for the actor, 2 x 3 for the avatar: a body ratio
// of 3) and a spine.
void hipsAndLegs(Figure& f)
{
    f.joint("Hips", "", osg::Vec3d(), osg::Vec3d());
    f.joint("LeftUpLeg", "Hips", osg::Vec3d(9, 0, 0), osg::Vec3d(3, 0, 0));
    f.joint("RightUpLeg", "Hips", osg::Vec3d(-9, 0, 0), osg::Vec3d(-3, 0, 0));
}

TEST(FittingMeasures, ABonePieceTurnsOntoTheActorsBoneAndScalesByTheLengthRatio)
{
    Figure f;
    hipsAndLegs(f);
    // the avatar's thigh points down its Y axis (length 4), the actor's along (0, 6, -8)
    // in skeleton space (length 10): a turn and a ratio of 2.5
    f.joint("LeftLeg", "LeftUpLeg", osg::Vec3d(0, 6, -8), osg::Vec3d(0, -4, 0));
    f.piece("LeftUpLeg", "Joint:LeftUpLeg&LeftLeg#Inner$");
    CommonTypeDef::SBvhActorInfo actor;
    ASSERT_TRUE(f.fit(actor));
    osg::MatrixTransform* holder = f.holderOf("LeftUpLeg", "Joint:LeftUpLeg&LeftLeg#Inner$");
    ASSERT_NE(holder, nullptr);
    const osg::Matrixd& m = holder->getMatrix();
    // the piece's centre lands halfway along the actor's bone ...
    EXPECT_TRUE(near(osg::Vec3d() * m, osg::Vec3d(0, 3, -4))) << (osg::Vec3d() * m);
    // ... and the avatar's bone, start to end, becomes the actor's
    const osg::Vec3d end = osg::Vec3d(0, -4, 0) * m - osg::Vec3d() * m;
    EXPECT_TRUE(near(end, osg::Vec3d(0, 6, -8))) << end;
    // a length across the bone scales by the same ratio
    EXPECT_NEAR((osg::Vec3d(1, 0, 0) * m - osg::Vec3d() * m).length(), 2.5, 1e-4);
}

TEST(FittingMeasures, BodyPiecesScaleByTheHipWidthsAndHandPiecesByTheRingFingers)
{
    Figure f;
    hipsAndLegs(f);
    f.joint("Spine", "Hips", osg::Vec3d(0, 0, 10), osg::Vec3d(0, 5, 0));
    f.joint("LeftInHandRing", "Spine", osg::Vec3d(0, 0, 20), osg::Vec3d(0, 5, 0));
    // ring fingers of 1 and 4: a hand ratio of 0.25
    f.joint("LeftHandRing1", "LeftInHandRing", osg::Vec3d(1, 0, 0), osg::Vec3d(4, 0, 0));
    // body pieces without "Joint:Spine2$", which some models lack; a hand piece
    for (const char* body : {"Joint:Hips&Spine$", "Joint:Spine1$", "Joint:Spine3&Neck$"})
        f.piece("Hips", body);
    f.piece("LeftInHandRing", "Joint:LeftHand$");
    f.piece("Spine", "Joint:Spine$");  // neither body nor hand: not scaled
    CommonTypeDef::SBvhActorInfo actor;
    ASSERT_TRUE(f.fit(actor));

    for (const char* body : {"Joint:Hips&Spine$", "Joint:Spine1$", "Joint:Spine3&Neck$"}) {
        osg::MatrixTransform* h = f.holderOf("Hips", body);
        ASSERT_NE(h, nullptr) << body;
        EXPECT_TRUE(near(h->getMatrix(), kUpright * osg::Matrixd::scale(3, 3, 3))) << body;
    }
    osg::MatrixTransform* hand = f.holderOf("LeftInHandRing", "Joint:LeftHand$");
    ASSERT_NE(hand, nullptr);
    EXPECT_TRUE(near(hand->getMatrix(), kUpright * osg::Matrixd::scale(0.25, 0.25, 0.25)));
    osg::MatrixTransform* plain = f.holderOf("Spine", "Joint:Spine$");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(near(plain->getMatrix(), kUpright));
}

TEST(FittingMeasures, WithoutHipOrRingMeasuresTheBodyAndHandPiecesKeepTheirSize)
{
    Figure f;
    f.joint("Hips", "", osg::Vec3d(), osg::Vec3d());
    f.joint("Spine", "Hips", osg::Vec3d(0, 0, 10), osg::Vec3d(0, 5, 0));
    f.piece("Hips", "Joint:Spine2$");
    f.piece("Hips", "Joint:RightHand$");
    CommonTypeDef::SBvhActorInfo actor;
    ASSERT_TRUE(f.fit(actor));
    for (const char* name : {"Joint:Spine2$", "Joint:RightHand$"}) {
        osg::MatrixTransform* h = f.holderOf("Hips", name);
        ASSERT_NE(h, nullptr) << name;
        EXPECT_TRUE(near(h->getMatrix(), kUpright)) << name;
    }
}

}  // namespace
