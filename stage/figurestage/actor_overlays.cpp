/*
 * Builds the name label, centre-of-mass and contact overlays of an actor and moves them from
 * update callbacks. The create functions return node trees whose layout the callbacks rely on,
 * such as the child order of the gravity switch. On an update traversal the gravity and contact
 * callbacks turn the actor key into an id, read that actor's values into their own buffer, and
 * place or hide the nodes. The name callback reads no frame data and follows the head's bounding
 * box instead. The callbacks hold their nodes by observer pointers and lock them for the length of
 * one update.
 */
#include "stage/figurestage/actor_overlays.h"

#include "external/glstatekit/glstatekit.h"
#include "external/motionclip/motionclip.h"
#include "stage/figurestage/internal/actor_state.h"
#include "stage/frameexchange/actor_frame_manager.h"

#include <osg/Billboard>
#include <osg/BlendFunc>
#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Material>
#include <osg/ShapeDrawable>
#include <osgText/Font>
#include <osgText/Glyph>
#include <osgText/Text>

#include <cmath>

namespace FigureStage {

namespace overlay_detail {

// The build command sets the state to Building in Prepare and to Ready in Finish. Between the two
// the callbacks read no frames and leave the overlays as they last were, except that the centre of
// mass can still be hidden.
bool charactersReady()
{
    return GlStateKit::GlStateKitManager::instance()->getCharacterizationState() == GlStateKit::ECharacterizaion_Ready;
}

// Chains transform, geode and drawable, the same path that firstDrawable walks back down, so the
// nesting must change in both or in neither.
osg::ref_ptr<osg::MatrixTransform> shapeTransform(osg::Shape* shape)
{
    osg::ref_ptr<osg::ShapeDrawable> drawable = new osg::ShapeDrawable(shape);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(drawable.get());
    osg::ref_ptr<osg::MatrixTransform> mt = new osg::MatrixTransform;
    mt->addChild(geode.get());
    return mt;
}

// Gives null at the first missing link, so the caller can skip a node that is not built like a
// marker.
osg::Drawable* firstDrawable(osg::Node* node)
{
    auto* mt = node ? node->asTransform() : nullptr;
    if (!mt || mt->getNumChildren() == 0)
        return nullptr;
    osg::Geode* geode = mt->getChild(0)->asGeode();
    return geode && geode->getNumDrawables() ? geode->getDrawable(0) : nullptr;
}

}  // namespace overlay_detail

using namespace overlay_detail;

osg::ref_ptr<osg::Switch> createGravityOverlay()
{
    osg::ref_ptr<osg::Switch> sw = new osg::Switch;
    sw->setName("CenterOfMass");
    osg::ref_ptr<osg::MatrixTransform> ball = shapeTransform(new osg::Sphere(osg::Vec3(), 10.f));
    osg::ref_ptr<osg::MatrixTransform> disc = shapeTransform(new osg::Cylinder(osg::Vec3(), 10.f, 0.5f));
    osg::ref_ptr<osg::Material> mat = new osg::Material;
    // Sets the alpha of all the material's colours to 1 - 0.8 = 0.2. The next two calls raise
    // diffuse and ambient to 0.8 again, so the order matters: called last, this line would leave
    // the ball and disc much fainter.
    mat->setTransparency(osg::Material::FRONT_AND_BACK, 0.8f);
    mat->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.7f, 0.f, 0.f, 0.8f));
    mat->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4(0.7f, 0.f, 0.f, 0.8f));
    for (osg::MatrixTransform* mt : {ball.get(), disc.get()}) {
        osg::StateSet* ss = mt->getOrCreateStateSet();
        ss->setMode(GL_BLEND, osg::StateAttribute::ON);
        ss->setAttributeAndModes(mat.get(), osg::StateAttribute::ON);
        // Blending needs what lies behind to be drawn already; this bin is drawn after the opaque
        // one and sorted by depth.
        ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
        // The ball becomes child 0 and the disc child 1, and the update callback picks them by
        // these indices.
        sw->addChild(mt, false);
    }
    return sw;
}

