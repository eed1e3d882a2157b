/*
 * Writes one actor's BVH under a temporary name and moves it to the target only once its frame
 * count is right. open() copies the solver's skeleton record into joints, works out the frame time
 * and creates the temporary file; writeFrame() appends lines. close() compares the lines written
 * with the announced count, has the file rewritten if they differ, and puts it in place.
 */
#include "app/export/bvhskeletonwriter.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/export/exportfile.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/outputsettings.h"

namespace bvhskeletonwriter_detail {

// The record's node tree as joints numbered in pre-order; a node with an End Site keeps no
// children. Iterative, so a deep record cannot exhaust the stack.
bvhtext::BvhJoint* buildJoints(const zucore::solver::SkeletonNode* rootNode)
{
    if (!rootNode) return nullptr;
    auto* root = new bvhtext::BvhJoint;
    std::vector<std::pair<const zucore::solver::SkeletonNode*, bvhtext::BvhJoint*>> work{{rootNode, root}};
    uint64_t next = 0;
    while (!work.empty()) {
        auto [node, joint] = work.back();
        work.pop_back();
        // Numbered when popped, not when created, which is what makes the order pre-order.
        joint->index = next++;
        joint->name = node->name;
        for (int c : node->channels) joint->channels.push_back(c);
        for (size_t i = 0; i < 3 && i < node->offset.size(); ++i) joint->offset[i] = node->offset[i];
        // Children under a node with an end offset are not visited, so they get no joint and no
        // number.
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
        // Pushed last to first, so the first child is popped next: with children A and B, A and
        // its whole subtree are numbered before B.
        for (size_t i = node->children.size(); i-- > 0;)
            work.emplace_back(node->children[i].get(), joint->children[i]);
    }
    return root;
}

}  // namespace bvhskeletonwriter_detail

BvhSkeletonWriter::BvhSkeletonWriter(zucore::solver::Actor* actor)
    : actor_(actor)
{}

BvhSkeletonWriter::~BvhSkeletonWriter()
{
    if (isOpen())
        close();
}

bool BvhSkeletonWriter::open(const std::string& path)
{
    // Finished before target_ and temporary_ are overwritten, since close() needs both.
    if (isOpen())
        close();
    target_ = path;
    temporary_.clear();
    reason_.clear();
    zucore::solver::ActorSolver& solver = zucore::solver::ActorSolver::instance();
    std::unique_ptr<zucore::solver::ActorSkeletonInfo> info(solver.createSkeletonInfo(actor_));
    if (info) file_.setSkeleton(bvhskeletonwriter_detail::buildJoints(info->root.get()));
    // One output frame per `ratio` solved steps: that many steps pass per frame line.
    const int ratio = zucore::solver::OutputSettings::instance().dataOutputFrequencyRatio();
    frameTime_ = bvhtext::frameTimeFor(actor_ ? solver.getDataAcquisitionFrequency(actor_) : 0, ratio);
    std::FILE* f = exportfile::createBeside(path, &temporary_, &reason_);
    if (!f)
        return false;
    return file_.open(f, frameTime_);
}

void BvhSkeletonWriter::writeFrame(const float* values, int count)
{
    if (values && count > 0) file_.writeFrame(values, static_cast<size_t>(count));
}

bool BvhSkeletonWriter::rewriteWithCount(int64_t count)
{
    // A new count can change the header's length, as from 1000 to 998, which would shift the frame
    // lines after it. So a second file gets the new header, and the old file's bytes from
    // headerBytes() on are copied behind it.
    std::string fresh;
    std::FILE* out = exportfile::createBeside(target_, &fresh, &reason_);
    if (!out)
        return false;
    std::FILE* in = std::fopen(temporary_.c_str(), "rb");
    bool ok = in && std::fseek(in, static_cast<long>(file_.headerBytes()), SEEK_SET) == 0;
    const std::string header = file_.headerText(static_cast<int>(count));
    ok = ok && std::fwrite(header.data(), 1, header.size(), out) == header.size();
    std::vector<char> block(1 << 16);
    while (ok) {
        const size_t n = std::fread(block.data(), 1, block.size(), in);
        if (n > 0 && std::fwrite(block.data(), 1, n, out) != n)
            ok = false;
        // A short read is either the end of the file or an error; ferror() tells them apart.
        if (n < block.size()) {
            if (std::ferror(in))
                ok = false;
            break;
        }
    }
    if (in)
        std::fclose(in);
    ok = std::ferror(out) == 0 && ok;
    // fclose() stands on the left so that it runs even after an earlier failure; it can also
    // report a write error that only shows up at the flush.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        reason_ = "cannot write the frame count again";
        ::unlink(fresh.c_str());
        return false;
    }
    ::unlink(temporary_.c_str());
    // close() puts temporary_ in place, so it must name the rewritten file.
    temporary_ = fresh;
    return true;
}

bool BvhSkeletonWriter::close()
{
    if (!isOpen()) {
        if (reason_.empty())
            reason_ = temporary_.empty() ? "the file was not created" : "the file was closed already";
        return false;
    }
    if (!file_.close()) {
        reason_ = exportfile::errnoText("cannot write " + target_, errno);
        ::unlink(temporary_.c_str());
        return false;
    }
    const int64_t lines = file_.linesWritten();
    // With 100 announced and 98 lines written, T-pose lines included, the file is rewritten with
    // 98.
    if (lines != frameCount_ && !rewriteWithCount(lines)) {
        ::unlink(temporary_.c_str());
        return false;
    }
    return exportfile::putInPlace(temporary_, target_, &reason_);
}
