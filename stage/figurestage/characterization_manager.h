#pragma once
// Actors of the 3D stage: the facade that attaches scene-command handlers for actors,
// the camera and props, and the registries those handlers work on.
#include "external/bvhtypes/bvh_types.h"
#include "external/gizmokit/gizmokit.h"
#include "external/motionclip/motionclip.h"
#include "stage/figurestage/actor_overlays.h"
#include "stage/figurestage/props_manager.h"

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Switch>
#include <osg/observer_ptr>
#include <osgText/Font>
#include <osgText/TextBase>

#include <map>
#include <string>
#include <vector>

namespace CommonTypeDef {

struct SIveJointInfo {
    std::vector<osg::MatrixTransform*> pieces;  // not owned
    osg::MatrixTransform* node = nullptr;       // not owned
};

struct SIveBoneInfo {
    float length = 0.f;
    float offset[3] = {0.f, 0.f, 0.f};
};

struct SIveInfo {
    osg::ref_ptr<osg::Node> model;
    std::map<std::string, SIveJointInfo> joints;
    std::map<std::string, SIveBoneInfo> bones;
};

struct SBvhBoneInfo {
    float offset[3] = {0.f, 0.f, 0.f};
    float length = 0.f;
};

struct SBvhActorInfo {
    osg::ref_ptr<osg::Group> root;
    osg::ref_ptr<MotionClip::Animation> animation;
    osg::ref_ptr<osg::Switch> labelSwitch;
    osg::ref_ptr<osgText::TextBase> labelText;
    osg::ref_ptr<FigureStage::StickContactUpdateCallback> contactCallback;
    std::map<std::string, MotionClip::Bone*> joints;
    std::map<std::string, SBvhBoneInfo> bones;
    std::string key;
    std::map<std::string, osg::observer_ptr<GizmoKit::PropsGeode>> props;
};

}  // namespace CommonTypeDef

namespace FigureStage {

using IveMap = std::map<std::string, CommonTypeDef::SIveInfo>;
using ActorMap = std::map<std::string, CommonTypeDef::SBvhActorInfo>;
using FontMap = std::map<std::string, osg::ref_ptr<osgText::Font>>;

// The key of an actor: its id in unsigned decimal.
std::string actorKeyOf(unsigned id);

class CharacterizationManager {
public:
    static CharacterizationManager* instance();
    static void releaseIns();

    CharacterizationManager(const CharacterizationManager&) = default;
    CharacterizationManager& operator=(const CharacterizationManager&) = default;
    virtual ~CharacterizationManager();

    // Loads the avatar model and the label font below dir (or the current directory).
    // True only when both are loaded.
    bool initalCharacterModel(const std::string& dir);

    bool createLoadBVHCommand(const std::string& bvhText, int actorId, const std::string& name,
                              BVHTaskCommand::TaskCommand* cmd);
    bool EnableCharacterizaion();
    bool DisableCharacterizaion();
    bool createChangeActorNameCommand(unsigned actorId, const std::string& name, BVHTaskCommand::TaskCommand* cmd);
    bool CameraTrace(BVHTaskCommand::TaskCommand* cmd, bool on, std::string actorKey);
    bool GetCameraTraceState(bool& on, std::string& actorKey);
    bool CameraHomePosition(BVHTaskCommand::TaskCommand* cmd);
    bool ClearOrRemoveActor(BVHTaskCommand::TaskCommand* cmd, size_t count, unsigned actorId);
    bool ResetCharacterizationManager(BVHTaskCommand::TaskCommand* cmd);
    bool ChangeActorStactColorCommand(const std::string& jointName, const BVH_STICKCONTACT_COLOR& colour,
                                      BVHTaskCommand::TaskCommand* cmd);
    bool ShowPropsDragger(BVHTaskCommand::TaskCommand* cmd, int actorId, const std::string& propsName, bool show);
    bool ShowContactPointDragger(BVHTaskCommand::TaskCommand* cmd, int actorId, const std::string& propsName,
                                 bool show);
    bool SetPropsGemoetryMat(BVHTaskCommand::TaskCommand* cmd, int actorId, const std::string& propsName,
                             const double* matrix);
    bool RegistPropsPropertyChangeNotify(IPropsPropertyModifyNotify* listener);
    bool UnRegistPropsPropertyChangeNotify(IPropsPropertyModifyNotify* listener);

    // Read access for the scene's own tools and tests (GUI thread).
    const ActorMap& actors() const { return m_mapActorInfo; }
    const IveMap& avatars() const { return m_mapIveInfo; }
    const FontMap& fonts() const { return m_mapFont; }

private:
    CharacterizationManager();
    bool IsEnableCharacterizaion() const { return m_bEnableCharacterization; }
    bool loadIveFile(const std::string& path);
    bool loadFontFile(const std::string& path);
    bool AnalysisIve(osg::Node* node, CommonTypeDef::SIveInfo& info);

    std::string m_strExecDir;
    bool m_bEnableCharacterization = true;
    IveMap m_mapIveInfo;
    ActorMap m_mapActorInfo;
    FontMap m_mapFont;

    static CharacterizationManager* m_pIns;
};

// Fits copies of the avatar's pieces onto the actor's skeleton below bvhNode.
bool AttachEntityToBvhSkeleton(const std::string& actorKey, osg::Node* bvhNode, CommonTypeDef::SBvhActorInfo& actor,
                               CommonTypeDef::SIveInfo& avatar);

// Piece name helpers: bone key and kind (0 plain, 1 "Inner", 2 "Outer").
std::string pieceBoneKey(const std::string& pieceName);
int pieceKind(const std::string& pieceName);
bool isPropsJoint(const std::string& jointName);

}  // namespace FigureStage
