/*
 * Makes a uniquely named folder and removes it again with the object.
 */
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace kv::test {

TempDir::TempDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // With the error code overload a failed cleanup does not throw out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

OpenTempDir::OpenTempDir(const std::string& prefix) : TempDir(prefix) {
    // If this throws, the TempDir base is already built, so its destructor removes the folder.
    if (::chmod(path().c_str(), 0777) != 0)
        throw std::runtime_error("chmod failed for " + path());
}

} // namespace kv::test
