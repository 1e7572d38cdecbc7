// The language-file loader of the push-scan and scan-settings programs.
//
// A program shows its texts in the user's language through a language file
// in the folder "LOCALE" beside the program (or, for an installed program in
// <prefix>/bin, in <prefix>/share/kelovekar/LOCALE), named after the program
// with the user's three-letter language code as extension: kestrowe.DEU.
// The file is a settings file whose "Resource" section maps string numbers to
// texts, or a cabinet holding such a file. Folder and file names are matched
// without regard to case. Strings the file lacks come from the program's own
// string table.
//
// The state is process-wide and belongs to the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/locale/string_table.h"

// What the loader needs to know of the program: its file (the language files
// are looked up beside it) and its own string table.
struct LocaleProgram {
    std::string module_path;
    StringTable strings;
};

// The running program (/proc/self/exe) with the given string table.
LocaleProgram LocaleCurrentProgram(StringTable strings);

// The user's language as a Windows three-letter code (ENU, ENG, DEU, JPN,
// CHS, CHT, ...) from LC_ALL, LC_MESSAGES or LANG; ENU for C/POSIX or none.
std::string LocaleUserLanguage();

// Chooses, unpacks if needed and activates the language file; true when one
// is active. Falls back to the English file, then to the string table (the
// active language is then "jpn").
bool LocaleInit(const LocaleProgram& program);

// Deletes the unpacked temporary file, if any, and clears the active file.
void LocaleTerm();

// The text of a string number into buffer (size bytes with the terminator);
// returns its length. From the language file's "Resource" section when it has
// a non-empty text ("\n" in it becomes CR LF, "\x" becomes x), else from the
// string table; empty when neither has one.
int LocaleLoadString(const LocaleProgram& program, uint32_t id, char* buffer, int size);

// LocaleLoadString into a string of at most 259 characters.
int LocaleLoadCString(const LocaleProgram& program, uint32_t id, std::string& text);

// The active language code ("jpn" when no language file is active).
std::string LocaleGetLanguage();

// The active language file (the unpacked temporary file for a cabinet); ""
// when none is active.
std::string LocaleGetActiveFile();

// The folders that may hold a program's language files, in the order they are
// searched: "LOCALE" beside the program (any case), then, for a program in
// <prefix>/bin, <prefix>/share/kelovekar/LOCALE. Files that go with the
// language files (help books) are looked up the same way.
std::vector<std::string> LocaleFolderList(const std::string& module_path);

// The loader's name match: case-insensitive, '*' standing for any run of
// characters.
bool LocaleNameMatches(std::string_view pattern, std::string_view name);
