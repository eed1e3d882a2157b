/*
 * Each visitor is built around a pointer to a map owned by its caller, and accept on a root node
 * leads the traversal into apply. The map therefore has to stay alive for the whole traversal,
 * while the visitor can be dropped afterwards.
 */
#pragma once
// Visitors that analyse the avatar model and an actor's skeleton.
#include "stage/figurestage/characterization_manager.h"

#include <osg/NodeVisitor>

namespace FigureStage {

class CIveSkeletonNodeVisitor : public osg::NodeVisitor {
public:
    explicit CIveSkeletonNodeVisitor(std::map<std::string, CommonTypeDef::SIveJointInfo>* joints);
    void apply(osg::Node& node) override;

private:
    std::map<std::string, CommonTypeDef::SIveJointInfo>* m_joints;
};

class CIveCalBoneLenNodeVisitor : public osg::NodeVisitor {
public:
    explicit CIveCalBoneLenNodeVisitor(std::map<std::string, CommonTypeDef::SIveBoneInfo>* bones);
    void apply(osg::Node& node) override;

private:
    std::map<std::string, CommonTypeDef::SIveBoneInfo>* m_bones;
};

// The map holds raw Bone pointers, so an entry does not keep its bone alive; it is usable only
// while the skeleton exists.
class CBvhSkeletonNodeVisitor : public osg::NodeVisitor {
public:
    explicit CBvhSkeletonNodeVisitor(std::map<std::string, MotionClip::Bone*>* joints);
    void apply(osg::Node& node) override;

private:
    std::map<std::string, MotionClip::Bone*>* m_joints;
};

class CBVhCalBoneLenNodeVisitor : public osg::NodeVisitor {
public:
    explicit CBVhCalBoneLenNodeVisitor(std::map<std::string, CommonTypeDef::SBvhBoneInfo>* bones);
    void apply(osg::Node& node) override;

private:
    std::map<std::string, CommonTypeDef::SBvhBoneInfo>* m_bones;
};

}  // namespace FigureStage
