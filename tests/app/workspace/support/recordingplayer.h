/*
 * Stands in for the scene player so that tests can check which calls reached it, in what order and
 * with what arguments. Each override turns its arguments into one string and passes it to add(),
 * which appends it to a single vector under a mutex; the log's order is therefore the order in
 * which callers got the lock. Tests read the log back as copies, whole, by prefix or as a count.
 * Nothing is drawn, and initOk alone decides the outcome of initialise.
 */
#pragma once
// A scene player that records each call as one line of text ("name(args)"); safe to call
// from any thread.
#include "app/workspace/sceneplayer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace workspacetest {

class RecordingPlayer : public IScenePlayer
{
public:
    // Returned by initialise; set it to false before that call to play a player that fails to
    // start.
    bool initOk = true;
    // clear() leaves this count alone, so it keeps running over an emptied log.
    int initCalls = 0;

    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // appending.
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> l(m_);
        return calls_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> l(m_);
        calls_.clear();
    }
    // The calls whose text starts with `prefix`.
    std::vector<std::string> callsOf(const std::string& prefix) const
    {
        // Takes no lock of its own: calls() does the locking, and locking the non-recursive m_
        // around it would deadlock. The match is on plain text, so "changeActorName(1" also finds
        // id 10, while "changeActorName(1," does not. An empty prefix returns the whole log.
        std::vector<std::string> out;
        for (const std::string& c : calls())
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> l(m_);
        return calls_.size();
    }

    bool initialise(QWidget*, const std::string&) override
    {
        ++initCalls;
        add("initialise");
        return initOk;
    }
    void release() override { add("release"); }
    void requireActorsCount(unsigned n) override { add("requireActorsCount(" + std::to_string(n) + ")"); }
    void buildBvhHierarchy(const char* text, unsigned id, const std::string& name) override
    {
        // Only the first line of the text.
        std::string first(text);
        // Without a newline find gives npos and substr keeps the whole text; "HIERARCHY\nROOT
        // Hips" is logged as "HIERARCHY".
        first = first.substr(0, first.find('\n'));
        add("buildBvhHierarchy(" + first + "," + std::to_string(id) + "," + name + ")");
    }
    void flushFrame(const BVH_FRAME& f, unsigned id, void* record) override
    {
        // The record must have at least five readable bytes: the first four are logged as an int32
        // in host byte order, the fifth as a number. memcpy spares the pointer any alignment need.
        const auto* r = static_cast<const unsigned char*>(record);
        int32_t format = 0;
        std::memcpy(&format, r, 4);
        add("flushFrame(" + std::to_string(f.count) + "," + std::to_string(id) + "," + std::to_string(format) + "," +
            std::to_string(int(r[4])) + ")");
    }
    void putGravity(const BVH_POSITION& p, int id) override
    {
        char b[96];
        // %g keeps six significant digits and drops trailing zeros, so 0.1, 0.2, 0.3 for id 2
        // gives "putGravity(0.1,0.2,0.3,2)".
        std::snprintf(b, sizeof b, "putGravity(%g,%g,%g,%d)", p.x, p.y, p.z, id);
        add(b);
    }
    void stickContact(const BVH_STICKCONTACT*, std::size_t n, unsigned id) override
    {
        // Only the number of contacts is logged; the array itself is never read.
        add("stickContact(" + std::to_string(n) + "," + std::to_string(id) + ")");
    }
    void lightenJoint(const int*, std::size_t n, unsigned id) override
    {
        add("lightenJoint(" + std::to_string(n) + "," + std::to_string(id) + ")");
    }
    void enableRenderAndDataBufferFlush() override { add("enableFlush"); }
    void disableRenderAndDataBufferFlush() override { add("disableFlush"); }
    void changeContactColor(const std::string& joint, const BVH_STICKCONTACT_COLOR& c) override
    {
        char b[128];
        std::snprintf(b, sizeof b, "changeContactColor(%s,%.4f,%.4f,%.4f)", joint.c_str(), c.second[0], c.second[1],
                      c.second[2]);
        add(b);
    }
    void changeActorName(unsigned id, const std::string& name) override
    {
        add("changeActorName(" + std::to_string(id) + "," + name + ")");
    }
    void changeGroundVisible(bool on) override { add(std::string("changeGroundVisible(") + (on ? "1" : "0") + ")"); }
    void changeShadowVisible(bool on) override { add(std::string("changeShadowVisible(") + (on ? "1" : "0") + ")"); }
    void changeOriginMarkerVisible(bool on) override
    {
        add(std::string("changeOriginMarkerVisible(") + (on ? "1" : "0") + ")");
    }
    void changeCenterOfMassVisible(bool on, const std::string& id) override
    {
        add(std::string("changeCenterOfMassVisible(") + (on ? "1" : "0") + "," + id + ")");
    }
    void changeViewLayout(ViewLayout l) override { add("changeViewLayout(" + std::to_string(int(l)) + ")"); }
    void removeActorById(unsigned id) override { add("removeActorById(" + std::to_string(id) + ")"); }
    void setCameraTraceState(bool on, const std::string& id) override
    {
        add(std::string("setCameraTraceState(") + (on ? "1" : "0") + "," + id + ")");
    }
    void resetCameraTraceOffset() override { add("resetCameraTraceOffset"); }

private:
    void add(const std::string& s)
    {
        // The text is built before add() is entered, so the lock covers just the append.
        std::lock_guard<std::mutex> l(m_);
        calls_.push_back(s);
    }
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_;
    std::vector<std::string> calls_;
};

}  // namespace workspacetest
