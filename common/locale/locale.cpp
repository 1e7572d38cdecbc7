#include "common/locale/locale.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/ascii.h"
#include "platform/cabinet/cabinet.h"
#include "platform/paths/paths.h"
#include "platform/profile/profile.h"

namespace {

constexpr size_t kMaxPath = 260;
constexpr size_t kMaxLanguage = 16;

struct LocaleState {
    std::string active_path;
    std::string language;
    bool extracted = false;
    kv::cabinet::TempFile temp; // the unpacked member of a cabinet language file
    kv::profile::ProfileFile file;
};

LocaleState& State() {
    static LocaleState state; // its TempFile is removed at exit even without LocaleTerm
    return state;
}

// Case-insensitive match where '*' stands for any run of characters.
bool WildMatch(std::string_view pat, std::string_view name) {
    if (pat.empty())
        return name.empty();
    if (pat[0] == '*') {
        for (size_t i = 0; i <= name.size(); ++i)
            if (WildMatch(pat.substr(1), name.substr(i)))
                return true;
        return false;
    }
    return !name.empty() && kv::ascii_to_lower(pat[0]) == kv::ascii_to_lower(name[0]) &&
           WildMatch(pat.substr(1), name.substr(1));
}

struct Entry {
    std::string name;
    bool is_dir;
};

std::vector<Entry> ListFolder(const std::string& dir) {
    std::vector<Entry> out;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        struct stat st;
        bool dir_entry = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        out.push_back({e->d_name, dir_entry});
    }
    closedir(d);
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}

// The folders that may hold language files: LOCALE beside the program, then
// the installed share folder. Never a path from the environment: a language
// file replaces registry key names and the scanner's product name.
std::vector<std::string> LocaleFolders(const std::string& module_path) {
    std::vector<std::string> out;
    size_t slash = module_path.rfind('/');
    if (slash == std::string::npos)
        return out;
    std::string dir = module_path.substr(0, slash ? slash : 1);
    auto add_locale_in = [&](const std::string& parent) {
        const Entry* best = nullptr;
        std::vector<Entry> entries = ListFolder(parent);
        for (const auto& e : entries)
            if (e.is_dir && kv::ascii_equal_nocase(e.name, "LOCALE") &&
                (!best || e.name == "LOCALE"))
                best = &e;
        if (best)
            out.push_back(parent + "/" + best->name);
    };
    add_locale_in(dir);
    size_t up = dir.rfind('/');
    if (up != std::string::npos && dir.substr(up + 1) == "bin")
        add_locale_in(dir.substr(0, up ? up : 1) + "/share/kelovekar");
    return out;
}

