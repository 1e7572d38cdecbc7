// The editor's numbered resource strings. The application installs the
// source of its user's language at start-up; until then, and whenever no
// source is installed, the strings are the built-in English ones
// (AddressBook/res/strings_1033.inc), and a number the table lacks loads
// empty, as a missing resource does.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

class CAdrStringSource {
public:
    virtual ~CAdrStringSource() = default;
    // The text of string id; empty when there is none.
    virtual std::u16string LoadString(uint32_t id) = 0;
};

// Installs the source; null restores the built-in English. Returns the previous one.
std::shared_ptr<CAdrStringSource> SetAdrStringSource(std::shared_ptr<CAdrStringSource> source);

std::u16string AdrLoadString(uint32_t id);

// printf-style formatting of a resource text with %s (UTF-16 arguments),
// %d and %%; anything else is copied as it stands. Missing arguments format
// as empty texts or 0.
std::u16string AdrFormat(const std::u16string& pattern,
                         std::initializer_list<std::u16string> texts);
std::u16string AdrFormat(const std::u16string& pattern, long long number);
// Both kinds: the %s take the texts and the %d the numbers, each in order.
std::u16string AdrFormat(const std::u16string& pattern, std::initializer_list<std::u16string> texts,
                         std::initializer_list<long long> numbers);

// The built-in English text of id; empty when the table has none.
std::u16string AdrBuiltinString(uint32_t id);

// Numbers of the strings the data model shows.
namespace adr_string {
inline constexpr uint32_t kShareDeletePrompt = 112; // "%s is shared as %s. ..."
inline constexpr uint32_t kMemberCount = 61246;     // "(%d)"
inline constexpr uint32_t kServerTypeSmb = 61265;   // "Computer (SMB)"
inline constexpr uint32_t kServerTypeFtp = 61266;   // "Server (FTP)"
inline constexpr uint32_t kAppTitle = 0xE000;       // the application's name: message captions
} // namespace adr_string