osg::ref_ptr<osg::Switch> createContactOverlay()
{
    osg::ref_ptr<osg::Switch> sw = new osg::Switch;
    sw->setName("StickContacts");
    return sw;
}

// Each call makes a new drawable, so every contact can carry a colour of its own.
osg::ref_ptr<osg::MatrixTransform> createContactMarker() { return shapeTransform(new osg::Sphere(osg::Vec3(), 1.5f)); }

// The callback is hung on the switch that it drives. An owning pointer back to the switch would
// close a reference cycle and keep both alive for good, hence the observer pointer.
GravityUpdateCallback::GravityUpdateCallback(osg::Switch* gravitySwitch, const std::string& actorKey)
    : m_key(actorKey), m_switch(gravitySwitch), m_buffer{}
{
}

GravityUpdateCallback::~GravityUpdateCallback() = default;

// Child 0 speaks for the whole switch, because the children are always turned on and off together.
void GravityUpdateCallback::hide()
{
    osg::ref_ptr<osg::Switch> sw;
    if (m_switch.lock(sw) && sw->getNumChildren() && sw->getValue(0))
        sw->setAllChildrenOff();
}

void GravityUpdateCallback::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    if (nv && nv->getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR) {
        // The display flag is tested before readiness, so turning it off hides the overlay even
        // while an actor is being built.
        if (!GlStateKit::GlStateKitManager::instance()->getCenterOfMassShow()) {
            hide();
        } else if (charactersReady()) {
            unsigned id = 0;
            float* dst = m_buffer;
            int index = 0;
            std::size_t count = 10;
            osg::ref_ptr<osg::Switch> sw;
            // The tests stop at the first failure, and their order counts: the id is parsed before
            // the read uses it, and the switch is locked before its children are counted. Fewer
            // than three values cannot give a position.
            if (!MotionClip::parseActorKey(m_key, id) ||
                !FrameExchange::ActorFrameManager::Ins()->ReadActorGravity(id, &dst, index, count) || count < 3 ||
                !m_switch.lock(sw) || sw->getNumChildren() < 2) {
                hide();
            } else {
                const float x = m_buffer[0], y = m_buffer[1], z = m_buffer[2];
                auto* ball = dynamic_cast<osg::MatrixTransform*>(sw->getChild(0));
                auto* disc = dynamic_cast<osg::MatrixTransform*>(sw->getChild(1));
                // A NaN or infinite coordinate would spoil the matrix and the bounds computed from
                // it, so the overlay is hidden instead.
                if (ball && disc && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
                    // Turns y-up data into the z-up scene. A centre at (10, 90, 20) puts the ball
                    // at (10, -20, 90) and the disc straight below it on the floor at (10, -20,
                    // 0).
                    ball->setMatrix(osg::Matrix::translate(x, -z, y));
                    disc->setMatrix(osg::Matrix::translate(x, -z, 0.f));
                    if (!sw->getValue(0))
                        sw->setAllChildrenOn();
                } else {
                    hide();
                }
            }
        }
    }
    // Runs on every path, since it passes control to the next callback chained on the node and
    // then to the children. Without it a second callback on the same switch would never run.
    traverse(node, nv);
}

// The buffer starts with room for 100 contacts. It grows in read() when more are reported and does
// not shrink again.
StickContactUpdateCallback::StickContactUpdateCallback(osg::Switch* contactSwitch, const std::string& actorKey)
    : m_key(actorKey), m_switch(contactSwitch), m_buffer(100)
{
}

StickContactUpdateCallback::~StickContactUpdateCallback() = default;

void StickContactUpdateCallback::hide()
{
    osg::ref_ptr<osg::Switch> sw;
    if (m_switch.lock(sw) && sw->getNumChildren() && sw->getValue(0))
        sw->setAllChildrenOff();
}

