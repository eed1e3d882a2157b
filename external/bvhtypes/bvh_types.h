#pragma once
// Everything the 3D stage receives from its callers: records, view layouts,
// scene commands and a small file helper.
#include "external/bvhtypes/bvh_records.h"

#include <osg/Referenced>

#include <atomic>
#include <string>

enum ViewLayout : int {
    ViewLayout_One = 0,
    ViewLayout_Two = 1,
    ViewLayout_Three = 2,
    ViewLayout_Four = 3,
};

namespace BVHTaskCommand {

// The work behind one scene command. Hooks run in the order prepare, execute, finish.
class ICmdExcDelegate {
public:
    ICmdExcDelegate() = default;
    ICmdExcDelegate(int flag, int firstCode)
        : m_flag(flag), m_prepareCode(firstCode), m_executeCode(firstCode + 1),
          m_finishCode(firstCode + 2) {}
    virtual bool Prepare() = 0;
    virtual bool Execute() = 0;
    virtual bool Finish() = 0;
    virtual ~ICmdExcDelegate();

    int flag() const { return m_flag; }
    int prepareCode() const { return m_prepareCode; }
    int executeCode() const { return m_executeCode; }
    int finishCode() const { return m_finishCode; }

protected:
    int m_flag = 1;
    int m_prepareCode = 0;
    int m_executeCode = 0;
    int m_finishCode = 0;
};

// One scene command. Owns its handler. The creator keeps the command unless it marks
// it "release when ended": then ending it deletes it.
class TaskCommand {
public:
    TaskCommand();
    virtual ~TaskCommand();
    TaskCommand(const TaskCommand&) = delete;
    TaskCommand& operator=(const TaskCommand&) = delete;

    // Takes ownership of the handler; a previous one is deleted. False for null.
    bool setCmdExcImp(ICmdExcDelegate* handler);
    ICmdExcDelegate* cmdExcImp() const { return m_handler; }

    // prepare; execute only when prepare succeeded; finish always. AND of the results.
    // False without handler.
    bool ProcessExec();

    // Marks the command ended (or not). With release-when-ended set, true deletes the
    // command: the caller must not touch it afterwards.
    void setExecEndState(bool ended);
    bool getExecEndState() const { return m_ended.load(std::memory_order_acquire); }

    void setReleaseWhenEnded(bool release) { m_releaseWhenEnded.store(release); }
    bool releaseWhenEnded() const { return m_releaseWhenEnded.load(); }

private:
    ICmdExcDelegate* m_handler = nullptr;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_releaseWhenEnded{false};
};

// User data of an OpenSceneGraph user event that carries a command (not owned).
class RenderMsg : public osg::Referenced {
public:
    explicit RenderMsg(TaskCommand* command) : m_command(command) {}
    TaskCommand* GetCommand() const { return m_command; }

protected:
    ~RenderMsg() override;

private:
    TaskCommand* m_command;
};

}  // namespace BVHTaskCommand

namespace BVHFileUtils {
// The process's current directory, empty when it cannot be read.
std::string GetCurrentWorkingDir();
}  // namespace BVHFileUtils
