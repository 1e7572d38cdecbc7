/*
 * Looks up texts in the string tables and shows them in message boxes. The buffer form of
 * LoadLangString does the lookup, and the string form calls it with the thread's language. Both
 * message box functions load their text through the string form and end in Show, which fetches the
 * caption the same way.
 */
#include "IFDLL/lang_string.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "IFDLL/lang_id.h"
#include "IFDLL/utf16.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

int LoadLangString(uint32_t id, char16_t* buffer, uint16_t language, const CLangResources& module) {
    buffer[0] = 0;
    // Strings lie in blocks of 16, numbered from 1: id 70 gives 70 / 16 + 1 = 5, the block of ids
    // 64 to 79.
    const auto found = FindLangResource(module, ResourceType::kStringTable, id / 16 + 1, language);
    if (!found)
        return 0;
    const std::u16string_view* text = module.Find(*found, id);
    if (text == nullptr)
        return 0; // the block exists without this entry: an empty string
    const size_t n = std::min(text->size(), kLangStringBuffer - 1);
    std::copy_n(text->data(), n, buffer);
    buffer[n] = 0;
    return int(n);
}

std::u16string LoadLangString(uint32_t id) {
    char16_t buffer[kLangStringBuffer];
    const int n = LoadLangString(id, buffer, CLangId::Get());
    return std::u16string(buffer, size_t(n));
}

namespace {

int Show(uint32_t id, const std::u16string& text, uint32_t style) {
    return kv::ui::MessageBoxById(nullptr, id, Utf16ToUtf8(text),
                                  Utf16ToUtf8(LoadLangString(kCaptionStringId)), style);
}

} // namespace

int LangMessageBox(uint32_t id, uint32_t style) {
    return Show(id, LoadLangString(id), style);
}

int LangMessageBoxFormat(uint32_t style, uint32_t /*help*/, uint32_t id, ...) {
    const std::string format = Utf16ToUtf8(LoadLangString(id));
    va_list args, again;
    va_start(args, id);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format.c_str(), args);
    va_end(args);
    std::vector<char> text(size_t(std::max(n, 0)) + 1);
    std::vsnprintf(text.data(), text.size(), format.c_str(), again);
    va_end(again);
    return Show(id, Utf8ToUtf16(text.data()), style);
}

} // namespace yarnstok
