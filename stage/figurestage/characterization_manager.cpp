/*
 * Turns requests about actors, the camera and props into handlers attached to a caller's
 * TaskCommand, and loads the avatar model and label font directly into the manager's own maps.
 * Handlers that work on actors receive pointers to those maps, not copies, so the manager has to
 * outlive the commands it has filled. In the small handlers further down, Prepare records shared
 * state or finds the target, and Execute changes scene objects. Actors are found by the string
 * from actorKeyOf, so an actor must be addressed with the same id it was loaded with.
 */
#include "stage/figurestage/characterization_manager.h"

#include "external/cliploader/cliploader.h"
#include "external/glstatekit/internal/state_writer.h"
#include "external/glyphloader/glyphloader.h"
#include "external/modelloader/modelloader.h"
#include "stage/figurestage/actor_overlays.h"
#include "stage/figurestage/character_visitors.h"
#include "stage/figurestage/figure_handlers.h"
#include "stage/figurestage/internal/journal.h"
#include "stage/frameexchange/scene_cfg_share.h"

#include <osgDB/Options>
#include <osgGA/CameraManipulator>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

namespace FigureStage {

using GlStateKit::StateWriter;

CharacterizationManager* CharacterizationManager::m_pIns = nullptr;

// Callers with a signed id cast it first, so 7 gives "7", while -1 gives "4294967295" where
// unsigned has 32 bits. Every lookup in the actor map depends on this one spelling.
std::string actorKeyOf(unsigned id) { return std::to_string(id); }

CharacterizationManager* CharacterizationManager::instance()
{
    if (!m_pIns)
        m_pIns = new CharacterizationManager;
    return m_pIns;
}

void CharacterizationManager::releaseIns()
{
    // The pointer is cleared only after the delete because the destructor compares this with
    // m_pIns; clearing it first would skip the release of the props manager. A later instance()
    // call builds a fresh manager with empty maps and characterization enabled.
    delete m_pIns;
    m_pIns = nullptr;
}

CharacterizationManager::CharacterizationManager() = default;

CharacterizationManager::~CharacterizationManager()
{
    // The class can be copied, and a copy that goes out of scope must not tear down the props
    // manager that the shared instance still uses.
    if (this == m_pIns)
        BVHPropsProertyManager::releaseIns();
    m_mapIveInfo.clear();
    m_mapActorInfo.clear();
    m_strExecDir.clear();
    m_bEnableCharacterization = false;
    m_mapFont.clear();
}

bool CharacterizationManager::initalCharacterModel(const std::string& dir)
{
    m_strExecDir = dir;
    // Only the local base falls back to the working directory; m_strExecDir keeps the argument as
    // given, even when it is empty.
    const std::string base = dir.empty() ? BVHFileUtils::GetCurrentWorkingDir() : dir;
    const std::string model = base + "/" + "Data/IVE/avatar.ive";
    // once loaded, a file is not read again: the notes name the file in use
    const bool modelOk = loadIveFile(model);
    journalNote("Read file :" + (modelOk ? m_mapIveInfo.begin()->first : model) + (modelOk ? "successed!" : "failed!"));
    const std::string font = base + "/" + "Data/Font/arial.ttf";
    // The font is tried even when the model failed, so both outcomes are noted. A repeated call
    // then loads only what is still absent, because each loader returns early once its map has an
    // entry.
    const bool fontOk = loadFontFile(font);
    journalNote("Read file :" + (fontOk ? m_mapFont.begin()->first : font) + (fontOk ? "successed!" : "failed!"));
    return modelOk && fontOk;
}

// At most one avatar is held, keyed by the path it came from. A failure leaves the map empty, so
// the next call tries again; after a success a different path is ignored and the result is still
// true.
bool CharacterizationManager::loadIveFile(const std::string& path)
{
    if (!m_mapIveInfo.empty())
        return true;
    osgDB::ReaderWriter::ReadResult rr = ModelLoader::ReaderWriterIVE().readNode(path, nullptr);
    if (!rr.success() || !rr.getNode()) {
        FIGURESTAGE_JOURNAL_ERROR("can not successfully load the ive file!");
        return false;
    }
    CommonTypeDef::SIveInfo info;
    info.model = rr.getNode();
    if (!AnalysisIve(info.model.get(), info))
        return false;
    // The entry is stored only after the analysis succeeded. Copying info shares the model through
    // its ref_ptr, so the raw joint pointers copied with it still refer to the same node tree.
    m_mapIveInfo[path] = info;
    return true;
}

// Fills info in two separate traversals of the same tree, joints first and then bones. The root
// must be a group, but an empty result is not an error: true does not promise that any joint or
// bone was found.
bool CharacterizationManager::AnalysisIve(osg::Node* node, CommonTypeDef::SIveInfo& info)
{
    if (!node || !node->asGroup()) {
        FIGURESTAGE_JOURNAL_ERROR("can not successfully analysis the ive file!");
        return false;
    }
    // OSG visitors are reference counted, so ref_ptr frees them on return; the collected data
    // stays behind in info.
    osg::ref_ptr<CIveSkeletonNodeVisitor> joints = new CIveSkeletonNodeVisitor(&info.joints);
    node->accept(*joints);
    osg::ref_ptr<CIveCalBoneLenNodeVisitor> bones = new CIveCalBoneLenNodeVisitor(&info.bones);
    node->accept(*bones);
    return true;
}

bool CharacterizationManager::loadFontFile(const std::string& path)
{
    if (!m_mapFont.empty())
        return true;
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setObjectCacheHint(osgDB::Options::CACHE_OBJECTS);
    osgDB::ReaderWriter::ReadResult rr = GlyphLoader::ReaderWriterFreeType().readObject(path, options.get());
    if (!rr.success())
        return false;
    // The cast gives null when the reader returned some other object type, which counts as a
    // failure. Taking a ref_ptr here keeps the font alive after the read result goes out of scope.
    osg::ref_ptr<osgText::Font> font = dynamic_cast<osgText::Font*>(rr.getObject());
    if (!font)
        return false;
    m_mapFont[path] = font;
    return true;
}

bool CharacterizationManager::createLoadBVHCommand(const std::string& bvhText, int actorId, const std::string& name,
                                                   BVHTaskCommand::TaskCommand* cmd)
{
    // This test comes before the null check, so a disabled manager sets the state to Ready even
    // without a command, and leaves any given command as it was.
    if (!IsEnableCharacterizaion()) {
        StateWriter::setCharacterizationState(GlStateKit::ECharacterizaion_Ready);
        return false;
    }
    if (!cmd)
        return false;
    // A std::string can carry embedded NUL characters, for instance from a fixed-size buffer. Only
    // the text before the first one is passed on: "HIERARCHY", a NUL and leftover bytes become the
    // 9 characters "HIERARCHY".
    const std::size_t cut = bvhText.find('\0');
    cmd->setCmdExcImp(new BVHBuildHierarchyFromStringCmdExcHandler(
        &m_mapIveInfo, &m_mapActorInfo, &m_mapFont, cut == std::string::npos ? bvhText : bvhText.substr(0, cut),
        actorKeyOf(static_cast<unsigned>(actorId)), name));
    return true;
}

bool CharacterizationManager::EnableCharacterizaion()
{
    m_bEnableCharacterization = true;
    return true;
}

bool CharacterizationManager::DisableCharacterizaion()
{
    m_bEnableCharacterization = false;
    return true;
}

// True does not mean the actor exists. The key is looked up only when the handler executes, and a
// null cmd is accepted with nothing attached.
bool CharacterizationManager::createChangeActorNameCommand(unsigned actorId, const std::string& name,
                                                           BVHTaskCommand::TaskCommand* cmd)
{
    if (cmd)
        cmd->setCmdExcImp(new ChangeActorNameExcHandler(&m_mapActorInfo, actorKeyOf(actorId), name));
    return true;
}

bool CharacterizationManager::CameraTrace(BVHTaskCommand::TaskCommand* cmd, bool on, std::string actorKey)
{
    if (cmd)
        cmd->setCmdExcImp(new CameraTraceCmdExcHandler(on, std::move(actorKey)));
    return true;
}

// Needs no command: it reads the state manager at once and overwrites both output arguments.
bool CharacterizationManager::GetCameraTraceState(bool& on, std::string& actorKey)
{
    GlStateKit::GlStateKitManager* state = GlStateKit::GlStateKitManager::instance();
    on = state->getCameraTraceState();
    actorKey = state->getCameraTraceActorId();
    return true;
}

bool CharacterizationManager::CameraHomePosition(BVHTaskCommand::TaskCommand* cmd)
{
    if (cmd)
        cmd->setCmdExcImp(new CameraHomePositionCmdExcHandler);
    return true;
}

bool CharacterizationManager::ClearOrRemoveActor(BVHTaskCommand::TaskCommand* cmd, size_t count, unsigned actorId)
{
    if (cmd)
        cmd->setCmdExcImp(new CmdRequireActorCountExcHandler(&m_mapActorInfo, count, actorKeyOf(actorId)));
    return true;
}

// Only the actor map is handed over, so the avatar and font stay loaded and new actors can be
// built without reading the files again.
bool CharacterizationManager::ResetCharacterizationManager(BVHTaskCommand::TaskCommand* cmd)
{
    if (cmd)
        cmd->setCmdExcImp(new ResetCharacterizaionSessionCmdExcHandler(&m_mapActorInfo));
    return true;
}

bool CharacterizationManager::ChangeActorStactColorCommand(const std::string& jointName,
                                                           const BVH_STICKCONTACT_COLOR& colour,
                                                           BVHTaskCommand::TaskCommand* cmd)
{
    if (cmd)
        cmd->setCmdExcImp(new ChangeStickContactColorCmdExcHandler(&m_mapActorInfo, jointName, colour));
    return true;
}

bool CharacterizationManager::ShowPropsDragger(BVHTaskCommand::TaskCommand* cmd, int actorId,
                                               const std::string& propsName, bool show)
{
    // Mode 1 selects the dragger of the prop itself; ShowContactPointDragger uses the same handler
    // with mode 0.
    if (cmd)
        cmd->setCmdExcImp(new PropsModifyCmdExcHandler(&m_mapActorInfo, propsName,
                                                       actorKeyOf(static_cast<unsigned>(actorId)), 1, show));
    return true;
}

bool CharacterizationManager::ShowContactPointDragger(BVHTaskCommand::TaskCommand* cmd, int actorId,
                                                      const std::string& propsName, bool show)
{
    if (cmd)
        cmd->setCmdExcImp(new PropsModifyCmdExcHandler(&m_mapActorInfo, propsName,
                                                       actorKeyOf(static_cast<unsigned>(actorId)), 0, show));
    return true;
}

bool CharacterizationManager::SetPropsGemoetryMat(BVHTaskCommand::TaskCommand* cmd, int actorId,
                                                  const std::string& propsName, const double* matrix)
{
    // A null matrix must stop here, since the handler's constructor reads 16 doubles from it
    // without a check. No handler is attached then, yet the call returns true.
    if (cmd && matrix)
        cmd->setCmdExcImp(new PropsGemoetryMatCmdExcHandler(&m_mapActorInfo, propsName,
                                                            actorKeyOf(static_cast<unsigned>(actorId)), matrix));
    return true;
}

bool CharacterizationManager::RegistPropsPropertyChangeNotify(IPropsPropertyModifyNotify* listener)
{
    return BVHPropsProertyManager::instance()->RegistPropsPropertyChangeNotify(listener);
}

bool CharacterizationManager::UnRegistPropsPropertyChangeNotify(IPropsPropertyModifyNotify* listener)
{
    return BVHPropsProertyManager::instance()->UnRegistPropsPropertyChangeNotify(listener);
}

// --- small handlers ------------------------------------------------------------------

bool ResetCharacterizaionSessionCmdExcHandler::Execute()
{
    osg::Group* scene = FrameExchange::SceneCfgShare::instance()->getCharacterSceneNode();
    // Roots have to leave the scene before the map is cleared. The scene holds its own references,
    // so actors would otherwise stay on display with no entry left to find them by. Without a
    // scene the map is still emptied.
    for (auto& kv : *m_actors)
        if (scene && kv.second.root.valid())
            scene->removeChild(kv.second.root.get());
    m_actors->clear();
    ClipLoader::ReaderWriterBVH::resetClipLoader();
    return true;
}

bool CameraTraceCmdExcHandler::Prepare()
{
    StateWriter::setCameraTraceState(m_on);
    StateWriter::setCameraTraceActorId(m_key);
    return true;
}

bool CameraHomePositionCmdExcHandler::Execute()
{
    osgViewer::CompositeViewer* viewer = FrameExchange::SceneCfgShare::instance()->getCompositeViewer();
    if (viewer) {
        for (unsigned i = 0; i < viewer->getNumViews(); ++i) {
            osgViewer::View* view = viewer->getView(i);
            // A view may have no manipulator, and such views are passed over.
            if (view && view->getCameraManipulator())
                view->getCameraManipulator()->home(0.0);
        }
    }
    // Done even when there is no viewer, so the stored trace matrix does not keep an earlier
    // offset after the camera went home.
    StateWriter::setCameraTraceMatrix(osg::Matrixd::identity());
    return true;
}

bool ChangeActorNameExcHandler::Execute()
{
    auto it = m_actors->find(m_key);
    if (it == m_actors->end() || !it->second.labelText.valid())
        return false;
    setLabelText(*it->second.labelText, m_name);
    return true;
}

bool ChangeStickContactColorCmdExcHandler::Prepare()
{
    StateWriter::setContactColor(m_joint, m_colour);
    return true;
}

bool ChangeStickContactColorCmdExcHandler::Execute()
{
    // The first three components are taken as they are and alpha is fixed at 1, so (0.5, 0, 0)
    // becomes the opaque (0.5, 0, 0, 1).
    const osg::Vec4f c(m_colour.second[0], m_colour.second[1], m_colour.second[2], 1.f);
    for (auto& kv : *m_actors)
        if (kv.second.animation.valid())
            kv.second.animation->ChangeJointContactColor(m_joint, c);
    return true;
}

namespace manager_detail {

// Looks up the actor, then the prop, with find so that a miss adds no empty entries. A prop entry
// can outlast its geode, in which case lock fails and the result is false. On failure out is left
// unchanged.
bool findProps(ActorMap* actors, const std::string& key, const std::string& name,
               osg::observer_ptr<GizmoKit::PropsGeode>& out)
{
    auto a = actors->find(key);
    if (a == actors->end())
        return false;
    auto p = a->second.props.find(name);
    osg::ref_ptr<GizmoKit::PropsGeode> props;
    if (p == a->second.props.end() || !p->second.lock(props))
        return false;
    out = props.get();
    return true;
}

}  // namespace manager_detail

bool PropsModifyCmdExcHandler::Prepare() { return manager_detail::findProps(m_actors, m_key, m_propsName, m_props); }

bool PropsModifyCmdExcHandler::Execute()
{
    osg::ref_ptr<GizmoKit::PropsGeode> props;
    // The geode may have been deleted since Prepare, so it is locked again; the strong reference
    // then keeps it alive during the call.
    if (!m_props.lock(props))
        return false;
    if (m_mode == 0)
        props->ShowContactPointDragger(m_show);
    else
        props->ShowPropsDragger(m_show);
    return true;
}

PropsGemoetryMatCmdExcHandler::PropsGemoetryMatCmdExcHandler(ActorMap* actors, std::string propsName, std::string key,
                                                             const double* matrix)
    : ICmdExcDelegate(1, 44), m_actors(actors), m_propsName(std::move(propsName)), m_key(std::move(key))
{
    // Copied because the command may run after the caller's array is gone.
    for (int i = 0; i < 16; ++i)
        m_matrix[i] = matrix[i];
}

bool PropsGemoetryMatCmdExcHandler::Prepare()
{
    return manager_detail::findProps(m_actors, m_key, m_propsName, m_props);
}

bool PropsGemoetryMatCmdExcHandler::Execute()
{
    osg::ref_ptr<GizmoKit::PropsGeode> props;
    if (!m_props.lock(props))
        return false;
    props->SetPropsGemoetryMat(m_matrix);
    return true;
}

}  // namespace FigureStage