// On success the first count records of m_buffer are used by the caller. With 130 contacts stored
// and room for 100, the first pass reports 130, the buffer grows to 130 and the second pass reads
// them.
bool StickContactUpdateCallback::read(std::size_t& count)
{
    unsigned id = 0;
    if (!MotionClip::parseActorKey(m_key, id))
        return false;
    FrameExchange::ActorFrameManager* frames = FrameExchange::ActorFrameManager::Ins();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Fetched anew on each pass, because the resize below may move the storage and leave an
        // old pointer dangling.
        BVH_STICKCONTACT* dst = m_buffer.data();
        int index = 0;
        count = m_buffer.size();
        if (!frames->ReadActorStickContact(id, &dst, index, count))
            return false;
        if (count <= m_buffer.size())
            return true;
        // more stored than the buffer holds: grow to the reported count and read again
        m_buffer.resize(count);
    }
    return count <= m_buffer.size();
}

void StickContactUpdateCallback::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    if (nv && nv->getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR && charactersReady()) {
        std::size_t count = 0;
        osg::ref_ptr<osg::Switch> sw;
        if (!read(count) || !m_switch.lock(sw)) {
            hide();
        } else {
            // Markers are rebuilt only when the number of contacts changes; otherwise they keep
            // their nodes and materials and are just moved and recoloured. A count of zero empties
            // the switch.
            if (sw->getNumChildren() != count) {
                sw->removeChildren(0, sw->getNumChildren());
                for (std::size_t i = 0; i < count; ++i)
                    sw->addChild(createContactMarker().get(), true);
            }
            for (std::size_t i = 0; i < count; ++i) {
                const BVH_STICKCONTACT& c = m_buffer[i];
                auto* mt = dynamic_cast<osg::MatrixTransform*>(sw->getChild(unsigned(i)));
                if (!mt)
                    continue;
                // The same axis change as for the centre of mass, with a factor of 100: (0.1, 0.9,
                // 0.2) becomes (10, -20, 90). A contact with a non-finite coordinate keeps its
                // last position but still gets its colour.
                if (std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z))
                    mt->setMatrix(osg::Matrix::translate(100.f * c.x, -100.f * c.z, 100.f * c.y));
                osg::Drawable* d = firstDrawable(mt);
                if (!d)
                    continue;
                const osg::Vec4f& colour = c.inContact ? m_onColour : m_offColour;
                osg::StateSet* ss = d->getOrCreateStateSet();
                auto* mat = dynamic_cast<osg::Material*>(ss->getAttribute(osg::StateAttribute::MATERIAL));
                // The material is made on a marker's first update and found again on later ones.
                // The state set owns it, so the raw pointer stays valid below.
                if (!mat) {
                    mat = new osg::Material;
                    ss->setAttributeAndModes(mat, osg::StateAttribute::ON);
                }
                mat->setDiffuse(osg::Material::FRONT_AND_BACK, colour);
                mat->setAmbient(osg::Material::FRONT_AND_BACK, colour);
                // The material colours count only under lighting; the shape's own colour is what
                // shows where lighting is off.
                if (auto* sd = dynamic_cast<osg::ShapeDrawable*>(d))
                    sd->setColor(colour);
            }
            // New markers are added switched on, but after a hide() with an unchanged count the
            // old ones are still off and have to be turned on here.
            if (count && !sw->getValue(0))
                sw->setAllChildrenOn();
        }
    }
    traverse(node, nv);
}

// The callback may hang on a node above the anchor and the label, so owning pointers to them would
// form a cycle.
ActorNameUpdateCallback::ActorNameUpdateCallback(osg::Node* anchor, osg::MatrixTransform* labelTransform,
                                                 osgText::TextBase* text)
    : m_transform(labelTransform), m_anchor(anchor), m_text(text)
{
}

ActorNameUpdateCallback::~ActorNameUpdateCallback() = default;

