/*
 * Finds the help book for a language and opens it at a fixed topic. The constructor searches the
 * folders in order, first for the given language and then for English, and stores one path that
 * the readability check and the help display both use. The folder list is built separately from
 * the program's own path.
 */
#include "scansettings/help_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/locale/locale.h"
#include "platform/ui/help.h"

namespace {

constexpr uint32_t kSettingsTopic = 1000;

std::string Fill(const std::string& pattern, const std::string& language) {
    std::string out = pattern;
    if (size_t at = out.find("%s"); at != std::string::npos)
        out.replace(at, 2, language);
    return kv::ui::HtmlHelpBook(out);
}

// The first file (not a folder) of the folders matching the name, which may
// hold '*'; names in a folder are tried in sorted order. "" when none does.
std::string FindBook(const std::vector<std::string>& folders, const std::string& name) {
    // Folder order outranks name order: a match in an earlier folder wins over any in a later one.
    // A folder that can't be opened is passed over.
    for (const std::string& folder : folders) {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d))
                if (LocaleNameMatches(name, e->d_name))
                    names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            std::string path = folder + "/" + n;
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                return path;
        }
    }
    return "";
}

} // namespace

CHelpFile::CHelpFile(const std::vector<std::string>& folders, const std::string& name_pattern,
                     const std::string& language) {
    std::string lang = language;
    // The third letter becomes a wildcard, so "DEU" searches for "DE*". CHS and CHT stay whole,
    // because "CH*" would match either one's book.
    if (lang.compare(0, 3, "CHS") != 0 && lang.compare(0, 3, "CHT") != 0) {
        // Padding makes sure index 2 exists: "D" becomes "D**".
        if (lang.size() < 3)
            lang.resize(3, '*');
        lang[2] = '*';
    }
    path_ = FindBook(folders, Fill(name_pattern, lang));
    // A book that is found but can't be read also falls through to English.
    if (!path_.empty() && CanOpen())
        return;
    // The English book, else a path that opens nothing.
    path_ = FindBook(folders, Fill(name_pattern, "enu"));
    if (path_.empty())
        path_ = (folders.empty() ? std::string(".") : folders.front()) + "/" +
                Fill(name_pattern, "enu");
}

bool CHelpFile::CanOpen() const {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

void CHtmlHelpFile::ShowHelp(void*) {
    kv::ui::ShowHelp({true, Path(), kv::ui::HH_HELP_CONTEXT, kSettingsTopic});
}

std::vector<std::string> PalimbeHelpFolders(const std::string& module_path) {
    std::vector<std::string> folders = LocaleFolderList(module_path);
    size_t slash = module_path.rfind('/');
    if (slash != std::string::npos) {
        // For /opt/x/bin/prog the directory ends in "bin", so /opt/x/share/kelovekar/help is
        // added, last in the search order. Under any other directory name nothing is added.
        std::string dir = module_path.substr(0, slash);
        size_t up = dir.rfind('/');
        if (up != std::string::npos && dir.substr(up + 1) == "bin")
            folders.push_back(dir.substr(0, up) + "/share/kelovekar/help");
    }
    return folders;
}
