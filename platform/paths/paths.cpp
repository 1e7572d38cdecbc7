/*
 * Finds the program's and modules' files through /proc and dladdr, and the user's folders through
 * environment variables and user-dirs.dirs. Nothing is cached, so each call sees the environment
 * as it is then. The folder getters build names without creating them; make_private_folders() and
 * make_private_temp_folder() are the ones that touch the disk. Lookups that fail give an empty
 * string or a default folder instead of throwing an error of their own.
 */
#include "platform/paths/paths.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace kv::paths {

namespace {

// Unset and empty variables both give "", so one empty() test covers the two.
std::string env(const char* name) {
    const char* v = getenv(name);
    return v ? std::string(v) : std::string();
}

std::string home() {
    std::string h = env("HOME");
    return h.empty() ? std::string("/") : h;
}

// XDG variables must hold absolute paths; anything else is ignored.
std::string xdg(const char* name, const char* fallback_below_home) {
    std::string v = env(name);
    if (!v.empty() && v[0] == '/')
        return v;
    return home() + "/" + fallback_below_home;
}

bool is_folder(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One value of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents". Only
// "$HOME/" at the start is expanded, as xdg-user-dirs writes it.
std::string user_dir(const std::string& key) {
    std::ifstream in(xdg("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // The "=" is part of the comparison, so a longer key that starts with the same letters
        // does not match.
        if (line.compare(start, key.size() + 1, key + "=") != 0)
            continue;
        std::string v = line.substr(start + key.size() + 1);
        // Trailing blanks and a carriage return must go first, or the closing quote would not be
        // the last character.
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
            v.pop_back();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        // The character after "$HOME" is checked so that "$HOMEDIR/x" is not taken for the home
        // folder.
        if (v.rfind("$HOME", 0) == 0 && (v.size() == 5 || v[5] == '/'))
            v = home() + v.substr(5);
        // A value that is still not absolute is passed over and the search goes on, so the first
        // usable line wins.
        if (!v.empty() && v[0] == '/')
            return v;
    }
    return "";
}

} // namespace

std::string program_path() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so its result is the length used for the string.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    return std::string(buf, size_t(n));
}

std::string program_folder() {
    std::string p = program_path();
    size_t slash = p.rfind('/');
    // A slash at 0 means the program lies in the root; keeping one character gives "/" and not "",
    // which would mean unknown.
    return slash == std::string::npos ? std::string() : p.substr(0, slash ? slash : 1);
}

std::string documents_folder() {
    std::string d = user_dir("XDG_DOCUMENTS_DIR");
    return d.empty() ? home() + "/Documents" : d;
}

std::string app_data_folder() {
    return xdg("XDG_DATA_HOME", ".local/share") + "/kelovekar";
}

std::string config_folder() {
    return xdg("XDG_CONFIG_HOME", ".config") + "/kelovekar";
}

std::string state_folder() {
    return xdg("XDG_STATE_HOME", ".local/state") + "/kelovekar";
}

std::string module_path(const void* address) {
    Dl_info info;
    if (dladdr(address, &info) == 0)
        return "";
    // The main program's own link map entry has no name.
    if (info.dli_fname == nullptr || info.dli_fname[0] == 0)
        return program_path();
    std::string p = info.dli_fname;
    // The loader may report a relative name, which realpath resolves against the current folder.
    if (p[0] != '/') {
        char buf[PATH_MAX];
        if (realpath(p.c_str(), buf) == nullptr)
            return program_path();
        p = buf;
    }
    return p;
}

std::string module_folder(const void* address) {
    std::string p = module_path(address);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash ? slash : 1);
}

bool make_private_folders(const std::string& path) {
    // No system call has failed at this point, so errno is set by hand to keep the promise made to
    // callers.
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // An existing folder ends the recursion and keeps the mode it has.
    if (is_folder(path))
        return true;
    // Parents come first: for "/a/b" the call makes "/a" and then "/a/b". A slash at 0 has just
    // the root above it, so nothing is left to make.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_private_folders(path.substr(0, slash)))
        return false;
    // Another process may create the folder between the check and this call, so EEXIST is accepted
    // and the last test decides whether it really is a folder.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return is_folder(path);
}

std::string temp_folder() {
    std::string t = env("TMPDIR");
    return !t.empty() && is_folder(t) ? t : std::string("/tmp");
}

std::string make_private_temp_folder(const std::string& prefix) {
    std::string tmpl = temp_folder() + "/" + prefix + "XXXXXX";
    // mkdtemp writes the chosen characters over the six X in tmpl itself, which is why tmpl is the
    // path returned.
    if (!mkdtemp(tmpl.data())) // mode 0700
        return "";
    return tmpl;
}

} // namespace kv::paths
