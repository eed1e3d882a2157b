/*
 * Builds the stage's scene graph and switches parts of it while it is shown. A build hangs the
 * ground and the origin marker under a shadowed group and publishes the nodes through
 * SceneCfgShare. The ground, shadow and marker commands look their nodes up in that share, so
 * Execute returns false until a scene has registered them; Finish then writes the new setting
 * through StateWriter. Ground and shadows are tied together: the ground's own shader has to be off
 * while the shadow technique draws it, so a build and the shadow command set both.
 */
#include "stage/stageview/stage_scene.h"

#include "external/glstatekit/internal/state_writer.h"
#include "stage/frameexchange/scene_cfg_share.h"

#include <osg/BlendFunc>
#include <osg/Drawable>
#include <osg/NodeVisitor>
#include <osg/CullFace>
#include <osg/Geode>
#include <osg/PolygonOffset>
#include <osg/Image>
#include <osg/Program>
#include <osg/Shader>
#include <osg/Texture2D>
#include <osg/Uniform>
#include <osg/Switch>
#include <osgShadow/ShadowedScene>
#include <osgShadow/SoftShadowMap>
#include <osgUtil/CullVisitor>

#include <atomic>
#include <cstring>

namespace StageView {

using FrameExchange::SceneCfgShare;
using GlStateKit::GlStateKitManager;
using GlStateKit::StateWriter;

namespace {

// Forced failures still to come: after failNextBuilds(2) two calls of buildScene return false,
// each taking one off, and the third builds normally.
std::atomic<int> g_failBuilds{0};

// Bits for node masks and for the shadow traversal masks. A node is visited when its mask shares a
// bit with the traversal's, so a node with mask 2 receives without casting, while OSG's default
// mask of all ones does both.
constexpr unsigned kCastsShadowMask = 1;
constexpr unsigned kReceivesShadowMask = 2;

// Whether a shown drawable under the traversal mask has bounds; stops at the first one.
class AnyCaster : public osg::NodeVisitor {
public:
    // With active children only, a Switch that is off hides its subtree from the search, so a
    // hidden model does not count as a caster.
    AnyCaster() : osg::NodeVisitor(TRAVERSE_ACTIVE_CHILDREN) {}
    void apply(osg::Drawable& d) override
    {
        // A drawable without vertices has an invalid bound and would give the shadow camera
        // nothing to frame.
        if (d.getBound().valid())
            found = true;
    }
    void apply(osg::Node& n) override
    {
        // After a hit the traversal under way still hands in the remaining siblings, but they are
        // not descended into.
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
        // The casters' mask keeps the ground out of the search: its node mask is 2, and 2 & 1 is
        // 0. Otherwise the ground alone would count as a caster.
        casters.setTraversalMask(_shadowedScene->getShadowSettings()->getCastsShadowTraversalMask());
        // Group::traverse is named in full to go straight to the children. ShadowedScene's own
        // traverse goes through the shadow technique, and with the cull visitor below that would
        // lead back into this cull without end.
        _shadowedScene->osg::Group::traverse(casters);
        if (casters.found)
            osgShadow::SoftShadowMap::cull(cv);
        else
            _shadowedScene->osg::Group::traverse(cv);
    }
};

// Changes masks and technique together. Switching on makes a new technique, so nothing is carried
// over from an earlier one.
void applyShadows(osgShadow::ShadowedScene* scene, bool on)
{
    osgShadow::ShadowSettings* settings = scene->getShadowSettings();
    if (on) {
        settings->setCastsShadowTraversalMask(kCastsShadowMask);
        settings->setReceivesShadowTraversalMask(kReceivesShadowMask);
        scene->setShadowTechnique(new StageSoftShadowMap);
    } else {
        // 3 is both bits, so casters and receivers are no longer told apart; without a technique
        // the scene traverses its children like a plain group.
        settings->setCastsShadowTraversalMask(3);
        settings->setReceivesShadowTraversalMask(3);
        scene->setShadowTechnique(nullptr);
    }
}

// Side of one cell. The texture holds two cells each way, so one repeat spans 200.
constexpr float kGroundCell = 100.f;
// The greys feed both the texture and the shader's uniforms, so the ground keeps its look when
// shadows are switched. As bytes they are 0.5 * 255 + 0.5 = 128 and 0.4 * 255 + 0.5 = 102.5, cut
// to 102.
constexpr float kLightGrey = 0.5f;
constexpr float kDarkGrey = 0.4f;

// The two greys, one cell each, repeated: what draws the cells where shaders are missing
// and under the shadow technique's own shader. Mipmaps blend far cells into one grey.
osg::ref_ptr<osg::Texture2D> checkerTexture()
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE);
    const unsigned char light = static_cast<unsigned char>(kLightGrey * 255.f + 0.5f);
    const unsigned char dark = static_cast<unsigned char>(kDarkGrey * 255.f + 0.5f);
    // Texels (0,0) and (1,1) have an even sum and become light, the other two dark; the 3 bytes
    // are one RGB texel.
    for (int t = 0; t < 2; ++t)
        for (int u = 0; u < 2; ++u)
            std::memset(image->data(u, t), (u + t) % 2 == 0 ? light : dark, 3);
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image);
    // The ground's coordinates run from -25 to 25, so without repeat the pattern would show once
    // and its edge texels would be drawn out over the rest.
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    // Keeps the borders of near cells sharp; linear magnification would blend neighbouring texels
    // across a whole cell.
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
    // made on the CPU: made on the GPU they are a draw into the texture, which a software
    // rasteriser then waits on in every frame that samples it
    texture->setUseHardwareMipMapGeneration(false);
    return texture;
}

