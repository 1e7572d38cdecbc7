#include "platform/device/device_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/paths/paths.h"
#include "platform/paths/replace_file.h"
#include "platform/winerror/winerror.h"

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

// Reads the file into text (whose capacity is kept from call to call: the
// state runs to a megabyte, and fresh buffers of that size cost a page fault
// per page on every call).
bool read_file(const std::string& path, std::string& text, bool& exists, std::string* error) {
    exists = false;
    text.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        if (error)
            *error = errno_text("cannot open", path);
        return false;
    }
    exists = true;
    struct stat st;
    // One byte more than the file, so that the end shows without a second grow.
    text.resize(fstat(fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) + 1 : 65536);
    size_t used = 0;
    for (;;) {
        if (used == text.size())
            text.resize(text.size() * 2);
        const ssize_t n = read(fd, text.data() + used, text.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = errno_text("cannot read", path);
            close(fd);
            text.clear();
            return false;
        }
        if (n == 0)
            break;
        used += size_t(n);
    }
    text.resize(used);
    close(fd);
    return true;
}

// The buffers a change reads the file into and writes it from, per thread.
std::string& read_buffer() {
    thread_local std::string text;
    return text;
}
std::string& write_buffer() {
    thread_local std::string text;
    return text;
}

// The last state this process read or wrote, with the file's text it came
// from. A read job makes a dozen calls in a row, and each would otherwise
// parse the whole file again (it holds the book and the last packets). The
// file stays the truth: the text is read every time and the parse is skipped
// only when it is byte for byte what was cached, so whatever another process
// or an editor wrote in between is always seen.
struct Cache {
    std::mutex mutex;
    std::string path;
    std::string text;
    Json state;
    bool valid = false;
};

Cache& cache() {
    static Cache c;
    return c;
}

// copy: the caller gets its own copy and the cache stays; otherwise the
// cached state is moved out, and Modify puts it back once it is written.
bool take_cached(const std::string& path, const std::string& text, Json& state, bool copy) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.valid || c.path != path || c.text != text)
        return false;
    if (copy) {
        state = c.state;
    } else {
        state = std::move(c.state);
        c.valid = false;
    }
    return true;
}

// Takes text's content (text gets the old cached one back, with its capacity).
void keep_cached(const std::string& path, std::string& text, Json state) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.path = path;
    c.text.swap(text);
    c.state = std::move(state);
    c.valid = true;
}

// size: the length of the file's text (0 without a file), to size the next write.
bool parse(const std::string& path, Json& state, bool copy, size_t& size, std::string* error) {
    std::string& text = read_buffer();
    size = 0;
    bool exists = false;
    if (!read_file(path, text, exists, error))
        return false;
    if (!exists) {
        state = DefaultState();
        return true;
    }
    size = text.size();
    if (take_cached(path, text, state, copy))
        return true;
    state = Json::parse(text, nullptr, false);
    if (state.is_discarded() || !state.is_object()) {
        if (error)
            *error = path + " is not a JSON object";
        return false;
    }
    CompleteState(state);
    if (copy)
        keep_cached(path, text, state);
    return true;
}

// Text as dump(2) writes it, byte for byte. The state runs to megabytes,
// mostly the hex of the last packets: those strings need no escaping and are
// copied whole, where the library's writer looks at every byte; anything
// else is left to the library.
// Eight bytes at a time: a byte that needs escaping (below 0x20, 0x7f and
// up, a quote, a backslash) sets its top bit in the mask.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kTops = 0x8080808080808080ull;
constexpr uint64_t ZeroBytes(uint64_t w) {
    return (w - kOnes) & ~w & kTops;
}
constexpr uint64_t NeedsEscape(uint64_t w) {
    return ((w - 0x20 * kOnes) & ~w & kTops) | (w & kTops) | ZeroBytes(w ^ (0x7f * kOnes)) |
           ZeroBytes(w ^ (uint64_t('"') * kOnes)) | ZeroBytes(w ^ (uint64_t('\\') * kOnes));
}

bool plain(const std::string& text) {
    const char* p = text.data();
    size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (NeedsEscape(w))
            return false;
    }
    for (; n > 0; ++p, --n) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\')
            return false;
    }
    return true;
}

void write_json(const Json& j, unsigned depth, std::string& out) {
    constexpr unsigned kIndent = 2;
    switch (j.type()) {
    case Json::value_t::object: {
        if (j.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first)
                out += ",\n";
            first = false;
            out.append(size_t(depth + 1) * kIndent, ' ');
            if (plain(it.key())) {
                out += '"';
                out += it.key();
                out += '"';
            } else {
                out += Json(it.key()).dump();
            }
            out += ": ";
            write_json(it.value(), depth + 1, out);
        }
        out += '\n';
        out.append(size_t(depth) * kIndent, ' ');
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (j.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const Json& v : j) {
            if (!first)
                out += ",\n";
            first = false;
            out.append(size_t(depth + 1) * kIndent, ' ');
            write_json(v, depth + 1, out);
        }
        out += '\n';
        out.append(size_t(depth) * kIndent, ' ');
        out += ']';
        return;
    }
    case Json::value_t::string: {
        const auto& text = j.get_ref<const std::string&>();
        if (plain(text)) {
            out += '"';
            out += text;
            out += '"';
        } else {
            out += j.dump();
        }
        return;
    }
    default:
        out += j.dump();
        return;
    }
}

void serialize(const Json& state, size_t size_hint, std::string& text) {
    text.clear();
    text.reserve(size_hint + size_hint / 4 + 4096);
    write_json(state, 0, text);
    text += '\n';
}

// text: what was written, for the cache. The file holds the passcode: it is
// 0600 after every write, whatever it was before. A change that need not
// wait for the disk exchanges the names rather than renaming (see
// ReplacementFile::Durability::none).
bool replace(const std::string& path, const Json& state, size_t size_hint, bool flush,
             std::string& text, std::string* error) {
    using kv::paths::ReplacementFile;
    const ReplacementFile::Options options{ReplacementFile::Mode::private_0600, std::nullopt,
                                           flush ? ReplacementFile::Durability::data
                                                 : ReplacementFile::Durability::none};
    bool created = false;
    try {
        ReplacementFile file(path, options);
        created = true;
        serialize(state, size_hint, text);
        file.Write(text.data(), text.size());
        file.Commit();
    } catch (const kv::winerror::FileError& e) {
        if (error)
            *error = (created ? "cannot write " : "cannot create a temporary file beside ") + path +
                     ": " + std::strerror(e.error_number());
        return false;
    }
    return true;
}

} // namespace

std::string StateText(const Json& state) {
    std::string text;
    serialize(state, 0, text);
    return text;
}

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
    size_t size = 0;
    return parse(path_, state, true, size, error);
}

bool DeviceStore::Modify(const std::function<bool(Json&)>& change, std::string* error,
                         Flush flush) const {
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
    // A failed or skipped write leaves no cache: the state taken out of it
    // goes back only once the file holds it.
    Json state;
    size_t size = 0;
    if (!parse(path_, state, false, size, error))
        return false;
    if (!change(state))
        return true;
    std::string& text = write_buffer();
    if (!replace(path_, state, size, flush == Flush::wait, text, error))
        return false;
    keep_cached(path_, text, std::move(state));
    return true;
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
