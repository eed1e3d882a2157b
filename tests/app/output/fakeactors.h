/*
 * Stands in for the actor service that the socket thread queries, answering from a plain list that
 * the test fills in. Lookups resolve a tag, or the current actor when none is given, and build a
 * one-joint skeleton. Zero-out and attach calls are only recorded for the test to check.
 */
#pragma once
// The actor side of the socket thread for tests: a list, a current actor, and the calls
// that reached it (on the GUI thread).
#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <atomic>

#include "app/output/motionsocketthread.h"

namespace testactors {

// Allocates anew on each call and keeps no pointer to the result, so releasing it is up to the
// caller.
inline zucore::solver::ActorSkeletonInfo* skeleton(unsigned id, const std::string& name)
{
    auto* info = new zucore::solver::ActorSkeletonInfo;
    info->name = name;
    info->actorId = int(id);
    info->root.reset(new zucore::solver::SkeletonNode);
    info->root->name = "Hips";
    info->root->offset = {0, 0, 0};
    info->root->channels = {0, 1, 2, 5, 3, 4};
    return info;
}

struct FakeActors : broadcast::IActorService {
    ActorTagMap list;
    bool hasCurrent = false;
    unsigned current = 0;
    std::vector<std::pair<bool, unsigned>> zeroOuts;
    int attached = 0;
    bool offGuiThread = false;

    // The flag sticks: one call from another thread leaves it true, so a test can check it once at
    // the end.
    void check() { offGuiThread |= QThread::currentThread() != QCoreApplication::instance()->thread(); }
    ActorTagMap actorList() override { check(); return list; }
    zucore::solver::ActorSkeletonInfo* skeletonOf(bool hasTag, unsigned tag) override
    {
        check();
        // Without a tag the current actor is used; it must also be in the list, or the answer is
        // null.
        if (!hasTag) {
            if (!hasCurrent) return nullptr;
            tag = current;
        }
        if (!list.contains(tag)) {
            qDebug() << "-------------------->NULL ACTOR------------>";
            return nullptr;
        }
        return skeleton(tag, list.value(tag).toStdString());
    }
    void zeroOut(bool hasTag, unsigned tag) override
    {
        check();
        zeroOuts.emplace_back(hasTag, tag);
    }
    void attach(MotionSocketThread*) override { ++attached; }
    void detach(MotionSocketThread*) override { --attached; }
};

}  // namespace testactors
