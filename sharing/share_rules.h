// What the server accepts from its caller before it acts as root on it.
#pragma once

#include <string_view>

namespace brantholm {

// ^[A-Za-z_][A-Za-z0-9_.-]{0,31}$: what useradd and Samba both take.
bool IsValidUserName(std::u16string_view name);

// The editor's rules (not empty, no space at either end, not periods only,
// none of "/:|<>;,*?\[]+= and the double quote) and Samba's (no %, no
// leading -, at most 80 characters, none of its own sections "IPC$",
// "homes", "printers", "print$" and "global" in any case), and no control
// characters.
bool IsValidShareName(std::u16string_view name);

// A remark or an account comment: no control characters (they would start
// new lines in the files the tools write); a comment has no ':' either (the
// field separator of the account files).
bool IsValidRemark(std::u16string_view text);
bool IsValidComment(std::u16string_view text);

// A password goes to smbpasswd one line at a time: no NUL, CR or LF.
bool IsValidPassword(std::u16string_view text);

} // namespace brantholm
