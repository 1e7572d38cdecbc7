/*
 * Writes the library's log: one tagged, optionally time-stamped line per call, appended to a file
 * that several processes may share. The first call that asks for the level reads the settings, and
 * without a nonzero Level nothing is written. Error, Info and Result all go through Write, which
 * filters, formats and then appends under a mutex. The first append that fails switches the log
 * off and raises one alert.
 */
#include "IFDLL/dump_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "IFDLL/ui_thread.h"
#include "base/write_all.h"
#include "platform/paths/paths.h"
#include "platform/profile/profile.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {

constexpr const char* kSection = "DumpLog";
constexpr const char* kBaseName = "libyarnstok";

// Milliseconds cut to 32 bits: the value turns negative after about 24.8 days and later wraps, so
// it suits short intervals between lines only.
int32_t MonotonicTick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int32_t(uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u));
}

void ShowErrorBox() {
    RunOnUiThread([] { kv::ui::MessageBoxById(nullptr, 0, "ERROR", kBaseName, kv::ui::MB_OK); });
}

// "/a/b.Log" gives "/a", "/b.Log" gives "/" and a name without a slash gives an empty string.
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash ? slash : 1);
}

std::string Format(const char* format, va_list args) {
    va_list again;
    // The first vsnprintf uses up args, so the second pass for a long line needs its own copy.
    va_copy(again, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    std::string s;
    if (n < 0) {
        s = format;
    } else if (size_t(n) < sizeof small) {
        // The count leaves out the terminator: 511 characters still fit in small, 512 take the
        // second pass.
        s.assign(small, size_t(n));
    } else {
        std::vector<char> big(size_t(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        s.assign(big.data(), size_t(n));
    }
    va_end(again);
    return s;
}

} // namespace

// A settings file in the configuration folder wins if it exists. Otherwise the path is beside the
// module that contains this function, found by its address; it is empty when that folder is
// unknown, which leaves logging off.
std::string LibrarySettingsPath() {
    const std::string name = std::string(kBaseName) + ".INI";
    const std::string in_config = kv::paths::config_folder() + "/" + name;
    struct stat st;
    if (stat(in_config.c_str(), &st) == 0)
        return in_config;
    const std::string beside =
        kv::paths::module_folder(reinterpret_cast<const void*>(&LibrarySettingsPath));
    return beside.empty() ? std::string() : beside + "/" + name;
}

std::string LibraryLogPath() {
    return kv::paths::state_folder() + "/" + kBaseName + ".Log";
}

CDumpLog::CDumpLog()
    : CDumpLog(Options{LibrarySettingsPath(), std::string(), nullptr, nullptr, nullptr, nullptr}) {}

// Fills in the hooks that were left empty, so Write can call them untested; before_attempt stays
// optional and is tested in Append.
CDumpLog::CDumpLog(Options options) : options_(std::move(options)) {
    if (!options_.clock)
        options_.clock = [] { return std::time(nullptr); };
    if (!options_.tick)
        options_.tick = MonotonicTick;
    if (!options_.alert)
        options_.alert = ShowErrorBox;
}

CDumpLog& DumpLog() {
    static CDumpLog* log = new CDumpLog; // lives until the process ends: unloading logs too
    return *log;
}

const char* CDumpLog::LevelTag(int32_t level) {
    switch (level) {
    case kError:
        return "[ERR] ";
    case kWarning:
        return "[WRN] ";
    case kInfo:
        return "[INF] ";
    default:
        return "[???] ";
    }
}

const char* CDumpLog::CategoryTag(uint32_t category) {
    switch (category) {
    case kGeneral:
        return "[GEN] ";
    case kDevice:
        return "[DEV] ";
    case kImport:
        return "[IMP] ";
    case kGad:
        return "[GAD] ";
    case kBackup:
        return "[GBK] ";
    default:
        return "[???] ";
    }
}

void CDumpLog::ReadSettings() {
    const char* ini = options_.settings_path.c_str();
    if (options_.settings_path.empty())
        return;
    const int32_t level = int32_t(kv::profile::GetPrivateProfileIntA(kSection, "Level", 0, ini));
    if (level == 0)
        return;
    // The default of -1 has all bits set, so every category passes when the setting is missing.
    category_ = kv::profile::GetPrivateProfileIntA(kSection, "Category", -1, ini);
    timestamp_ = int32_t(kv::profile::GetPrivateProfileIntA(kSection, "TimeStamp", 1, ini));
    if (options_.log_path.empty())
        options_.log_path = LibraryLogPath();
    // Stored last, once the filters and the log path are in place.
    level_ = level;
}

int32_t CDumpLog::GetLevel() {
    // Read once per object, also when several threads log first at the same time; later edits to
    // the file have no effect.
    std::call_once(settings_once_, [this] { ReadSettings(); });
    return level_;
}

void CDumpLog::Error(uint32_t category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(kError, category, format, args);
    va_end(args);
}

void CDumpLog::Info(uint32_t category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(kInfo, category, format, args);
    va_end(args);
}

void CDumpLog::Result(int ok, uint32_t category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(ok ? kInfo : kError, category, format, args);
    va_end(args);
}

void CDumpLog::Write(int32_t level, uint32_t category, const char* format, va_list args) {
    // Filtering comes before formatting, so a line that is switched off costs little.
    if (GetLevel() < level || (category & category_) == 0)
        return;
    std::string line = std::string(CategoryTag(category)) + LevelTag(level) + Format(format, args);
    if (timestamp_ != 0) {
        const std::time_t now = options_.clock();
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[64];
        const size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d-%H:%M:%S", &local);
        // The tick is padded to ten places, so 1234567 appears as "(0001234567) ". It is taken
        // before the mutex, so lines from different threads may land slightly out of time order.
        std::snprintf(stamp + n, sizeof stamp - n, "(%010d) ", int(options_.tick()));
        line.insert(0, stamp);
    }
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (level_ == 0)
        return; // switched off while this line waited
    if (!Append(line)) {
        // Cleared before the alert, so a line logged from inside the alert returns at the level
        // test and does not wait for the mutex held here.
        level_ = 0;
        options_.alert();
    }
}

bool CDumpLog::Append(const std::string& line) {
    if (!kv::paths::make_private_folders(Folder(options_.log_path)))
        return false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (options_.before_attempt)
            options_.before_attempt();
        // The file is opened anew for each line. O_APPEND puts the text at the current end even if
        // another process has written since, O_NOFOLLOW makes the open fail on a symbolic link,
        // and a new file is readable by its owner only.
        const int fd = open(options_.log_path.c_str(),
                            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return false;
        // The mutex covers only threads sharing this object; this lock keeps other processes out.
        // It does not block, so a held file costs one of kAttempts tries, and running out of them
        // counts as a failed append.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK || error == EINTR)
                continue; // another writer holds it: try again at once
            return false;
        }
        const bool ok = kv::WriteAll(fd, line.data(), line.size());
        close(fd); // also releases the lock
        return ok;
    }
    return false;
}

} // namespace yarnstok
