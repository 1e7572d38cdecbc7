/*
 * Cuts, counts and checks folder text. The cutting and counting loops all step by the same
 * sequence-length helper, so they agree on where a character starts, even in malformed text.
 */
#include "scansettings/folder_text.h"

#include <sys/stat.h>

namespace {

// The length of the UTF-8 sequence starting at text[i]; 1 for a byte that
// starts no complete, valid sequence.
size_t SequenceLength(std::string_view text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so 2 bytes. The result is never
    // 0, which keeps the callers' loops moving.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (n == 1 || i + n > text.size())
        return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

std::string Utf8Prefix(std::string_view text, size_t max_bytes) {
    size_t end = 0;
    while (end < text.size()) {
        size_t n = SequenceLength(text, end);
        // With a limit of 4, "abc" plus a two-byte character stops at 3, since 3 + 2 exceeds 4.
        if (end + n > max_bytes)
            break;
        end += n;
    }
    return std::string(text.substr(0, end));
}

size_t Utf8Length(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += SequenceLength(text, i))
        ++count;
    return count;
}

std::string LimitFolderText(std::string_view text) {
    size_t end = 0;
    size_t chars = 0;
    // Whichever limit comes first ends the text: 128 two-byte characters fit in 256 bytes, but
    // three-byte ones stop at 86 (258 bytes).
    while (end < text.size() && chars < kFolderEditChars) {
        size_t n = SequenceLength(text, end);
        if (end + n > kFolderRecordBytes)
            break;
        end += n;
        ++chars;
    }
    return std::string(text.substr(0, end));
}

bool IsBlankFolderText(std::string_view text) {
    for (char c : text)
        if (!IsSpace(c))
            return false;
    return true;
}

int FolderExists(std::string_view text) {
    // A text of separators alone, such as "/", becomes empty and gives 0.
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    if (text.empty())
        return 0;
    std::string path(text);
    path += '/';
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
