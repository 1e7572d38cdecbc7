/*
 * Reads private key files, refusing those whose folder, owner, type, mode or size is unacceptable.
 * read_key_file opens and judges the folder, then opens the file relative to that descriptor and
 * judges it in turn, so checks and bytes concern the same open objects even if a path is swapped
 * meanwhile. Refusals go through report_refusal, which shares a mutex, a sink and the last text
 * told per file with set_refusal_sink; a successful read clears that file's text.
 */
#include "platform/crypto/key_files.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/crypto/crypto_control.h"
#include "platform/paths/trusted_file.h"

namespace kv::crypto {

namespace {

std::mutex& refusal_mutex() {
    static std::mutex m;
    return m;
}

RefusalSink& refusal_sink() {
    static RefusalSink sink;
    return sink;
}

// The last refusal told per file, so that the many store openings of one
// signature tell it once.
std::map<std::string, std::string>& told() {
    static auto& t = *new std::map<std::string, std::string>;
    return t;
}

std::string octal_mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// "keys/a.key" gives "keys", "/a.key" gives "/" and a bare "a.key" gives ".".
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

RefusalSink set_refusal_sink(RefusalSink sink) {
    std::lock_guard<std::mutex> lock(refusal_mutex());
    RefusalSink previous = std::move(refusal_sink());
    refusal_sink() = std::move(sink);
    // Forgetting what was told lets the new sink hear refusals the previous one already received.
    told().clear();
    return previous;
}

void report_refusal(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> lock(refusal_mutex());
    if (text.empty()) {
        told().erase(path);
        return;
    }
    // A new path starts with an empty entry, which cannot equal the non-empty text. Only the
    // latest text is kept, so reasons A, B, A are told three times.
    std::string& last = told()[path];
    if (last == text) {
        return;
    }
    last = text;
    // The sink runs with the mutex held, so it must not call report_refusal or set_refusal_sink.
    if (refusal_sink()) {
        refusal_sink()(text);
    } else {
        std::fprintf(stderr, "kelovekar: %s\n", text.c_str());
        syslog(LOG_USER | LOG_WARNING, "%s", text.c_str());
    }
}

std::string key_folder_refusal(const std::string& folder, const struct stat& st) {
    std::string why =
        kv::paths::untrusted_entry(folder, st, kv::paths::TrustedOwners::root_or_self);
    return why.empty() ? "" : "keys not used: " + why + " (mode " + octal_mode(st.st_mode) + ")";
}

std::string key_file_refusal(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
        return "key not used: " + path + " is not a regular file";
    }
    if (st.st_uid != ::geteuid()) {
        return "key not used: " + path + " is owned by uid " + std::to_string(st.st_uid);
    }
    // Execute bits are not tested: 0640 is refused for its group read bit, while 0711 passes.
    if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) {
        return "key not used: " + path + " can be read or written by others (mode " +
               octal_mode(st.st_mode) + "; chmod 600 it)";
    }
    return "";
}

bool read_key_file(const std::string& path, size_t cap, std::vector<unsigned char>& bytes,
                   struct stat& st, std::string* why) {
    auto refuse = [&](const std::string& text, bool told) {
        if (told) {
            report_refusal(path, text);
        }
        if (why) {
            *why = text;
        }
        return false;
    };
    const std::string folder = folder_of(path);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return refuse(folder + ": " + std::strerror(errno), false);
    }
    struct stat dst {};
    std::string refusal = ::fstat(dir, &dst) == 0 ? key_folder_refusal(folder, dst)
                                                  : folder + ": " + std::strerror(errno);
    if (!refusal.empty()) {
        ::close(dir);
        return refuse(refusal, true);
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    // A link in the folder was put there by its owner: the file it names is
    // judged as the key.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // close may change errno, so the reason openat failed is saved first.
    const int open_error = errno;
    ::close(dir);
    if (fd < 0) {
        return refuse(path + ": " + std::strerror(open_error), false);
    }
    // The open is non-blocking so that a FIFO cannot hang it before its type is judged here.
    refusal =
        ::fstat(fd, &st) == 0 ? key_file_refusal(path, st) : path + ": " + std::strerror(errno);
    if (refusal.empty() && size_t(st.st_size) > cap) {
        refusal = "key not used: " + path + " is larger than a key";
    }
    if (!refusal.empty()) {
        ::close(fd);
        return refuse(refusal, true);
    }
    // The size checked against the cap bounds the read: a file that grows meanwhile is cut there,
    // and one that shrinks leaves bytes trimmed to what arrived.
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += size_t(n);
    }
    ::close(fd);
    bytes.resize(done);
    report_refusal(path, "");
    return true;
}

} // namespace kv::crypto