// The cells computed per fragment: the checker is box-filtered over the pixel's footprint
// (from the screen-space derivatives of the cell coordinates), so cells smaller than a
// pixel fade into their mean grey instead of beating into stripes at grazing angles.
const char* const kCheckerVertex = R"(#version 120
varying vec2 cell;
void main()
{
    cell = gl_MultiTexCoord0.xy * 2.0;
    gl_Position = ftransform();
}
)";

// Along one axis, at cell 0.5 with w about 0.1, c is 0.25 and h 0.025, so wave is (0.275 - 0.225)
// * 20 = 1; at 1.5 it is -1 and on the border at 1.0 it is 0. Equal signs on both axes give odd 0,
// light, and opposite signs give 1, dark, matching the texture. The 1e-4 keeps the division
// defined where the derivatives are zero. Just the x of each grey is read.
const char* const kCheckerFragment = R"(#version 120
varying vec2 cell;
uniform vec3 lightGrey;
uniform vec3 darkGrey;
void main()
{
    vec2 w = fwidth(cell) + 1e-4;
    // +1 on even cells, -1 on odd ones, averaged over the footprint
    vec2 c = cell * 0.5;
    vec2 h = w * 0.25;
    vec2 wave = (abs(fract(c - h) - 0.5) - abs(fract(c + h) - 0.5)) * (2.0 / w);
    float odd = 0.5 - 0.5 * wave.x * wave.y;
    gl_FragColor = vec4(vec3(mix(lightGrey.x, darkGrey.x, odd)), 1.0);
}
)";

// The vertex stage doubles the texture coordinates because one repeat holds two cells: 25 becomes
// cell 50.
osg::ref_ptr<osg::Program> checkerProgram()
{
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->setName("GroundChecker");
    program->addShader(new osg::Shader(osg::Shader::VERTEX, kCheckerVertex));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, kCheckerFragment));
    return program;
}

// The ground's geometry under its switch, or null.
osg::Geometry* groundGeometry(osg::Switch* ground)
{
    // Relies on the nesting createGround makes: switch, geode, geometry. Each step is checked, so
    // a missing or empty one gives null.
    osg::Geode* geode = ground && ground->getNumChildren() > 0 ? ground->getChild(0)->asGeode() : nullptr;
    return geode && geode->getNumDrawables() > 0 ? geode->getDrawable(0)->asGeometry() : nullptr;
}

