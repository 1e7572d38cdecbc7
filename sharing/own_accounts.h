// The accounts this server made. A system account (below 1000) that is not
// one of them is never touched, and only they are deleted. They are kept in
// HKLM "Software\Kelo Vekar\Brantholm\Accounts" as NAME = DWORD uid.
#pragma once

#include <sys/types.h>

#include <string>

namespace brantholm {

bool RecordOwnAccount(const std::string& name, uid_t uid);
bool IsOwnAccount(const std::string& name, uid_t uid);
void ForgetOwnAccount(const std::string& name);

// Account numbers of people (not of the system): 1000 to 60000.
bool IsRegularUid(uid_t uid);

} // namespace brantholm
