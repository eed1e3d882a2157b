#include "stage/stageview/stage_scene.h"

#include "external/glstatekit/internal/state_writer.h"
#include "stage/frameexchange/scene_cfg_share.h"

#include <osg/BlendFunc>
#include <osg/Drawable>
#include <osg/NodeVisitor>
#include <osg/CullFace>
#include <osg/Geode>
#include <osg/PolygonOffset>
#include <osg/ShadeModel>
#include <osg/Switch>
#include <osgShadow/ShadowedScene>
#include <osgShadow/SoftShadowMap>
#include <osgUtil/CullVisitor>
#include <osgUtil/SmoothingVisitor>

#include <atomic>

namespace StageView {

using FrameExchange::SceneCfgShare;
using GlStateKit::GlStateKitManager;
using GlStateKit::StateWriter;

namespace {

std::atomic<int> g_failBuilds{0};

constexpr unsigned kCastsShadowMask = 1;
constexpr unsigned kReceivesShadowMask = 2;

// Whether a shown drawable under the traversal mask has bounds; stops at the first one.
class AnyCaster : public osg::NodeVisitor {
public:
    AnyCaster() : osg::NodeVisitor(TRAVERSE_ACTIVE_CHILDREN) {}
    void apply(osg::Drawable& d) override
    {
        if (d.getBound().valid())
            found = true;
    }
    void apply(osg::Node& n) override
    {
        if (!found)
            traverse(n);
    }
    bool found = false;
};

// Soft shadows that step aside while nothing casts: with no caster the shadow camera has
// no bounds to frame and its map would darken every receiver to black.
class StageSoftShadowMap : public osgShadow::SoftShadowMap {
public:
    void cull(osgUtil::CullVisitor& cv) override
    {
        // runs every frame: look for one caster, not the bounds of all of them
        AnyCaster casters;
        casters.setTraversalMask(_shadowedScene->getShadowSettings()->getCastsShadowTraversalMask());
        _shadowedScene->osg::Group::traverse(casters);
        if (casters.found)
            osgShadow::SoftShadowMap::cull(cv);
        else
            _shadowedScene->osg::Group::traverse(cv);
    }
};

void applyShadows(osgShadow::ShadowedScene* scene, bool on)
{
    osgShadow::ShadowSettings* settings = scene->getShadowSettings();
    if (on) {
        settings->setCastsShadowTraversalMask(kCastsShadowMask);
        settings->setReceivesShadowTraversalMask(kReceivesShadowMask);
        scene->setShadowTechnique(new StageSoftShadowMap);
    } else {
        settings->setCastsShadowTraversalMask(3);
        settings->setReceivesShadowTraversalMask(3);
        scene->setShadowTechnique(nullptr);
    }
}

void switchAll(osg::Switch* sw, bool on)
{
    if (on)
        sw->setAllChildrenOn();
    else
        sw->setAllChildrenOff();
}

}  // namespace

void StageSceneBuilder::failNextBuilds(int n) { g_failBuilds.store(n); }

bool StageSceneBuilder::buildScene()
{
    if (g_failBuilds.load() > 0) {
        g_failBuilds.fetch_sub(1);
        return false;
    }
    osg::ref_ptr<osg::Group> root = new osg::Group;
    m_root = root;
    osg::ref_ptr<osgShadow::ShadowedScene> shadowed = new osgShadow::ShadowedScene;
    osg::ref_ptr<osg::Group> environment = new osg::Group;
    osg::ref_ptr<osg::Group> defaults = new osg::Group;
    osg::ref_ptr<osg::Group> characters = new osg::Group;
    shadowed->setShadowSettings(new osgShadow::ShadowSettings);
    shadowed->setShadowTechnique(new StageSoftShadowMap);
    if (GlStateKitManager::instance()->getShadowVisible()) {
        shadowed->getShadowSettings()->setReceivesShadowTraversalMask(kReceivesShadowMask);
        shadowed->getShadowSettings()->setCastsShadowTraversalMask(kCastsShadowMask);
    } else {
        applyShadows(shadowed.get(), false);
    }
    root->addChild(shadowed);
    root->addChild(environment);
    shadowed->addChild(defaults);
    shadowed->addChild(characters);
    createGround(defaults.get());
    if (!createOriginMarker(defaults.get(), 100.f, 100.f, 0.f))
        return false;

    SceneCfgShare* reg = SceneCfgShare::instance();
    osg::ref_ptr<osg::Group> observed;
    reg->setRootSceneNode(m_root.lock(observed) ? observed.get() : nullptr);
    reg->setCharacterSceneNode(characters.get());
    reg->setEnvironmentSceneNode(environment.get());
    reg->setCollisionScendNode(shadowed.get());
    reg->setDefaultSceneNode(defaults.get());
    reg->setShadowSceneNode(shadowed.get());
    m_keep = root;
    return true;
}

void StageSceneBuilder::createGround(osg::Group* parent)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(createGroundGeometry(osg::Vec3f(5000.f, 5000.f, 0.f), osg::Vec3f(-5000.f, 5000.f, 0.f),
                                            osg::Vec3f(5000.f, -5000.f, 0.f)));
    osg::ref_ptr<osg::CullFace> cull = new osg::CullFace(osg::CullFace::BACK);
    geode->getOrCreateStateSet()->setAttributeAndModes(cull, osg::StateAttribute::ON);
    osg::ref_ptr<osg::Switch> sw = new osg::Switch;
    sw->addChild(geode);
    parent->addChild(sw);
    switchAll(sw.get(), GlStateKitManager::instance()->getGroundVisible());
    SceneCfgShare::instance()->setGroundSceneNode(sw.get());
}