// With shadows the shadow technique's shader draws the ground (from the checker texture,
// with the shadows on it); without them the ground's own shader, kept as the geometry's
// user data, does.
void useGroundShader(osg::Switch* ground, bool on)
{
    osg::Geometry* geom = groundGeometry(ground);
    // The user data holds a reference of its own, which keeps the program alive while it is off
    // the state set; without it there would be nothing to put back.
    auto* program = geom ? dynamic_cast<osg::Program*>(geom->getUserData()) : nullptr;
    if (!program)
        return;
    if (on)
        geom->getOrCreateStateSet()->setAttributeAndModes(program, osg::StateAttribute::ON);
    else
        geom->getOrCreateStateSet()->removeAttribute(osg::StateAttribute::PROGRAM);
}

// OSG also applies the choice to children added to the switch later.
void switchAll(osg::Switch* sw, bool on)
{
    if (on)
        sw->setAllChildrenOn();
    else
        sw->setAllChildrenOff();
}

}  // namespace

// Replaces the remaining count instead of adding to it; 0 cancels it.
void StageSceneBuilder::failNextBuilds(int n) { g_failBuilds.store(n); }

// On success m_keep holds the root until takeRoot hands it over. The ground and marker switches
// are registered by their create methods, the other nodes at the end, after the last step that can
// fail.
bool StageSceneBuilder::buildScene()
{
    if (g_failBuilds.load() > 0) {
        g_failBuilds.fetch_sub(1);
        return false;
    }
    osg::ref_ptr<osg::Group> root = new osg::Group;
    // m_root merely observes; the local reference keeps the graph alive until m_keep takes it.
    m_root = root;
    osg::ref_ptr<osgShadow::ShadowedScene> shadowed = new osgShadow::ShadowedScene;
    osg::ref_ptr<osg::Group> environment = new osg::Group;
    osg::ref_ptr<osg::Group> defaults = new osg::Group;
    osg::ref_ptr<osg::Group> characters = new osg::Group;
    shadowed->setShadowSettings(new osgShadow::ShadowSettings);
    shadowed->setShadowTechnique(new StageSoftShadowMap);
    // With shadows on, just the masks are missing, as the technique is set above; applyShadows
    // would make a second one.
    if (GlStateKitManager::instance()->getShadowVisible()) {
        shadowed->getShadowSettings()->setReceivesShadowTraversalMask(kReceivesShadowMask);
        shadowed->getShadowSettings()->setCastsShadowTraversalMask(kCastsShadowMask);
    } else {
        applyShadows(shadowed.get(), false);
    }
    root->addChild(shadowed);
    // Beside the shadowed group, not inside it, so environment nodes neither cast nor receive
    // shadows.
    root->addChild(environment);
    shadowed->addChild(defaults);
    shadowed->addChild(characters);
    createGround(defaults.get());
    // Must follow createGround, which registers the switch looked up here and leaves the ground's
    // own shader on.
    useGroundShader(
        SceneCfgShare::instance()->getGroundSceneNode(), !GlStateKitManager::instance()->getShadowVisible());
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
    // In this order the strip winds counter-clockwise seen from above, so with back faces culled
    // the ground shows from above and vanishes from below. Swapping the last two corners would
    // reverse that.
    geode->addDrawable(createGroundGeometry(osg::Vec3f(5000.f, 5000.f, 0.f), osg::Vec3f(-5000.f, 5000.f, 0.f),
                                            osg::Vec3f(5000.f, -5000.f, 0.f)));
    osg::ref_ptr<osg::CullFace> cull = new osg::CullFace(osg::CullFace::BACK);
    geode->getOrCreateStateSet()->setAttributeAndModes(cull, osg::StateAttribute::ON);
    // drawn after the other opaque things: where they stand, the depth test turns the
    // ground's pixels away before they are shaded
    geode->getOrCreateStateSet()->setRenderBinDetails(1, "RenderBin");
    osg::ref_ptr<osg::Switch> sw = new osg::Switch;
    sw->addChild(geode);
    parent->addChild(sw);
    switchAll(sw.get(), GlStateKitManager::instance()->getGroundVisible());
    SceneCfgShare::instance()->setGroundSceneNode(sw.get());
}

