#include "platform/paths/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

namespace kv::paths {

namespace {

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
        if (line.compare(start, key.size() + 1, key + "=") != 0)
            continue;
        std::string v = line.substr(start + key.size() + 1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
            v.pop_back();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0 && (v.size() == 5 || v[5] == '/'))
            v = home() + v.substr(5);
        if (!v.empty() && v[0] == '/')
            return v;
    }
    return "";
}

} // namespace

std::string program_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    return std::string(buf, size_t(n));
}

std::string program_folder() {
    std::string p = program_path();
    size_t slash = p.rfind('/');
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

std::string temp_folder() {
    std::string t = env("TMPDIR");
    return !t.empty() && is_folder(t) ? t : std::string("/tmp");
}

std::string make_private_temp_folder(const std::string& prefix) {
    std::string tmpl = temp_folder() + "/" + prefix + "XXXXXX";
    if (!mkdtemp(tmpl.data())) // mode 0700
        return "";
    return tmpl;
}

} // namespace kv::paths
