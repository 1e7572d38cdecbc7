// The accounts this server made, each with the caller it made it for. A
// system account (below 1000) that is not one of them is never touched, and
// only the caller that made one may delete it. They are kept in HKLM
// "Software\Kelo Vekar\Brantholm\Accounts" as NAME = DWORD uid, and the
// callers in "...\Brantholm\Creators" as NAME = DWORD uid of the caller.
#pragma once

#include <sys/types.h>

#include <string>

namespace brantholm {

// False when either record could not be written (neither is then kept).
bool RecordOwnAccount(const std::string& name, uid_t uid, uid_t creator);
bool IsOwnAccount(const std::string& name, uid_t uid);
// Whether caller made the account: an account recorded without its
// creator was made for nobody who can prove it.
bool IsOwnAccountOf(const std::string& name, uid_t uid, uid_t caller);
void ForgetOwnAccount(const std::string& name);

// Account numbers of people (not of the system): 1000 to 60000.
bool IsRegularUid(uid_t uid);

} // namespace brantholm