osg::ref_ptr<osg::Geometry> StageSceneBuilder::createGroundGeometry(const osg::Vec3f& p0, const osg::Vec3f& p1,
                                                                    const osg::Vec3f& p2)
{
    // one quad; the cells come from the texture coordinates, one repeat every two cells
    osg::ref_ptr<osg::Geometry> geom = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec2Array> cells = new osg::Vec2Array;
    // The fourth corner completes the parallelogram: for the stage's ground p1 + p2 - p0 is
    // (-5000, -5000, 0).
    const osg::Vec3f corners[4] = {p0, p1, p2, p1 + p2 - p0};
    // Coordinates come from the position, not the corner's index: (5000, 5000) / 200 is (25, 25).
    // Cells thus stay 100 wide whatever the quad's size, and cell borders cross at the origin.
    for (const osg::Vec3f& c : corners) {
        vertices->push_back(c);
        cells->push_back(osg::Vec2f(c.x(), c.y()) / (2.f * kGroundCell));
    }
    geom->setVertexArray(vertices);
    geom->setTexCoordArray(0, cells, osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::Vec4Array> white = new osg::Vec4Array;
    white->push_back(osg::Vec4(1.f, 1.f, 1.f, 1.f));  // the texture's greys as they are
    geom->setColorArray(white, osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.f, 0.f, 1.f));
    geom->setNormalArray(normals, osg::Array::BIND_OVERALL);
    geom->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_STRIP, 0, 4));

    osg::StateSet* ss = geom->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    ss->setTextureAttributeAndModes(0, checkerTexture(), osg::StateAttribute::ON);
    osg::ref_ptr<osg::Program> program = checkerProgram();
    geom->setUserData(program);
    ss->setAttributeAndModes(program, osg::StateAttribute::ON);
    ss->addUniform(new osg::Uniform("lightGrey", osg::Vec3f(kLightGrey, kLightGrey, kLightGrey)));
    ss->addUniform(new osg::Uniform("darkGrey", osg::Vec3f(kDarkGrey, kDarkGrey, kDarkGrey)));
    // As a caster the ground would stretch the area the shadow map must cover to 10000 by 10000.
    geom->setNodeMask(kReceivesShadowMask);
    return geom;
}

// Draws two crossed bars, vertices 0 to 3 along x and 4 to 7 along y, each 10 wide. The arguments
// a and b are half lengths, so 100 makes a bar 200 long. A null parent gives false before anything
// is registered.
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
    // The mode is off, so both sides are drawn and the cross can be seen from below too, where the
    // ground is culled.
    ss->setAttributeAndModes(new osg::CullFace(osg::CullFace::FRONT), osg::StateAttribute::OFF);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    ss->setMode(GL_POLYGON_OFFSET_LINE, osg::StateAttribute::ON);
    ss->setMode(GL_BLEND, osg::StateAttribute::OFF);
    ss->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
    // The cross lies in the ground's plane, and a negative offset pulls its depth towards the
    // viewer so the two do not flicker.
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

// The ground's shader is switched opposite to the shadows. A missing ground is tolerated here, a
// missing shadowed scene is not.
bool ShadowCmdExcHandler::Execute()
{
    osgShadow::ShadowedScene* scene = SceneCfgShare::instance()->getShadowSceneNode();
    if (!scene)
        return false;
    applyShadows(scene, m_visible);
    useGroundShader(SceneCfgShare::instance()->getGroundSceneNode(), !m_visible);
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
