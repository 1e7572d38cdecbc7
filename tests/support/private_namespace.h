#pragma once

#include <functional>
#include <string>

namespace kv::test {

// Runs `body` as root in a forked child with a private mount namespace and
// a private process namespace whose first process it is (unshare -mpf): the
// mounts it makes are gone when it ends, and so is every process it started,
// daemons included. /proc is mounted afresh for the new process namespace.
// The answer comes back as in run_unprivileged: empty when all went well.
// `body` must not use the test framework's assertions.
std::string run_in_private_namespace(const std::function<std::string()>& body);

// Inside such a namespace: a copy of /etc in copy_dir (made with cp -a),
// bound over /etc, so that accounts and settings can change freely. Returns
// what went wrong, or "".
std::string bind_copy_of_etc(const std::string& copy_dir);

// Runs body as run_in_private_namespace does, over a copy of /etc bound over
// /etc: folders it makes below /etc are root's, in root's folders, wherever
// the temporary folder lies. It runs twice, with TMPDIR at /tmp and at a new
// folder anyone may write to (no sticky bit), so that a test shows it does not
// depend on where the temporary folder is. The answers, each after the TMPDIR
// it came under, or "" when both went well.
std::string run_over_root_folders(const std::function<std::string()>& body);

// Inside such a namespace: a new tmpfs over path. Returns "" or the error.
std::string mount_tmpfs(const std::string& path, const std::string& options = "mode=0755");

// Inside such a namespace: binds source over target. Returns "" or the error.
std::string bind_mount(const std::string& source, const std::string& target);

// Inside such a namespace: `path` as a new, empty folder that the namespace
// alone sees, for a folder of the machine (such as its key store's). Below
// /etc it lives in bind_copy_of_etc's copy (bind that first); elsewhere a
// new tmpfs over its parent folder holds it. Returns "" or the error.
std::string private_empty_folder(const std::string& path);

// Inside such a namespace: a network namespace of its own with its loopback
// up, so that servers of tests running side by side can each listen on the
// same port of 127.0.0.1. Filesystem sockets (an X display's) still reach
// out; abstract ones do not. Returns "" or the error.
std::string private_loopback();

} // namespace kv::test
