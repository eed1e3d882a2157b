/*
 * Runs a task by driving a handler, which setCmdExcImp hands over and the destructor deletes,
 * through Prepare, Execute and Finish; a separate helper returns the working directory, or an
 * empty string when getcwd fails.
 */
#include "external/bvhtypes/bvh_types.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace BVHTaskCommand {

ICmdExcDelegate::~ICmdExcDelegate() = default;

TaskCommand::TaskCommand() = default;

TaskCommand::~TaskCommand() { delete m_handler; }

bool TaskCommand::setCmdExcImp(ICmdExcDelegate* handler)
{
    if (!handler)
        return false;
    // Setting the same handler again must not delete the object about to be kept.
    if (handler != m_handler)
        delete m_handler;
    m_handler = handler;
    return true;
}

bool TaskCommand::ProcessExec()
{
    if (!m_handler)
        return false;
    bool ok = m_handler->Prepare();
    if (ok)
        ok = m_handler->Execute();
    // finish always runs: handlers restore shared state there
    const bool finished = m_handler->Finish();
    return ok && finished;
}

void TaskCommand::setExecEndState(bool ended)
{
    m_ended.store(ended, std::memory_order_release);
    // This needs an object made with new, and no member may be touched after the delete.
    if (ended && m_releaseWhenEnded.load())
        delete this;
}

RenderMsg::~RenderMsg() = default;

}  // namespace BVHTaskCommand

namespace BVHFileUtils {

std::string GetCurrentWorkingDir()
{
    std::vector<char> buf(PATH_MAX + 1);
    if (!getcwd(buf.data(), buf.size()))
        return std::string();
    return std::string(buf.data());
}

}  // namespace BVHFileUtils
