/*
 * Fits an avatar model to an actor's skeleton. Visitors first index the joints and bone offsets of
 * both sides by joint name and by "Parent&Child" key. AttachEntityToBvhSkeleton then copies each
 * avatar piece, hangs it on the bone of the same joint, and turns, scales and moves it according
 * to its name. Body and hand pieces are scaled last by ratios measured over the whole figure. The
 * finished pieces are handed to a batch for drawing, except for props, which get a geode of their
 * own.
 */
#include "stage/figurestage/character_visitors.h"
#include "stage/figurestage/internal/actor_state.h"
#include "stage/figurestage/internal/journal.h"
#include "stage/figurestage/internal/skeleton_bound.h"
#include "stage/figurestage/piecebatch.h"

#include <osg/CopyOp>
#include <osg/StateSet>

#include <cmath>

namespace FigureStage {

namespace fitting_detail {

const std::string kPiecePrefix = "Joint:";

// The name must be longer than the prefix, so a bare "Joint:" is no piece.
bool isPieceName(const std::string& name)
{
    return name.size() > kPiecePrefix.size() && name.compare(0, kPiecePrefix.size(), kPiecePrefix) == 0;
}

// Drops everything up to the first '#': "12#LeftHand" gives "LeftHand", and a name without '#' is
// returned whole. This makes bone names match the avatar's joint names.
std::string jointNameOf(const std::string& boneName)
{
    const std::size_t hash = boneName.find('#');
    return hash == std::string::npos ? boneName : boneName.substr(hash + 1);
}

// These names are compared whole with the piece names of the model, '$' included. A name that is
// not in the model just leaves its slot empty.
const char* const kBodyPieces[4] = {"Joint:Spine3&Neck$", "Joint:Hips&Spine$", "Joint:Spine2$", "Joint:Spine1$"};
const char* const kHandPieces[14] = {"Joint:RightHand$",   "Joint:LeftHand$",    "Joint:LeftHand#1$",
                                     "Joint:LeftHand#2$",  "Joint:LeftHand#3$",  "Joint:LeftHand#4$",
                                     "Joint:LeftHand#5$",  "Joint:LeftHand#6$",  "Joint:RightHand#1$",
                                     "Joint:RightHand#2$", "Joint:RightHand#3$", "Joint:RightHand#4$",
                                     "Joint:RightHand#5$", "Joint:RightHand#6$"};

// A ratio that cannot scale sensibly (zero, infinite, undefined) is 1.
float saneRatio(double num, double den)
{
    // Written as a negation so that a NaN divisor is caught as well. For sound input such as 24
    // and 20 the result is 1.2.
    if (!(den > 0.0) || !std::isfinite(num) || !std::isfinite(den))
        return 1.f;
    const double r = num / den;
    return std::isfinite(r) && r > 0.0 ? float(r) : 1.f;
}

// An unknown key gives a zero vector. Its length of 0 then makes saneRatio return 1, so a missing
// bone leaves the size alone.
osg::Vec3d actorOffset(const std::map<std::string, CommonTypeDef::SBvhBoneInfo>& bones, const std::string& key)
{
    auto it = bones.find(key);
    return it == bones.end() ? osg::Vec3d() : osg::Vec3d(it->second.offset[0], it->second.offset[1], it->second.offset[2]);
}

osg::Vec3d avatarOffset(const std::map<std::string, CommonTypeDef::SIveBoneInfo>& bones, const std::string& key)
{
    auto it = bones.find(key);
    return it == bones.end() ? osg::Vec3d() : osg::Vec3d(it->second.offset[0], it->second.offset[1], it->second.offset[2]);
}

MotionClip::Skeleton* findSkeleton(osg::Node* node)
{
    if (!node)
        return nullptr;
    if (auto* s = dynamic_cast<MotionClip::Skeleton*>(node))
        return s;
    if (osg::Group* g = node->asGroup())
        for (unsigned i = 0; i < g->getNumChildren(); ++i)
            if (MotionClip::Skeleton* s = findSkeleton(g->getChild(i)))
                return s;
    return nullptr;
}

// Adds to the holder the turn from the avatar's bone direction to the actor's. Lengths play no
// part, since both vectors are normalised.
void alignToBone(osg::MatrixTransform* holder, const CommonTypeDef::SBvhBoneInfo& actor,
                 const CommonTypeDef::SIveBoneInfo& avatar)
{
    osg::Vec3d to(actor.offset[0], actor.offset[1], actor.offset[2]);
    // Brings the avatar's y-up offset into the actor's z-up axes: (0, 10, 0) becomes (0, 0, 10).
    // This is the same quarter turn that the holder already carries, so both directions are
    // compared in one frame.
    osg::Vec3d from(avatar.offset[0], -avatar.offset[2], avatar.offset[1]);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(from[i]) < 0.001)
            from[i] = 0.0;
    if (to.length2() == 0.0 || from.length2() == 0.0)
        return;  // no direction to turn from or to
    to.normalize();
    from.normalize();
    osg::Quat q;
    q.makeRotate(from, to);
    // Multiplied on the right, so the new turn acts after the matrix that the holder already has.
    holder->setMatrix(holder->getMatrix() * osg::Matrixd::rotate(q));
}

}  // namespace fitting_detail

