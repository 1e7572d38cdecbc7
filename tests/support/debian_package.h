// Debian packages unpacked for a test rather than installed: a daemon's
// package, whose install would start the daemon on the machine. The package
// is fetched with apt-get download (the candidate version of the machine's
// sources) and unpacked with dpkg-deb into a cache folder of the build tree,
// which later runs reuse.
#pragma once

#include <string>

namespace kv::test {

// The folder that holds the unpacked files of `package` (its usr/, etc/, ...)
// below `cache`; "" with `why` saying what failed (apt-get could not fetch
// the package, dpkg-deb could not unpack it).
std::string unpacked_debian_package(const std::string& package, const std::string& cache,
                                    std::string* why);

} // namespace kv::test
