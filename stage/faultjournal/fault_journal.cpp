/*
 * Keeps the last error message and writes lines to a daily log file through spdlog. The first
 * WriteToFile creates the logger by way of createLog, in the directory given to InitalExecDir or
 * else the current one; a failed creation is recorded as the last error. The last error is guarded
 * by one lock common to all instances, the log setup by a mutex in each object.
 */
#include "stage/faultjournal/fault_journal.h"

#include "external/bvhtypes/bvh_types.h"

#include <fmt/format.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>

namespace FaultJournal {

namespace {

const char* const kLoggerName = "Motreel:";
const char* const kCreateFailed = "Can not create the log !";

std::shared_mutex& lastErrorLock()
{
    // A function-local static is built on first use and lies outside the class, so copying an
    // object does not involve the lock.
    static std::shared_mutex lock;
    return lock;
}

// Day files named "{base}_{YYYY}-{MM}-{DD}_{hh}-{mm}.{ext}".
struct JournalFileNameCalculator {
    static spdlog::filename_t calc_filename(const spdlog::filename_t& filename, const tm& now)
    {
        // tm counts years from 1900 and months from 0, so both are shifted to calendar values.
        return dailyLogFileName(filename, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour,
                                now.tm_min);
    }
};

using JournalSink = spdlog::sinks::daily_file_sink<std::mutex, JournalFileNameCalculator>;

}  // namespace

std::string dailyLogFileName(const std::string& basePath, int year, int month, int day, int hour, int minute)
{
    std::string base = basePath;
    std::string ext;
    const auto slash = basePath.find_last_of('/');
    const auto dot = basePath.find_last_of('.');
    // A dot counts as the start of an extension only inside the last path component and not as its
    // first character. "Data/Log/DailyLog.txt" splits into "Data/Log/DailyLog" and "txt";
    // "Data.d/Log" and "Data/.log" have no extension.
    if (dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash + 1)) {
        base = basePath.substr(0, dot);
        ext = basePath.substr(dot + 1);
    }
    return fmt::format("{}_{:04d}-{:02d}-{:02d}_{:02d}-{:02d}.{}", base, year, month, day, hour, minute, ext);
}

MotreelCommonErrorMsg* MotreelCommonErrorMsg::m_Ins = nullptr;

MotreelCommonErrorMsg* MotreelCommonErrorMsg::instance()
{
    if (!m_Ins)
        m_Ins = new MotreelCommonErrorMsg();
    return m_Ins;
}

void MotreelCommonErrorMsg::ReleaseIns()
{
    delete m_Ins;
    // Cleared so that the next instance() call builds a new object; pointers handed out earlier
    // are no longer valid.
    m_Ins = nullptr;
}

MotreelCommonErrorMsg::MotreelCommonErrorMsg() = default;

MotreelCommonErrorMsg::MotreelCommonErrorMsg(const MotreelCommonErrorMsg& other)
    : m_lastError(other.GetLastErrorMsg()), m_logPath(other.m_logPath), m_logCreated(other.m_logCreated),
      m_logger(other.m_logger), m_execDir(other.m_execDir)
{
}

MotreelCommonErrorMsg& MotreelCommonErrorMsg::operator=(const MotreelCommonErrorMsg& other)
{
    if (this != &other) {
        // Copied out first, so the shared lock is released before SetLastErrorMsg takes the
        // exclusive one; holding both on the same mutex would deadlock.
        SErrorMsg err = other.GetLastErrorMsg();
        SetLastErrorMsg(err);
        m_logPath = other.m_logPath;
        m_logCreated = other.m_logCreated;
        m_logger = other.m_logger;
        m_execDir = other.m_execDir;
    }
    return *this;
}

MotreelCommonErrorMsg::~MotreelCommonErrorMsg()
{
    if (m_logCreated && m_logger) {
        // Only our own logger: other loggers of the process are not ours to drop.
        spdlog::drop(m_logger->name());
        m_logCreated = false;
    }
}

void MotreelCommonErrorMsg::SetLastErrorMsg(const SErrorMsg& error)
{
    std::unique_lock<std::shared_mutex> lock(lastErrorLock());
    m_lastError = error;
}

void MotreelCommonErrorMsg::SetLastErrorMsg(const std::string& text)
{
    SErrorMsg err;
    err.code = 0;
    err.text = text;
    SetLastErrorMsg(err);
}

SErrorMsg MotreelCommonErrorMsg::GetLastErrorMsg() const
{
    std::shared_lock<std::shared_mutex> lock(lastErrorLock());
    return m_lastError;
}

bool MotreelCommonErrorMsg::InitalExecDir(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    // Read only when the log is created, so a directory set after the first successful write does
    // not move the log.
    m_execDir = dir;
    return true;
}

bool MotreelCommonErrorMsg::createLog()
{
    // Sets the level for spdlog as a whole, not just for this logger. WriteToFile calls createLog
    // with m_logMutex held.
    spdlog::set_level(spdlog::level::info);
    std::string dir = m_execDir.empty() ? BVHFileUtils::GetCurrentWorkingDir() : m_execDir;
    const std::string path = dir + "/" + m_logPath;
    try {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder))
            throw spdlog::spdlog_ex("log folder missing");
        // The two zeros are hour and minute of the rotation: a new file is begun at midnight.
        auto sink = std::make_shared<JournalSink>(path, 0, 0);
        auto logger = std::make_shared<spdlog::logger>(kLoggerName, sink);
        logger->set_level(spdlog::level::info);
        // register_logger throws if the name is taken, so a logger left under it is removed first.
        spdlog::drop(kLoggerName);
        spdlog::register_logger(logger);
        m_logger = logger;
        m_logCreated = true;
        return true;
    } catch (const std::exception&) {
        // With the flag still false, the next WriteToFile tries the creation again.
        m_logCreated = false;
        SetLastErrorMsg(std::string(kCreateFailed));
        return false;
    }
}

void MotreelCommonErrorMsg::WriteToFile(std::string text)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    if (!m_logCreated && !createLog())
        return;
    m_logger->info(text);
    // Flushed after each line, so the text does not wait in the stream buffer if the process ends
    // abruptly.
    m_logger->flush();
}

void MotreelCommonErrorMsg::LogInfo(std::string /*text*/) {}

}  // namespace FaultJournal
