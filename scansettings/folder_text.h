// The output folder as the dialog handles its text: the limits of the edit
// and of the settings record, the blank check and the existence check.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The folder edit takes at most this many characters...
inline constexpr size_t kFolderEditChars = 128;
// ...and the record holds at most this many bytes before its terminator.
inline constexpr size_t kFolderRecordBytes = 259;

// The longest start of the UTF-8 text that holds at most max_bytes bytes and
// ends on a character boundary (a byte that starts no valid sequence counts
// as a character of its own).
std::string Utf8Prefix(std::string_view text, size_t max_bytes);

// The number of characters of the UTF-8 text, counted as Utf8Prefix does.
size_t Utf8Length(std::string_view text);

// The text as the folder edit lets it stand: at most kFolderEditChars
// characters and kFolderRecordBytes bytes, never cut inside a character, so
// that the folder checked on OK is the folder saved.
std::string LimitFolderText(std::string_view text);

// True when nothing but white space remains of the text.
bool IsBlankFolderText(std::string_view text);

// The folder as typed: every separator at its end removed; nothing left means
// no folder; otherwise the folder with one separator at its end must exist.
// Returns 1 when it does, else 0.
int FolderExists(std::string_view text);
