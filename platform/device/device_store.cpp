#include "platform/device/device_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths/paths.h"

namespace kv::device {

namespace {

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string errno_text(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The lock file's descriptor, held for one change.
class FileLock {
public:
    explicit FileLock(const std::string& path) {
        fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FileLock() {
        if (fd_ >= 0)
            close(fd_); // releases the lock
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool read_file(const std::string& path, std::string& text, bool& exists, std::string* error) {
    exists = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        if (error)
            *error = errno_text("cannot open", path);
        return false;
    }
    exists = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = errno_text("cannot read", path);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buf, size_t(n));
    }
    close(fd);
    return true;
}

bool parse(const std::string& path, Json& state, std::string* error) {
    std::string text;
    bool exists = false;
    if (!read_file(path, text, exists, error))
        return false;
    if (!exists) {
        state = DefaultState();
        return true;
    }
    state = Json::parse(text, nullptr, false);
    if (state.is_discarded() || !state.is_object()) {
        if (error)
            *error = path + " is not a JSON object";
        return false;
    }
    CompleteState(state);
    return true;
}

bool replace(const std::string& path, const Json& state, std::string* error) {
    std::string tmpl = path + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        if (error)
            *error = errno_text("cannot create a temporary file beside", path);
        return false;
    }
    fchmod(fd, 0600);
    const std::string text = state.dump(2) + "\n";
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmpl.c_str(), path.c_str()) != 0) {
        if (error)
            *error = errno_text("cannot write", path);
        unlink(tmpl.c_str());
        return false;
    }
    return true;
}

} // namespace

Json DefaultState() {
    Json s = Json::object();
    CompleteState(s);
    return s;
}

void CompleteState(Json& s) {
    auto fill = [](Json& j, const char* key, Json value) {
        if (!j.contains(key))
            j[key] = std::move(value);
    };
    fill(s, "device", "ZT Pelvorant M5570 QD Scanner");
    fill(s, "online", 1);
    fill(s, "capacities", Json::object());
    Json& c = s["capacities"];
    fill(c, "email", 100);
    fill(c, "email_group", 10);
    fill(c, "server", 32);
    fill(c, "fax", 200);
    fill(c, "fax_group", 6);
    fill(s, "book", Json::object());
    Json& b = s["book"];
    for (const char* list : {"email", "email_group", "server", "fax", "fax_group"})
        fill(b, list, Json::array());
    fill(b, "subject", "");
    fill(b, "body", "");
    fill(s, "lock", "none");
    fill(s, "passcode", 0);
    fill(s, "holder", nullptr);
    fill(s, "counters", Json::object());
    Json& n = s["counters"];
    for (const char* k : {"calls", "writes", "deletes"})
        fill(n, k, Json::object());
    fill(s, "faults", Json::array());
    fill(s, "last_packets", Json::array());
    fill(s, "log", Json::array());
}

DeviceStore::DeviceStore() {
    const char* env = std::getenv("KV_DEVICE_STATE");
    path_ = env && *env ? std::string(env) : kv::paths::state_folder() + "/kvdevice.json";
}

DeviceStore::DeviceStore(std::string path) : path_(std::move(path)) {}

bool DeviceStore::Read(Json& state, std::string* error) const {
    return parse(path_, state, error);
}

bool DeviceStore::Modify(const std::function<bool(Json&)>& change, std::string* error) const {
    if (!kv::paths::make_private_folders(folder_of(path_))) {
        if (error)
            *error = errno_text("cannot create the folder of", path_);
        return false;
    }
    FileLock lock(path_);
    if (!lock.ok()) {
        if (error)
            *error = errno_text("cannot lock", path_);
        return false;
    }
    Json state;
    if (!parse(path_, state, error))
        return false;
    if (!change(state))
        return true;
    return replace(path_, state, error);
}

bool DeviceStore::Write(const Json& state, std::string* error) const {
    return Modify(
        [&](Json& s) {
            s = state;
            CompleteState(s);
            return true;
        },
        error);
}

} // namespace kv::device
