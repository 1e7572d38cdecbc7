// The settings dialog's help: the localised help book and its topic.
//
// The book is named by a pattern with one "%s" for the language (text 6501,
// "Wyrandel%s.chm"); a ".chm" name stands for the HTML help book ".htb". It is
// looked up in the language-file folders (LocaleFolderList) and then in
// <prefix>/share/kelovekar/help, names compared without case.
#pragma once

#include <string>
#include <vector>

class CHelpFile {
public:
    // folders: where the book may be, in order; name_pattern: text 6501;
    // language: the user's own abbreviated language name (ENU, DEU, CHS).
    CHelpFile(const std::vector<std::string>& folders, const std::string& name_pattern,
              const std::string& language);
    virtual ~CHelpFile() = default;
    virtual void ShowHelp(void* window) = 0;

    // The book's full path; a path that does not name a readable file when no
    // book was found.
    const std::string& Path() const { return path_; }
    // True when the path can be opened for reading.
    bool CanOpen() const;

private:
    std::string path_;
};

// HTML help through platform/ui's help layer (wxHtmlHelpController in the
// program, a recording back end in tests).
class CHtmlHelpFile : public CHelpFile {
public:
    using CHelpFile::CHelpFile;
    // Opens topic 1000, the settings dialog's, owned by the window.
    void ShowHelp(void* window) override;
};

// The help folders of the program at module_path.
std::vector<std::string> PalimbeHelpFolders(const std::string& module_path);