osg::ref_ptr<osg::Geometry> StageSceneBuilder::createGroundGeometry(const osg::Vec3f& p0, const osg::Vec3f& p1,
                                                                    const osg::Vec3f& p2)
{
    constexpr int kSide = 101;
    osg::ref_ptr<osg::Geometry> geom = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    const osg::Vec3f du = (p1 - p0) / 100.f;
    const osg::Vec3f dv = (p2 - p0) / 100.f;
    const osg::Vec4 light(0.5f, 0.5f, 0.5f, 1.f);
    const osg::Vec4 dark(0.4f, 0.4f, 0.4f, 1.f);
    for (int i = 0; i < kSide; ++i) {
        for (int j = 0; j < kSide; ++j) {
            vertices->push_back(p0 + du * float(j) + dv * float(i));
            const bool even = ((i + j) % 2) == 0;
            colours->push_back(even ? light : dark);
        }
    }
    geom->setVertexArray(vertices);
    geom->setColorArray(colours, osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.f, 0.f, 1.f));
    geom->setNormalArray(normals, osg::Array::BIND_OVERALL);
    for (int r = 0; r < kSide - 1; ++r) {
        osg::ref_ptr<osg::DrawElementsUShort> strip = new osg::DrawElementsUShort(GL_TRIANGLE_STRIP);
        strip->reserve(2 * kSide);
        for (int k = 0; k < kSide; ++k) {
            strip->push_back(static_cast<unsigned short>(kSide * (r + 1) + k));
            strip->push_back(static_cast<unsigned short>(kSide * r + k));
        }
        geom->addPrimitiveSet(strip);
    }
    osgUtil::SmoothingVisitor::smooth(*geom, osg::PI);
    osg::StateSet* ss = geom->getOrCreateStateSet();
    ss->setAttributeAndModes(new osg::ShadeModel(osg::ShadeModel::FLAT), osg::StateAttribute::ON);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    geom->setNodeMask(kReceivesShadowMask);
    return geom;
}

bool StageSceneBuilder::createOriginMarker(osg::Group* parent, float a, float b, float z)
{
    osg::ref_ptr<osg::Geometry> geom = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    if (!geom || !v || !normals || !colours || !parent)
        return false;
    v->push_back(osg::Vec3f(-a, 5.f, z));
    v->push_back(osg::Vec3f(-a, -5.f, z));
    v->push_back(osg::Vec3f(a, -5.f, z));
    v->push_back(osg::Vec3f(a, 5.f, z));
    v->push_back(osg::Vec3f(5.f, -b, z));
    v->push_back(osg::Vec3f(-5.f, -b, z));
    v->push_back(osg::Vec3f(-5.f, b, z));
    v->push_back(osg::Vec3f(5.f, b, z));
    geom->setVertexArray(v);
    geom->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    geom->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 4, 4));
    normals->push_back(osg::Vec3f(0.f, 0.f, 1.f));
    geom->setNormalArray(normals, osg::Array::BIND_OVERALL);
    colours->push_back(osg::Vec4(1.f, 0.f, 0.f, 1.f));
    geom->setColorArray(colours, osg::Array::BIND_OVERALL);

    osg::StateSet* ss = geom->getOrCreateStateSet();
    ss->setAttributeAndModes(new osg::CullFace(osg::CullFace::FRONT), osg::StateAttribute::OFF);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    ss->setMode(GL_POLYGON_OFFSET_LINE, osg::StateAttribute::ON);
    ss->setMode(GL_BLEND, osg::StateAttribute::OFF);
    ss->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
    ss->setAttributeAndModes(new osg::PolygonOffset(-1.f, -1.f), osg::StateAttribute::ON);

    osg::ref_ptr<osg::Switch> sw = new osg::Switch;
    sw->addChild(geom);
    switchAll(sw.get(), GlStateKitManager::instance()->getOriginMarkerVisible());
    SceneCfgShare::instance()->setOriginMarkerSceneNode(sw.get());
    parent->addChild(sw);
    return true;
}

bool GroundCmdExcHandler::Execute()
{
    osg::Switch* sw = SceneCfgShare::instance()->getGroundSceneNode();
    if (!sw)
        return false;
    switchAll(sw, m_visible);
    return true;
}

bool GroundCmdExcHandler::Finish() { return StateWriter::setGroundVisible(m_visible); }

bool ShadowCmdExcHandler::Execute()
{
    osgShadow::ShadowedScene* scene = SceneCfgShare::instance()->getShadowSceneNode();
    if (!scene)
        return false;
    applyShadows(scene, m_visible);
    return true;
}

bool ShadowCmdExcHandler::Finish() { return StateWriter::setShadowVisible(m_visible); }

bool OriginMakerCmdExcHandler::Execute()
{
    osg::Switch* sw = SceneCfgShare::instance()->getOriginMarkerSceneNode();
    if (!sw)
        return false;
    switchAll(sw, m_visible);
    return true;
}

bool OriginMakerCmdExcHandler::Finish() { return StateWriter::setOriginMarkerVisible(m_visible); }

bool CenterOfMassShowCmdExcHandler::Execute() { return StateWriter::setCenterOfMassShow(m_show); }

}  // namespace StageView