void ActorNameUpdateCallback::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    osg::ref_ptr<osg::MatrixTransform> transform;
    osg::ref_ptr<osg::Node> anchor;
    osg::ref_ptr<osgText::TextBase> text;
    if (nv && nv->getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR && m_transform.lock(transform) &&
        m_anchor.lock(anchor) && m_text.lock(text) && anchor->getNumParents() > 0) {
        // The offset below is worked out in a bone's frame. If the anchor's parent is no bone, as
        // when the label fell back to the skeleton switch, the label keeps its matrix.
        auto* bone = dynamic_cast<MotionClip::Bone*>(anchor->getParent(0));
        if (bone) {
            const osg::BoundingBox bb = headBox(*anchor);
            if (bb.valid()) {
                const float h = text->getCharacterHeight();
                // Centres the label on the head in x and y. In z it is raised by the box height,
                // half a character and 1: a box from -2 to 22 and a height of 12 give 24 + 6 + 1 =
                // 31.
                const osg::Matrixd t = osg::Matrixd::translate((bb.xMin() + bb.xMax()) / 2, (bb.yMin() + bb.yMax()) / 2,
                                                               (bb.zMax() - bb.zMin()) + h / 2 + 1);
                const osg::Quat r = bone->getMatrixInSkeletonSpace().getRotate();
                // The inverse rotation is applied after the translation and cancels the bone's own
                // turn, so the offset runs along the skeleton's axes and the label does not swing
                // round when the head tilts.
                transform->setMatrix(t * osg::Matrixd::rotate(r.inverse()));
            }
        }
    }
    traverse(node, nv);
}

// Returns the box of what hangs at and below the anchor, in the frame of the anchor's parent,
// which is where the label hangs too. The result is invalid when nothing there has a valid box,
// and the caller then leaves the label alone.
osg::BoundingBox ActorNameUpdateCallback::headBox(osg::Node& anchor)
{
    osg::MatrixTransform* head = anchor.asTransform() ? anchor.asTransform()->asMatrixTransform() : nullptr;
    // Cached corners hold only while nothing below the head moves against it. Bones there may move
    // at each update, so the whole subtree is measured every time.
    if (!head || m_bonesBelow) {
        osg::ComputeBoundsVisitor cbv;
        // the head's pieces count though the piece batch draws them in their stead
        cbv.setNodeMaskOverride(~0u);
        anchor.accept(cbv);
        return cbv.getBoundingBox();
    }
    // After gathering, the next seven calls reuse the corners and the eighth gathers again. While
    // the list is empty, each call gathers.
    if (m_corners.empty() || ++m_sinceGathered >= kRegather) {
        // each drawable's box corners as ComputeBoundsVisitor takes them, in the head's frame
        struct Corners : osg::ComputeBoundsVisitor {
            std::vector<osg::Vec3d> corners;
            bool bones = false;
            void apply(osg::Drawable& drawable) override
            {
                const osg::BoundingBox& box = drawable.getBoundingBox();
                if (box.valid())
                    for (unsigned c = 0; c < 8; ++c)
                        corners.push_back(osg::Vec3d(box.corner(c)) * getMatrixStack().back());
            }
            void apply(osg::Transform& transform) override
            {
                bones = bones || dynamic_cast<const MotionClip::Bone*>(&transform);
                osg::ComputeBoundsVisitor::apply(transform);
            }
        } gather;
        gather.setNodeMaskOverride(~0u);
        osg::Matrix identity;
        // The corner code reads the top of the matrix stack, which would be empty for a drawable
        // with no transform above it.
        gather.pushMatrix(identity);
        // Starts at the head's children, not the head, to leave the head's own matrix out of the
        // corners; it is applied below at each call.
        for (unsigned i = 0; i < head->getNumChildren(); ++i)
            head->getChild(i)->accept(gather);
        m_corners = std::move(gather.corners);
        m_bonesBelow = gather.bones;
        m_sinceGathered = 0;
        // The flag is now set, so this call takes the full path at once and goes no deeper. The
        // flag is not cleared afterwards.
        if (m_bonesBelow)
            return headBox(anchor);
    }
    osg::BoundingBox box;
    const osg::Matrixd& m = head->getMatrix();
    for (const osg::Vec3d& c : m_corners)
        box.expandBy(c * m);
    return box;
}

