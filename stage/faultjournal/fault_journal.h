#pragma once
// Last error reported by a stage library, and the daily log file.
#include <memory>
#include <mutex>
#include <string>

namespace spdlog { class logger; }

namespace FaultJournal {

struct SErrorMsg {
    int code = 0;
    std::string text;
};

class MotreelCommonErrorMsg {
public:
    static MotreelCommonErrorMsg* instance();
    static void ReleaseIns();

    MotreelCommonErrorMsg(const MotreelCommonErrorMsg& other);
    MotreelCommonErrorMsg& operator=(const MotreelCommonErrorMsg& other);
    virtual ~MotreelCommonErrorMsg();

    void SetLastErrorMsg(const SErrorMsg& error);
    void SetLastErrorMsg(const std::string& text);
    SErrorMsg GetLastErrorMsg() const;

    bool InitalExecDir(const std::string& dir);
    // One line in "Data/Log/DailyLog.txt" below the executable directory (or the current
    // directory), in a file per day named base_YYYY-MM-DD_HH-MM.txt.
    void WriteToFile(std::string text);
    void LogInfo(std::string text);

private:
    MotreelCommonErrorMsg();
    bool createLog();

    SErrorMsg m_lastError;
    std::string m_logPath = "Data/Log/DailyLog.txt";
    bool m_logCreated = false;
    std::shared_ptr<spdlog::logger> m_logger;
    std::string m_execDir;
    std::mutex m_logMutex;  // creation of the logger and the directory

    static MotreelCommonErrorMsg* m_Ins;
};

// Name of the day's file for a base path "dir/Name.ext" at the given local time.
std::string dailyLogFileName(const std::string& basePath, int year, int month, int day, int hour,
                             int minute);

}  // namespace FaultJournal