// The program's file name without its extension: kestrowe, or Prog for Prog.exe.
std::string ProgramStem(const std::string& module_path) {
    std::string base = module_path.substr(module_path.rfind('/') + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// The language file matching "<stem>.<language pattern>": the first match in
// name order of the first folder that has one. A directory as first match
// counts as no file.
std::string LocaleFindFile(const std::string& language_pattern, const std::string& module_path) {
    std::string pattern = ProgramStem(module_path) + "." + language_pattern;
    for (const auto& folder : LocaleFolders(module_path)) {
        for (const auto& e : ListFolder(folder)) {
            if (!WildMatch(pattern, e.name))
                continue;
            if (e.is_dir)
                return "";
            std::string path = folder + "/" + e.name;
            return path.size() < kMaxPath ? path : "";
        }
    }
    return "";
}

bool LocaleOpenFile(const std::string& path) {
    LocaleState& s = State();
    if (path.empty())
        return false;
    kv::cabinet::TempFile temp;
    switch (kv::cabinet::extract_first_member(path, "BTN", temp)) {
    case kv::cabinet::Extract::done:
        s.temp = std::move(temp);
        s.active_path = s.temp.path();
        s.extracted = true;
        s.file.load(s.active_path);
        return true;
    case kv::cabinet::Extract::failed:
        // A damaged cabinet is no settings file: try the next choice.
        return false;
    case kv::cabinet::Extract::not_cabinet:
        break;
    }
    // Reading is all the loader does with a plain file, so a file the user
    // may only read (a root-owned installation) serves as well.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    if (!s.file.load(path))
        return false;
    s.active_path = path;
    s.extracted = false;
    return true;
}

struct LanguageCode {
    const char* posix; // language, or language_TERRITORY
    const char* code;
};

// Windows' abbreviated language names. A territory row is tried before the
// language's own row.
constexpr LanguageCode kLanguages[] = {
    {"en_US", "ENU"}, {"en_GB", "ENG"}, {"en_AU", "ENA"}, {"en_CA", "ENC"}, {"en_NZ", "ENZ"},
    {"en_IE", "ENI"}, {"en_ZA", "ENS"}, {"en", "ENU"},    {"de_CH", "DES"}, {"de_AT", "DEA"},
    {"de_LU", "DEL"}, {"de_LI", "DEC"}, {"de", "DEU"},    {"fr_BE", "FRB"}, {"fr_CA", "FRC"},
    {"fr_CH", "FRS"}, {"fr_LU", "FRL"}, {"fr", "FRA"},    {"it_CH", "ITS"}, {"it", "ITA"},
    {"es_MX", "ESM"}, {"es", "ESP"},    {"nl_BE", "NLB"}, {"nl", "NLD"},    {"pt_BR", "PTB"},
    {"pt_PT", "PTG"}, {"pt", "PTG"},    {"ja", "JPN"},    {"ko", "KOR"},    {"zh_CN", "CHS"},
    {"zh_SG", "ZHI"}, {"zh_TW", "CHT"}, {"zh_HK", "ZHH"}, {"zh_MO", "ZHM"}, {"zh", "CHS"},
    {"sv", "SVE"},    {"da", "DAN"},    {"nb", "NOR"},    {"no", "NOR"},    {"nn", "NON"},
    {"fi", "FIN"},    {"pl", "PLK"},    {"cs", "CSY"},    {"sk", "SKY"},    {"sl", "SLV"},
    {"hu", "HUN"},    {"ru", "RUS"},    {"uk", "UKR"},    {"tr", "TRK"},    {"el", "ELL"},
    {"ca", "CAT"},    {"ro", "ROM"},    {"hr", "HRV"},    {"bg", "BGR"},    {"he", "HEB"},
    {"ar", "ARA"},    {"th", "THA"},    {"vi", "VIT"},    {"id", "IND"},
};

} // namespace

LocaleProgram LocaleCurrentProgram(StringTable strings) {
    return {kv::paths::program_path(), strings};
}

std::string LocaleUserLanguage() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    if (!value)
        return "ENU";
    std::string s(value);
    s = s.substr(0, s.find_first_of(".@")); // de_DE.UTF-8@euro -> de_DE
    if (s.empty() || s == "C" || s == "POSIX")
        return "ENU";
    const std::string lang = kv::ascii_lower(s.substr(0, s.find('_')));
    const std::string territory =
        kv::ascii_upper(s.find('_') == std::string::npos ? "" : s.substr(s.find('_') + 1));
    std::string full = lang + "_" + territory;
    for (const auto& l : kLanguages)
        if (full == l.posix)
            return l.code;
    for (const auto& l : kLanguages)
        if (lang == l.posix)
            return l.code;
    // Unknown: the language's letters, so that its files are still found.
    std::string code = kv::ascii_upper(lang.substr(0, 3));
    while (code.size() < 3)
        code.push_back('X');
    return code;
}

bool LocaleInit(const LocaleProgram& program) {
    LocaleState& s = State();
    if (!s.active_path.empty())
        return true;
    s.active_path.clear();
    s.language = LocaleUserLanguage().substr(0, kMaxLanguage);
    std::string pattern = s.language;
    if (pattern.compare(0, 3, "CHS") != 0 && pattern.compare(0, 3, "CHT") != 0) {
        if (pattern.size() < 3)
            pattern.resize(3, '*');
        pattern[2] = '*';
    }
    if (LocaleOpenFile(LocaleFindFile(pattern, program.module_path)))
        return true;
    s.language = "enu";
    if (LocaleOpenFile(LocaleFindFile("enu", program.module_path)))
        return true;
    s.active_path.clear();
    s.language = "jpn";
    return false;
}

void LocaleTerm() {
    LocaleState& s = State();
    if (!s.active_path.empty() && s.extracted)
        s.temp.reset();
    s.extracted = false;
    s.active_path.clear();
    s.file = kv::profile::ProfileFile();
}

int LocaleLoadString(const LocaleProgram& program, uint32_t id, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    LocaleState& s = State();
    if (!s.active_path.empty()) {
        auto text = s.file.get("Resource", std::to_string(id));
        if (text && !text->empty()) {
            // Cut to the buffer first, then resolve the escapes in place.
            std::string t = text->substr(0, size_t(size - 1));
            size_t out = 0;
            for (size_t i = 0; i < t.size(); ++i) {
                if (t[i] != '\\') {
                    buffer[out++] = t[i];
                    continue;
                }
                if (++i == t.size())
                    break; // a trailing lone backslash is dropped
                if (t[i] == 'n') {
                    buffer[out++] = '\r';
                    buffer[out++] = '\n';
                } else {
                    buffer[out++] = t[i];
                }
            }
            buffer[out] = 0;
            return int(out);
        }
    }
    return StringTableLoad(program.strings, id, buffer, size);
}

int LocaleLoadCString(const LocaleProgram& program, uint32_t id, std::string& text) {
    char buffer[kMaxPath];
    int n = LocaleLoadString(program, id, buffer, int(sizeof buffer));
    text.assign(buffer, size_t(n));
    return n;
}

std::string LocaleGetLanguage() {
    return State().language;
}

std::vector<std::string> LocaleFolderList(const std::string& module_path) {
    return LocaleFolders(module_path);
}

bool LocaleNameMatches(std::string_view pattern, std::string_view name) {
    return WildMatch(pattern, name);
}

std::string LocaleGetActiveFile() {
    return State().active_path;
}
