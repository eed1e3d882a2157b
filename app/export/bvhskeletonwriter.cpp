#include "app/export/bvhskeletonwriter.h"

#include <memory>
#include <utility>
#include <vector>

#include "zucore/solver/actorsolver.h"

namespace bvhskeletonwriter_detail {

// The record's node tree as joints numbered in pre-order; a node with an End Site keeps no
// children. Iterative, so a deep record cannot exhaust the stack.
bvhtext::BvhJoint* buildJoints(const zucore::solver::SkeletonNode* rootNode) {
    if (!rootNode) return nullptr;
    auto* root = new bvhtext::BvhJoint;
    std::vector<std::pair<const zucore::solver::SkeletonNode*, bvhtext::BvhJoint*>> work{{rootNode, root}};
    uint64_t next = 0;
    while (!work.empty()) {
        auto [node, joint] = work.back();
        work.pop_back();
        joint->index = next++;
        joint->name = node->name;
        for (int c : node->channels) joint->channels.push_back(c);
        for (size_t i = 0; i < 3 && i < node->offset.size(); ++i) joint->offset[i] = node->offset[i];
        if (node->endSiteOffset.size() == 3) {
            joint->hasEndSite = 1;
            for (size_t i = 0; i < 3; ++i) joint->endSiteOffset[i] = node->endSiteOffset[i];
            continue;
        }
        for (size_t i = 0; i < node->children.size(); ++i) {
            auto* c = new bvhtext::BvhJoint;
            c->parent = joint;
            joint->children.push_back(c);
        }
        for (size_t i = node->children.size(); i-- > 0;)
            work.emplace_back(node->children[i].get(), joint->children[i]);
    }
    return root;
}

}  // namespace bvhskeletonwriter_detail

BvhSkeletonWriter::BvhSkeletonWriter(zucore::solver::Actor* actor) : actor_(actor) {}

bool BvhSkeletonWriter::open(const std::string& path) {
    zucore::solver::ActorSolver& solver = zucore::solver::ActorSolver::instance();
    std::unique_ptr<zucore::solver::ActorSkeletonInfo> info(solver.createSkeletonInfo(actor_));
    if (info) file_.setSkeleton(bvhskeletonwriter_detail::buildJoints(info->root.get()));
    frameTime_ = bvhtext::frameTimeFor(actor_ ? solver.getDataAcquisitionFrequency(actor_) : 0);
    return file_.open(path, frameTime_);
}

void BvhSkeletonWriter::writeFrame(const float* values, int count) {
    if (values && count > 0) file_.writeFrame(values, static_cast<size_t>(count));
}

void BvhSkeletonWriter::close() { file_.close(); }
