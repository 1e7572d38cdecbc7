// Where the suite's own parts are: in the build tree for code that runs from
// it, else under the prefix the code is installed in. The prefix is found from
// the code's own place (the program's file, or the shared library that holds
// this copy of the code), so that a prefix moved elsewhere keeps working.
//
// Installed code never takes a part from the build tree: whoever can write
// where the tree was built (a shared folder, a path recreated after the tree
// is gone) would choose what an installed program runs.
#pragma once

#include <string>
#include <string_view>

namespace kv::paths {

// The folders of an install as configured: bindir and libdir relative to the
// prefix ("bin", "lib" or "lib/x86_64-linux-gnu"), prefix absolute.
struct InstallLayout {
    std::string prefix;
    std::string bindir;
    std::string libdir;
};

// The layout this code was configured with.
const InstallLayout& configured_layout();

// The prefix of a module that lies in `folder`: the folder without its
// <bindir>, <libdir> or <libdir>/kelovekar[/...] end; layout.prefix when the
// folder ends in none of them. "/" for a module installed under the root.
std::string prefix_of_module_folder(const std::string& folder, const InstallLayout& layout);

// True when `path` lies inside `folder` (both absolute, no "." or ".."
// parts); a name that merely starts with the folder's name does not count.
bool lies_below(std::string_view path, std::string_view folder);

// The rest ask about the calling module: the program, or the shared library
// that holds this copy of the code (hidden, so that every module keeps its
// own answer).

// True when the calling module lies in the build tree it was built in.
[[gnu::visibility("hidden")]] bool in_build_tree();

// The prefix the calling module is installed under.
[[gnu::visibility("hidden")]] std::string install_prefix();

// A part of the install: install_prefix() + "/" + relative (as CMake's
// CMAKE_INSTALL_* folders give it); an absolute path stays as it is.
[[gnu::visibility("hidden")]] std::string installed_path(std::string_view relative);

// The machine-wide configuration folder, <sysconfdir>/kelovekar as
// configured: /etc/kelovekar for the prefix /usr, <prefix>/etc/kelovekar for
// most others.
std::string machine_config_folder();

} // namespace kv::paths