using namespace fitting_detail;

// Cuts the bone key out of a piece name: "Joint:Hips&Spine#Inner$" and "Joint:Hips&Spine$" both
// give "Hips&Spine". Without a '$' the result is empty.
std::string pieceBoneKey(const std::string& name)
{
    const std::size_t dollar = name.find('$');
    if (dollar == std::string::npos || name.size() < kPiecePrefix.size())
        return std::string();
    const std::size_t hash = name.find('#');
    const std::size_t end = hash != std::string::npos ? hash : dollar;
    if (end < kPiecePrefix.size())
        return std::string();
    return name.substr(kPiecePrefix.size(), end - kPiecePrefix.size());
}

// Gives 1 for "#Inner$", 2 for "#Outer$" and 0 for the rest. A numbered piece such as
// "Joint:LeftHand#1$" is therefore kind 0 and is not fitted to a single bone.
int pieceKind(const std::string& name)
{
    const std::size_t hash = name.find('#');
    const std::size_t dollar = name.find('$');
    if (hash == std::string::npos || dollar == std::string::npos || dollar < hash)
        return 0;
    const std::string tag = name.substr(hash + 1, dollar - hash - 1);
    return tag == "Inner" ? 1 : tag == "Outer" ? 2 : 0;
}

// End joints are left out: "LeftProps" counts, "LeftPropsEnd" does not.
bool isPropsJoint(const std::string& joint)
{
    return joint.size() >= 5 && joint.find("Props") != std::string::npos && joint.find("End") == std::string::npos;
}

CIveSkeletonNodeVisitor::CIveSkeletonNodeVisitor(std::map<std::string, CommonTypeDef::SIveJointInfo>* joints)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_joints(joints)
{
}

void CIveSkeletonNodeVisitor::apply(osg::Node& node)
{
    auto* mt = dynamic_cast<osg::MatrixTransform*>(&node);
    // Pieces are not joints themselves. They are listed under the transform directly above them,
    // and of two joints with one name the later visited replaces the earlier.
    if (mt && mt->getName().compare(0, kPiecePrefix.size(), kPiecePrefix) != 0) {
        CommonTypeDef::SIveJointInfo info;
        info.node = mt;
        for (unsigned i = 0; i < mt->getNumChildren(); ++i) {
            auto* child = dynamic_cast<osg::MatrixTransform*>(mt->getChild(i));
            if (child && isPieceName(child->getName()))
                info.pieces.push_back(child);
        }
        (*m_joints)[mt->getName()] = info;
    }
    traverse(node);
}

