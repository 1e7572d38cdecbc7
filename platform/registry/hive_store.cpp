#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "platform/paths/install_paths.h"
#include "platform/paths/replace_file.h"
#include "platform/registry/errors.h"
#include "platform/winerror/winerror.h"

namespace kv::registry {

namespace {

#ifdef KV_TEST_HOOKS
// Test builds only: after the new file is complete and before it replaces the
// old one, the writer creates this marker file and stops, so that a test can
// kill it at the worst moment.
constexpr const char* kPauseHookEnv = "KV_REGISTRY_TEST_PAUSE_BEFORE_RENAME";
#endif

// The most a hive file may hold (a store of 40,000 keys is 11 MB): a file
// that names something else (a device, a huge file) is refused, never read
// without bound.
constexpr off_t kMaxHiveBytes = off_t(64) << 20;

// Why a hive file could not be read, beside the errno values.
constexpr int kNotRegular = -1;
constexpr int kTooLarge = -2;

struct Cached {
    std::string text; // the file's bytes when it was parsed
    std::unique_ptr<Node> tree;
    bool damaged = false;
    bool reported = false;
    std::string damage;        // why the file is damaged: its name, the line and the fault
    std::string damage_reason; // the same without the name
};

std::mutex g_mutex; // guards the cache, the problems and the sink
std::map<std::string, Cached> g_cache;
// Why each hive file that could not be read was refused, as last reported.
std::map<std::string, std::string> g_problems;
ReportSink g_sink;

void default_sink(const std::string& msg) {
    fprintf(stderr, "kelovekar: %s\n", msg.c_str());
    syslog(LOG_USER | LOG_WARNING, "%s", msg.c_str());
}

void report(const std::string& msg) {
    // Called with g_mutex held.
    if (g_sink)
        g_sink(msg);
    else
        default_sink(msg);
}

int32_t from_errno(int e) {
    switch (e) {
    case kNotRegular:
    case kTooLarge:
        return kCantRead;
    case ENOENT:
    case ENOTDIR:
        return kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    default:
        return kGenFailure;
    }
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// mkdir -p; new folders get mode `mode`.
int make_folders(const std::string& dir, mode_t mode) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        int e = make_folders(dir.substr(0, slash), mode);
        if (e)
            return e;
    }
    if (mkdir(dir.c_str(), mode) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// Reads the whole file: 0, or ENOENT for a missing file, kNotRegular,
// kTooLarge or another errno. The file is opened without waiting (a FIFO
// answers at once) and read no further than the cap, even when it grows
// meanwhile.
int read_file(const std::string& path, std::string& out) {
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    struct stat st;
    int e = 0;
    if (fstat(fd, &st) != 0)
        e = errno;
    else if (!S_ISREG(st.st_mode))
        e = kNotRegular;
    else if (st.st_size > kMaxHiveBytes)
        e = kTooLarge;
    if (!e)
        out.reserve(size_t(st.st_size));
    char buf[65536];
    while (!e) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            e = errno;
            break;
        }
        if (n == 0)
            break;
        if (out.size() + size_t(n) > size_t(kMaxHiveBytes)) {
            e = kTooLarge;
            break;
        }
        out.append(buf, size_t(n));
    }
    close(fd);
    if (e)
        out.clear();
    return e;
}

std::string describe(int e) {
    switch (e) {
    case kNotRegular:
        return "not a regular file";
    case kTooLarge:
        return "larger than " + std::to_string(kMaxHiveBytes >> 20) + " MB";
    default:
        return strerror(e);
    }
}

// Notes (and reports once while it lasts) why the hive file could not be
// read; e 0 clears the note. Called with g_mutex held.
void note_problem(const std::string& path, int e) {
    if (!e) {
        g_problems.erase(path);
        return;
    }
    std::string why = describe(e);
    auto it = g_problems.find(path);
    if (it != g_problems.end() && it->second == why)
        return;
    g_problems[path] = why;
    report("registry file " + path + " cannot be read: " + why);
}

// Brings the cache entry of path up to date with the file; returns 0 or errno.
// A damaged file leaves entry.damaged set and an empty tree.
int refresh(const std::string& path, Hive h, Cached& entry) {
    std::string text;
    int e = read_file(path, text);
    if (e == ENOENT) {
        text.clear();
        e = 0;
    }
    note_problem(path, e);
    if (e)
        return e;
    if (entry.tree && text == entry.text)
        return 0;
    entry.text = std::move(text);
    entry.tree = std::make_unique<Node>();
    entry.reported = false;
    ParseResult pr = parse_hive(entry.text, hive_root_name(h), *entry.tree);
    entry.damaged = !pr.ok;
    entry.damage.clear();
    if (!pr.ok) {
        entry.tree = std::make_unique<Node>();
        entry.damage_reason = "damaged at line " + std::to_string(pr.line) + ": " + pr.message;
        entry.damage = path + ": line " + std::to_string(pr.line) + ": " + pr.message;
    }
    return 0;
}

std::string timestamp() {
    time_t t = time(nullptr);
    struct tm tm;
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Renames the damaged file to a name no other file has; returns the new name or "".
// A hive behind a symbolic link keeps its link: the file it points at is the
// one put aside, and the next write creates the new one there.
std::string keep_aside(const std::string& hive) {
    std::string path;
    try {
        path = kv::paths::FollowLinks(hive);
    } catch (const kv::winerror::FileError&) {
        return "";
    }
    std::string base = path + ".damaged-" + timestamp();
    for (int n = 0; n < 1000; ++n) {
        std::string name = n ? base + "." + std::to_string(n) : base;
        // link + unlink never replaces an existing file of that name.
        if (::link(path.c_str(), name.c_str()) == 0) {
            unlink(path.c_str());
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    return "";
}

void pause_hook() {
#ifdef KV_TEST_HOOKS
    // A test hook of test builds; even there an installed program never
    // stops here.
    const char* marker = kv::paths::in_build_tree() ? getenv(kPauseHookEnv) : nullptr;
    if (!marker || !*marker)
        return;
    int fd = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
    for (;;)
        pause();
#endif
}

// Writes text as the new hive file (a new one gets new_mode, an old one keeps
// its permissions); returns 0 or errno. The data is flushed before the
// rename, so the name never points at a file whose blocks are not on disk
// yet; the folder itself is not flushed (the rename is atomic either way, and
// a flush per change makes a busy writer slow).
int replace_file(const std::string& path, const std::string& text, mode_t new_mode) {
    using kv::paths::ReplacementFile;
    try {
        ReplacementFile file(path,
                             ReplacementFile::Options{ReplacementFile::Mode::like_target, new_mode,
                                                      ReplacementFile::Durability::data});
        file.Write(text.data(), text.size());
        pause_hook();
        file.Commit();
    } catch (const kv::winerror::FileError& e) {
        return e.error_number() ? e.error_number() : EIO;
    }
    return 0;
}

class LockFile {
public:
    explicit LockFile(const std::string& path) {
        fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                return;
            }
        }
    }
    ~LockFile() {
        if (fd_ >= 0)
            close(fd_); // releases the lock
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace

const char* hive_root_name(Hive h) {
    return h == Hive::current_user ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string hive_file_path(Hive h) {
    const char* name = h == Hive::current_user ? "user.reg" : "machine.reg";
    const char* dir = getenv("KV_REGISTRY_DIR");
    if (dir && *dir)
        return std::string(dir) + "/" + name;
    if (h == Hive::local_machine)
        return kv::paths::machine_config_folder() + "/machine.reg";
    const char* xdg = getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    return base + "/kelovekar/user.reg";
}

int32_t read_hive(Hive h, const std::function<void(const Node&)>& read) {
    std::string path = hive_file_path(h);
    std::lock_guard<std::mutex> lock(g_mutex);
    Cached& entry = g_cache[path];
    if (int e = refresh(path, h, entry)) {
        entry = Cached{};
        return from_errno(e);
    }
    if (entry.damaged) {
        if (!entry.reported) {
            report("damaged registry file, not used: " + entry.damage);
            entry.reported = true;
        }
        return kBadDb;
    }
    read(*entry.tree);
    return kSuccess;
}

int32_t change_hive(Hive h, const std::function<int32_t(Node&, bool& modified)>& change) {
    std::string path = hive_file_path(h);
    std::lock_guard<std::mutex> lock(g_mutex);
    const mode_t new_mode = h == Hive::current_user ? 0600 : 0644;
    // The machine's hive is read by every user (classes, program paths): its
    // folder must let them in; the user's configuration stays private.
    if (int e = make_folders(folder_of(path), h == Hive::current_user ? 0700 : 0755))
        return from_errno(e);
    LockFile file_lock(path);
    if (file_lock.error())
        return from_errno(file_lock.error());

    Cached& entry = g_cache[path];
    if (int e = refresh(path, h, entry)) {
        entry = Cached{};
        return from_errno(e);
    }
    if (entry.damaged) {
        std::string aside = keep_aside(path);
        if (aside.empty()) {
            report("damaged registry file could not be kept aside, left unchanged: " +
                   entry.damage);
            entry.reported = true;
            return kBadDb;
        }
        report("damaged registry file kept as " + aside + ": " + entry.damage);
        entry = Cached{};
        entry.tree = std::make_unique<Node>();
    }
    kv::paths::ReplacementFile::RemoveAbandoned(path);

    bool modified = false;
    int32_t r = change(*entry.tree, modified);
    if (r != kSuccess || !modified) {
        if (r != kSuccess)
            entry = Cached{}; // the change may have half-happened in memory
        return r;
    }
    std::string text = format_hive(*entry.tree, hive_root_name(h));
    if (int e = replace_file(path, text, new_mode)) {
        report("registry file " + path + " not written: " + strerror(e));
        entry = Cached{};
        return from_errno(e);
    }
    entry.text = std::move(text);
    return kSuccess;
}

std::string hive_problem(Hive h) {
    std::string path = hive_file_path(h);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (auto it = g_problems.find(path); it != g_problems.end())
        return it->second;
    if (auto it = g_cache.find(path); it != g_cache.end() && it->second.damaged)
        return it->second.damage_reason;
    return {};
}

ReportSink set_report_sink(ReportSink sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ReportSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

} // namespace kv::registry
