// The hive files on disk: where they live, reading them, and changing them
// safely while other processes do the same.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/registry/hive_file.h"

namespace kv::registry {

enum class Hive { current_user, local_machine };

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* hive_root_name(Hive h);

// The file that holds the hive, resolved from the environment on every call:
// $KV_REGISTRY_DIR/{user,machine}.reg when set, else
// $XDG_CONFIG_HOME/kelovekar/user.reg (default ~/.config) and
// <sysconfdir>/kelovekar/machine.reg (/etc/kelovekar for the prefix /usr,
// <prefix>/etc/kelovekar for most others).
std::string hive_file_path(Hive h);

// Calls read with the hive's current contents; the result is 0 or a Windows
// error number (1009 when the file is damaged, 5 when it cannot be read, 1012
// when it is not a regular file or larger than the store's cap of 64 MB). The
// file is opened without waiting and read under the cap, so a FIFO or a link
// to a device never blocks or floods the caller; such a file is reported
// once, with its path and the reason, while the fault lasts.
int32_t read_hive(Hive h, const std::function<void(const Node&)>& read);

// Why the hive's file could not be read at the last attempt ("not a regular
// file", "Permission denied", "damaged at line 3: ..."); empty when it was.
std::string hive_problem(Hive h);

// Runs change on the hive under the hive's lock, after reading the file anew.
// When change returns 0 and sets modified, the hive is written to a temporary
// file in the same folder, flushed, and renamed over the old one. A damaged
// file is renamed aside (and reported) first, so the change starts from an
// empty hive without losing the damaged text.
int32_t change_hive(Hive h, const std::function<int32_t(Node&, bool& modified)>& change);

// Where faults (damaged files, failed writes) are reported. The default sink
// writes to stderr and syslog. Returns the previous sink.
using ReportSink = std::function<void(const std::string&)>;
ReportSink set_report_sink(ReportSink sink);

} // namespace kv::registry