CIveCalBoneLenNodeVisitor::CIveCalBoneLenNodeVisitor(std::map<std::string, CommonTypeDef::SIveBoneInfo>* bones)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_bones(bones)
{
}

void CIveCalBoneLenNodeVisitor::apply(osg::Node& node)
{
    auto* mt = dynamic_cast<osg::MatrixTransform*>(&node);
    if (mt && mt->getNumChildren() > 0) {
        for (unsigned i = 0; i < mt->getNumChildren(); ++i) {
            auto* child = dynamic_cast<osg::MatrixTransform*>(mt->getChild(i));
            // Pieces hang among the child joints, and an entry for them would pass for a bone.
            if (!child || isPieceName(child->getName()))
                continue;
            const osg::Vec3d t = child->getMatrix().getTrans();
            CommonTypeDef::SIveBoneInfo info;
            // The child's translation against its parent is the bone: (3, 0, 4) gives a length of
            // 5.
            info.length = float(t.length());
            info.offset[0] = float(t.x());
            info.offset[1] = float(t.y());
            info.offset[2] = float(t.z());
            (*m_bones)[mt->getName() + "&" + child->getName()] = info;
        }
    }
    traverse(node);
}

CBvhSkeletonNodeVisitor::CBvhSkeletonNodeVisitor(std::map<std::string, MotionClip::Bone*>* joints)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_joints(joints)
{
}

void CBvhSkeletonNodeVisitor::apply(osg::Node& node)
{
    // Keyed by the name without its number, as the fitting looks up the avatar's joints by the
    // same key.
    if (auto* bone = dynamic_cast<MotionClip::Bone*>(&node))
        (*m_joints)[jointNameOf(bone->getName())] = bone;
    traverse(node);
}

CBVhCalBoneLenNodeVisitor::CBVhCalBoneLenNodeVisitor(std::map<std::string, CommonTypeDef::SBvhBoneInfo>* bones)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_bones(bones)
{
}

void CBVhCalBoneLenNodeVisitor::apply(osg::Node& node)
{
    if (auto* bone = dynamic_cast<MotionClip::Bone*>(&node)) {
        for (unsigned i = 0; i < bone->getNumChildren(); ++i) {
            auto* child = dynamic_cast<MotionClip::Bone*>(bone->getChild(i));
            if (!child)
                continue;
            const osg::Vec3d t = child->getMatrixInSkeletonSpace().getTrans();
            CommonTypeDef::SBvhBoneInfo info;
            info.offset[0] = float(t.x());
            info.offset[1] = float(t.y());
            info.offset[2] = float(t.z());
            info.length = std::sqrt(info.offset[0] * info.offset[0] + info.offset[1] * info.offset[1] +
                                    info.offset[2] * info.offset[2]);
            (*m_bones)[jointNameOf(bone->getName()) + "&" + jointNameOf(child->getName())] = info;
        }
    }
    traverse(node);
}

namespace {

// A deep copy of everything in which pieces that shared a state set in the model share
// one copy of it: the actor owns all its data, and its pieces of one colour still draw
// without state changes between them.
class SharedStateCopy : public osg::CopyOp {
public:
    SharedStateCopy() : osg::CopyOp(osg::CopyOp::DEEP_COPY_ALL) {}
    osg::StateSet* operator()(const osg::StateSet* ss) const override
    {
        if (!ss)
            return nullptr;
        // The reference stays valid while the clone below runs, even if that adds more entries,
        // because a std::map does not move its elements.
        osg::ref_ptr<osg::StateSet>& copy = m_copies[ss];
        if (!copy)
            copy = static_cast<osg::StateSet*>(ss->clone(*this));
        // The map keeps its own reference, so the copy lives at least as long as this object, and
        // after that through the drawings that use it.
        return copy.get();
    }

private:
    // Mutable because the copy operator is const by its base class, yet has to remember what it
    // has copied.
    mutable std::map<const osg::StateSet*, osg::ref_ptr<osg::StateSet>> m_copies;
};

}  // namespace