namespace overlay_detail {

// Depth-first search that tests a node before its children. The text may stand anywhere in the
// name, so the first match from the top wins, even if the name only contains "Head".
osg::Node* findHead(osg::Node* node)
{
    if (!node)
        return nullptr;
    if (node->getName().find("Head") != std::string::npos)
        return node;
    if (osg::Group* g = node->asGroup())
        for (unsigned i = 0; i < g->getNumChildren(); ++i)
            if (osg::Node* hit = findHead(g->getChild(i)))
                return hit;
    return nullptr;
}

}  // namespace overlay_detail

void setLabelText(osgText::TextBase& text, const std::string& name)
{
    // The text is set first, so that pages added for its new glyphs are already in the font's list
    // when the loop goes through it.
    text.setText(name, osgText::String::ENCODING_UTF8);
    // New glyphs redo the page's mipmaps. Made on the GPU they are a draw into the page, and
    // the software rasteriser then keeps the page as a render target of an idle scene: every
    // frame that samples the page would wait there for all drawing so far to finish.
    if (osgText::Font* font = text.getFont())
        for (const osg::ref_ptr<osgText::GlyphTexture>& page : font->getGlyphTextureList())
            page->setUseHardwareMipMapGeneration(false);
}

// Nests switch, transform, billboard and text. The switch controls visibility, the transform takes
// the position from the update callback, and the billboard does the turning.
LabelNodes createNameLabel(const std::string& name, osgText::Font* font, osg::Node* bvhNode,
                           osg::Switch* skeletonSwitch)
{
    LabelNodes out;
    // flat glyph text: the extruded kind draws nothing on some GL drivers
    osg::ref_ptr<osgText::Text> text = new osgText::Text;
    // Must come before setLabelText, which goes through the glyph pages of the label's own font.
    text->setFont(font);
    text->setCharacterSize(12.f);
    text->setDrawMode(osgText::TextBase::TEXT);
    text->setAxisAlignment(osgText::TextBase::XZ_PLANE);
    text->setAlignment(osgText::TextBase::CENTER_CENTER);
    setLabelText(*text, name);
    text->setColor(osg::Vec4(1.f, 1.f, 1.f, 1.f));
    // the billboard turns the label to the eye; sized in scene units
    text->setCharacterSizeMode(osgText::TextBase::OBJECT_COORDS);
    // the glyphs' bound is not what is drawn on screen: never cull the label
    text->setCullingActive(false);
    // drawn without the depth test, which leaves the depth buffer as it is: the second pass
    // that would write the glyphs' depth draws nothing and only costs a draw and its state
    text->setEnableDepthWrites(false);

    osg::ref_ptr<osg::Switch> sw = new osg::Switch;
    sw->setName("NameLabel");
    osg::ref_ptr<osg::MatrixTransform> mt = new osg::MatrixTransform;
    osg::ref_ptr<osg::Billboard> bb = new osg::Billboard;
    bb->setMode(osg::Billboard::POINT_ROT_EYE);
    bb->setCullingActive(false);
    bb->addDrawable(text.get());
    bb->setStateSet(nameLabelState());
    mt->addChild(bb.get());
    sw->addChild(mt.get());

    // The anchor needs a parent already, since the label is hung beside it and not below it.
    // Without any anchor the nodes are only returned and no callback is added.
    osg::Node* anchor = findHead(bvhNode);
    if (!anchor)
        anchor = skeletonSwitch;
    if (anchor && anchor->getNumParents() > 0)
        anchor->getParent(0)->addChild(sw.get());
    // kept above the bones, where the update need not walk down to the head for it
    if (osg::Node* host = skeletonSwitch ? skeletonSwitch : anchor; anchor && host)
        host->addUpdateCallback(new ActorNameUpdateCallback(anchor, mt.get(), text.get()));
    // The label starts hidden; updateLabelVisibility turns it on once there are at least two
    // actors.
    sw->setAllChildrenOff();
    sw->setNodeMask(4);
    out.labelSwitch = sw;
    out.text = text;
    out.transform = mt;
    out.anchor = anchor;
    return out;
}

}  // namespace FigureStage
