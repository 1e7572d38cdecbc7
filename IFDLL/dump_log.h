// CDumpLog: the library's diagnostic log.
//
// Off unless the settings file's section "DumpLog" sets "Level" above 0.
// Each line reads, unless "TimeStamp" is 0:
//     2010/06/01-12:00:05(0000123456) [GAD] [ERR] text
// local date and time, the millisecond tick, category tag, level tag, and
// the text (which brings its own "\n"). A line is written when Level is at
// least its level and its category bit is in "Category" (default all).
//
// Each line is appended with its own open, lock, write and close. The file
// may hold contact data: it is created 0600 in a 0700 folder. Another
// process holding the file's lock is waited out by up to 101 attempts; when
// they all fail, or the file cannot be written, "ERROR" is shown once (on the
// user-interface thread) and the log switches itself off.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

namespace yarnstok {

class CDumpLog {
public:
    enum Level : int32_t { kError = 1, kWarning = 2, kInfo = 4 };
    enum Category : uint32_t { kGeneral = 1, kDevice = 2, kImport = 4, kGad = 8, kBackup = 16 };

    static constexpr int kAttempts = 101;

    struct Options {
        std::string settings_path;          // the settings file; "" reads none (the log stays off)
        std::string log_path;               // the log file
        std::function<std::time_t()> clock; // wall-clock seconds for the stamp
        std::function<int32_t()> tick;      // milliseconds, monotonic
        std::function<void()> alert;        // shows "ERROR"
        std::function<void()> before_attempt; // called before every attempt (tests)
    };

    // The settings and log paths of the library (libyarnstok.INI in the
    // configuration folder, else beside the library; the log in the state
    // folder), the system clocks and the prompt stand-in.
    CDumpLog();
    explicit CDumpLog(Options options);

    void Error(uint32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Info(uint32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Info when ok is non-zero, Error when it is 0.
    void Result(int ok, uint32_t category, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void Write(int32_t level, uint32_t category, const char* format, va_list args);

    int32_t GetLevel();

    static const char* LevelTag(int32_t level);
    static const char* CategoryTag(uint32_t category);

private:
    void ReadSettings();
    bool Append(const std::string& line);

    Options options_;
    std::once_flag settings_once_;
    std::atomic<int32_t> level_{0};
    uint32_t category_ = 0xFFFFFFFF;
    int32_t timestamp_ = 1;
    std::mutex write_mutex_; // one line at a time from this process's threads
};

// The library's one log.
CDumpLog& DumpLog();

// The library's settings file and log file, as CDumpLog() uses them.
std::string LibrarySettingsPath();
std::string LibraryLogPath();

} // namespace yarnstok