// Needs a group with a skeleton in it, and returns false before any change if there is none. Fills
// the joints, bones and props of actor; the avatar's nodes are only read and copied, so one model
// can serve several actors.
bool AttachEntityToBvhSkeleton(const std::string& actorKey, osg::Node* bvhNode, CommonTypeDef::SBvhActorInfo& actor,
                               CommonTypeDef::SIveInfo& avatar)
{
    if (!bvhNode || !bvhNode->asGroup()) {
        FIGURESTAGE_JOURNAL_ERROR("node invalid !");
        return false;
    }
    MotionClip::Skeleton* skeleton = findSkeleton(bvhNode);
    if (!skeleton) {
        FIGURESTAGE_JOURNAL_ERROR("can not find skeleton node !");
        return false;
    }
    // Both indexes are built before any piece is hung, so the visitors walk the bare skeleton.
    osg::ref_ptr<CBvhSkeletonNodeVisitor> jv = new CBvhSkeletonNodeVisitor(&actor.joints);
    skeleton->accept(*jv);
    osg::ref_ptr<CBVhCalBoneLenNodeVisitor> bv = new CBVhCalBoneLenNodeVisitor(&actor.bones);
    skeleton->accept(*bv);

    // holders of the pieces that the ratios scale, met in this fitting only
    std::map<std::string, osg::MatrixTransform*> scaled;
    // The slots are made in advance, so that the lookup by piece name below tells which holders
    // need a body or hand ratio.
    for (const char* n : kBodyPieces)
        scaled[n] = nullptr;
    for (const char* n : kHandPieces)
        scaled[n] = nullptr;

    std::vector<osg::Node*> drawnPieces;  // drawn by the actor's piece batch
    const float halfPi = 1.5707963705062866f;
    // One copier for the whole loop: pieces share a state set copy only if they pass through the
    // same object.
    const SharedStateCopy copyOp;
    for (auto& joint : actor.joints) {
        MotionClip::Bone* bone = joint.second;
        auto entry = avatar.joints.find(joint.first);
        // A joint that the avatar lacks simply gets no pieces.
        if (entry == avatar.joints.end())
            continue;
        for (osg::MatrixTransform* piece : entry->second.pieces) {
            osg::ref_ptr<osg::Object> copied = piece->clone(copyOp);
            osg::ref_ptr<osg::MatrixTransform> copy = dynamic_cast<osg::MatrixTransform*>(copied.get());
            if (!copy)
                continue;
            const std::string& name = piece->getName();
            const std::string key = pieceBoneKey(name);
            const int kind = pieceKind(name);
            // The nesting is attach, holder, copy: attach hangs on the bone and the holder carries
            // the fitting. For props a further transform goes between attach and holder.
            osg::ref_ptr<osg::MatrixTransform> attach = new osg::MatrixTransform;
            osg::ref_ptr<osg::MatrixTransform> holder = new osg::MatrixTransform;
            holder->addChild(copy.get());
            // Inner and outer pieces are placed by the holder alone, so the position they had in
            // the model is dropped.
            if (kind != 0)
                copy->setMatrix(osg::Matrixd::identity());
            const bool props = isPropsJoint(joint.first);
            osg::ref_ptr<GizmoKit::PropsGeode> propsGeode;
            if (props) {
                osg::ref_ptr<osg::MatrixTransform> propsTransform = new osg::MatrixTransform;
                propsTransform->setName("PropsTransform:" + joint.first);
                propsTransform->addChild(holder.get());
                propsGeode = new GizmoKit::PropsGeode(actorKey, propsTransform.get(),
                                                      osg::Vec3f(bone->getMatrixInSkeletonSpace().getTrans()),
                                                      BVHPropsProertyManager::instance()->CreateLink());
                attach->addChild(propsTransform.get());
                attach->addChild(propsGeode.get());
                copy->setNodeMask(4);
                actor.props[joint.first] = propsGeode.get();
            } else {
                attach->addChild(holder.get());
                drawnPieces.push_back(attach.get());
            }
            // Turns the piece a quarter about x, from the model's y-up axes to z-up. It must be
            // set before alignToBone, which multiplies onto it.
            holder->setMatrix(osg::Matrixd::rotate(halfPi, osg::Vec3d(1, 0, 0)));
            holder->setStateSet(pieceHolderState());
            auto s = scaled.find(name);
            if (s != scaled.end())
                s->second = holder.get();
            if (kind != 0) {
                auto a = avatar.bones.find(key);
                auto b = actor.bones.find(key);
                if (a != avatar.bones.end() && b != actor.bones.end()) {
                    alignToBone(holder.get(), b->second, a->second);
                    // An actor bone of 24 and an avatar bone of 20 give 1.2. With the offset (0,
                    // 0, 24) the piece is enlarged by 1.2 and then moved to (0, 0, 12), the middle
                    // of the bone. Moved first, it would be scaled along to 14.4.
                    const float ratio = saneRatio(b->second.length, a->second.length);
                    const osg::Vec3d half(0.5 * b->second.offset[0], 0.5 * b->second.offset[1], 0.5 * b->second.offset[2]);
                    holder->setMatrix(holder->getMatrix() * osg::Matrixd::scale(ratio, ratio, ratio) *
                                      osg::Matrixd::translate(half));
                    // For props the fitted matrix is replaced by the identity, and the geode is
                    // given the bone and its matrix in skeleton space.
                    if (props) {
                        holder->setMatrix(osg::Matrixd::identity());
                        propsGeode->SetInitalBoneAndMatrix(bone, bone->getMatrixInSkeletonSpace(), holder->getMatrix());
                    }
                }
            }
            if (props)
                propsGeode->SetDefaultDragger();
            // From here the bone owns the piece, which keeps the plain pointers in drawnPieces
            // valid after this pass.
            bone->addChild(attach.get());
        }
    }

    // body and hand ratios
    const double actorHips = (actorOffset(actor.bones, "Hips&LeftUpLeg") - actorOffset(actor.bones, "Hips&RightUpLeg")).length();
    const double avatarHips =
        (avatarOffset(avatar.bones, "Hips&LeftUpLeg") - avatarOffset(avatar.bones, "Hips&RightUpLeg")).length();
    // Hip width is the distance between the two upper-leg offsets: with 20 for the actor and 16
    // for the avatar the body pieces grow by 1.25. These pieces are kind 0, so no bone ratio has
    // been applied to them before.
    const float body = saneRatio(actorHips, avatarHips);
    for (const char* n : kBodyPieces)
        if (osg::MatrixTransform* h = scaled[n])
            h->setMatrix(h->getMatrix() * osg::Matrixd::scale(body, body, body));
    // One bone of the left hand sets the scale for the pieces of both hands.
    const double actorRing = actorOffset(actor.bones, "LeftInHandRing&LeftHandRing1").length();
    const double avatarRing = avatarOffset(avatar.bones, "LeftInHandRing&LeftHandRing1").length();
    const float hand = saneRatio(actorRing, avatarRing);
    for (const char* n : kHandPieces)
        if (osg::MatrixTransform* h = scaled[n])
            h->setMatrix(h->getMatrix() * osg::Matrixd::scale(hand, hand, hand));
    // one draw per state instead of one per piece; the pieces stay for everything else
    const osg::ref_ptr<PieceBatch> batch = PieceBatch::attach(skeleton, drawnPieces);
    boundSkeletonByItsDrawings(*skeleton);
    // Takes the batch made above, so the batch has to be attached first.
    cullOnlyBonesThatHoldDrawings(*skeleton, batch.get());
    return true;
}

}  // namespace FigureStage
