#pragma once
// Per-actor overlays: name label, centre-of-mass ball and floor disc, contact balls.
#include "external/bvhtypes/bvh_records.h"

#include <osg/BoundingBox>
#include <osg/MatrixTransform>
#include <osg/NodeCallback>
#include <osg/Switch>
#include <osg/Vec3d>
#include <osg/observer_ptr>
#include <osgText/Font>
#include <osgText/TextBase>

#include <string>
#include <vector>

namespace FigureStage {

class GravityUpdateCallback : public osg::NodeCallback {
public:
    GravityUpdateCallback(osg::Switch* gravitySwitch, const std::string& actorKey);
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

protected:
    ~GravityUpdateCallback() override;

private:
    void hide();

    std::string m_key;
    osg::observer_ptr<osg::Switch> m_switch;
    float m_buffer[10];
};

class StickContactUpdateCallback : public osg::NodeCallback {
public:
    StickContactUpdateCallback(osg::Switch* contactSwitch, const std::string& actorKey);
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

    std::size_t capacity() const { return m_buffer.size(); }

protected:
    ~StickContactUpdateCallback() override;

private:
    void hide();
    bool read(std::size_t& count);

    std::string m_key;
    osg::observer_ptr<osg::Switch> m_switch;
    std::vector<BVH_STICKCONTACT> m_buffer;
    osg::Vec4f m_offColour{0.f, 0.f, 1.f, 1.f};
    osg::Vec4f m_onColour{1.f, 0.f, 0.f, 1.f};
};

class ActorNameUpdateCallback : public osg::NodeCallback {
public:
    ActorNameUpdateCallback(osg::Node* anchor, osg::MatrixTransform* labelTransform, osgText::TextBase* text);
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

protected:
    ~ActorNameUpdateCallback() override;

private:
    osg::BoundingBox headBox(osg::Node& anchor);

    osg::observer_ptr<osg::MatrixTransform> m_transform;
    osg::observer_ptr<osg::Node> m_anchor;
    osg::observer_ptr<osgText::TextBase> m_text;
    // The corners of the boxes of what hangs below the head, in the head's own frame: the
    // head moves them each update, and they are gathered again every kRegather updates
    // (fitting changes them seldom). Where bones hang below the head, the box is gathered
    // in full each update.
    static constexpr unsigned kRegather = 8;
    std::vector<osg::Vec3d> m_corners;
    unsigned m_sinceGathered = 0;
    bool m_bonesBelow = false;
};

// The centre-of-mass switch: ball (child 0) and floor disc (child 1), all off.
osg::ref_ptr<osg::Switch> createGravityOverlay();
// The empty contact switch.
osg::ref_ptr<osg::Switch> createContactOverlay();
// One contact ball.
osg::ref_ptr<osg::MatrixTransform> createContactMarker();

struct LabelNodes {
    osg::ref_ptr<osg::Switch> labelSwitch;
    osg::ref_ptr<osgText::TextBase> text;
    osg::ref_ptr<osg::MatrixTransform> transform;
    osg::Node* anchor = nullptr;
};
// Sets a name label's text. The font's glyph pages make their mipmaps on the CPU.
void setLabelText(osgText::TextBase& text, const std::string& name);
// Builds the name label and hangs it under the parent of the first node named with
// "Head" (or of the skeleton switch).
LabelNodes createNameLabel(const std::string& name, osgText::Font* font, osg::Node* bvhNode,
                           osg::Switch* skeletonSwitch);

}  // namespace FigureStage
