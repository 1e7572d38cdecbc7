// Names of the TWAIN codes, for logs and for the test source's script.
#pragma once

#include <optional>
#include <string>

#include "platform/twain/twain.h"

namespace kv::twain {

enum class NameKind { Group, Dat, Msg, Cap, ReturnCode, Condition, ItemType };

// "CONTROL", "CAPABILITY", "SET", "CAP_XFERCOUNT", "CHECKSTATUS", "BADVALUE",
// "UINT16": the code's name without its family prefix (capabilities keep
// theirs), or the number in hexadecimal when the code has no name here.
std::string CodeName(NameKind kind, uint32_t code);

// The reverse; also takes a decimal or 0x-prefixed number.
std::optional<uint32_t> CodeByName(NameKind kind, const std::string& name);

} // namespace kv::twain
