// Where the TWAIN layer finds its parts, and the machine-wide settings of the
// sources. Every value lives under HKEY_LOCAL_MACHINE\Software\Kelo Vekar\TWAIN
// in the key store; a missing value falls back to the built-in default.
#pragma once

#include <optional>
#include <string>

namespace kv::twain {

// The key of the layer's settings (machine hive).
inline constexpr const char* kTwainKey = "Software\\Kelo Vekar\\TWAIN";

// A string value of kTwainKey (or of one of its sub-keys when subKey is not
// empty); nothing when the key store has none or holds no string there.
std::optional<std::string> ReadTwainSetting(const std::string& subKey, const std::string& name);

// The source-manager library: "SourceManager", else the library of this
// build for code that runs from the build tree, else the one installed
// beside the calling code (<prefix>/lib/libkvtwaindsm.so).
std::string SourceManagerPath();

// The folder of the data-source plugins: "SourceFolder", else the plugin
// folder of this build for code that runs from the build tree, else the one
// installed beside the calling code (<prefix>/lib/kelovekar/twain).
std::string SourceFolder();

} // namespace kv::twain
