// A Samba of a test's own, for tests that run as root inside
// run_in_private_namespace: a configuration whose every file lives under a
// base folder and whose smbd (when the test starts one) listens on
// 127.0.0.1:1445 only, over a private copy of /etc, with a calling user of
// the test's own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/background_process.h"
#include "tests/support/scoped_env.h"

namespace kv::test {

inline constexpr int kThrowawaySmbPort = 1445;

// The configuration for base.
std::string ThrowawaySmbConf(const std::string& base);

// Inside the namespace: a loopback of its own, base's folders, /etc copied
// and bound over, the configuration in base + "/smb.conf", KV_REGISTRY_DIR
// base + "/reg", and the calling user "kvcaller" with a 0700 home in base + "/home", named by
// PKEXEC_UID. "" or what went wrong.
std::string PrepareThrowawaySamba(const std::string& base, ScopedEnv& env, uid_t& caller);

// Starts smbd over base's configuration into smbd and waits until it
// listens: "" or what went wrong, with its own messages.
std::string StartThrowawaySmbd(const std::string& base, std::optional<BackgroundProcess>& smbd);

// The calling user's folder for scans, base + "/home/scans" (into folder),
// and a small file base + "/f" to put there: "" or what went wrong.
std::string MakeThrowawayScanFolder(const std::string& base, uid_t caller, std::string& folder);

// Whether something accepts connections on 127.0.0.1:port within limit.
bool WaitForLoopbackPort(int port, std::chrono::seconds limit);

} // namespace kv::test
