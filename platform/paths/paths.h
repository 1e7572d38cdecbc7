// Where things live: the program's own file, the user's folders (XDG), and
// private temporary folders.
#pragma once

#include <string>

namespace kv::paths {

// The running program's file (/proc/self/exe) and its folder; "" when unknown.
std::string program_path();
std::string program_folder();

// The user's documents folder: XDG_DOCUMENTS_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else $HOME/Documents.
std::string documents_folder();

// Per-user application data: $XDG_DATA_HOME/kelovekar (default
// ~/.local/share/kelovekar), and configuration: $XDG_CONFIG_HOME/kelovekar.
// Neither is created here.
std::string app_data_folder();
std::string config_folder();

// Per-user state and logs: $XDG_STATE_HOME/kelovekar (default
// ~/.local/state/kelovekar); not created here.
std::string state_folder();

// The file of the loaded module (program or shared library) that holds
// address, from dladdr; "" when unknown. Its folder: module_folder().
std::string module_path(const void* address);
std::string module_folder(const void* address);

// Creates path and any missing parent folders, each new one with mode 0700.
// True when path is a folder afterwards (errno set otherwise).
bool make_private_folders(const std::string& path);

// The temporary folder: $TMPDIR when it names a folder, else /tmp.
std::string temp_folder();

// Creates a new folder of mode 0700 in the temporary folder, named
// <prefix>XXXXXX; returns its path, or "" (errno set) on failure.
std::string make_private_temp_folder(const std::string& prefix);

} // namespace kv::paths
