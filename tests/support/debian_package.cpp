/*
 * Keeps a cache of unpacked packages, one folder for each package name. A request is answered from
 * the cache if the folder exists; otherwise the package is downloaded into a temporary folder,
 * extracted to a hidden staging folder and renamed to its final name.
 */
#include "tests/support/debian_package.h"

#include <filesystem>
#include <system_error>

#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace kv::test {

std::string unpacked_debian_package(const std::string& package, const std::string& cache,
                                    std::string* why) {
    const std::string root = cache + "/" + package;
    // The folder's existence is the whole test, so a cached package is reused whatever version the
    // sources now offer.
    if (fs::is_directory(root))
        return root;
    std::error_code ec;
    fs::create_directories(cache, ec);
    if (ec) {
        *why = "cannot make " + cache + ": " + ec.message();
        return "";
    }
    // Fetched and unpacked beside the cache, then renamed into it whole, so
    // that a run cut short leaves no half-unpacked package to be taken later.
    TempDir work("kv-deb");
    ToolOptions in_work;
    in_work.cwd = work.path();
    in_work.timeout = std::chrono::minutes(5);
    const ToolResult download = run_tool({"apt-get", "download", package}, in_work);
    std::string deb;
    for (const auto& e : fs::directory_iterator(work.path()))
        if (e.path().extension() == ".deb")
            deb = e.path().string();
    if (!download.ok() || deb.empty()) {
        *why = "apt-get download " + package + " failed: " + download.err;
        return "";
    }
    // Staged inside the cache because a rename cannot cross file systems, and the temporary folder
    // may be on another one.
    const std::string unpacked = cache + "/." + package + ".unpacking";
    fs::remove_all(unpacked, ec);
    const ToolResult unpack = run_tool({"dpkg-deb", "-x", deb, unpacked}, in_work);
    if (!unpack.ok()) {
        *why = "dpkg-deb -x " + deb + " failed: " + unpack.err;
        return "";
    }
    // Renaming onto a folder that already has files fails, which is how a run that finished
    // earlier shows itself.
    fs::rename(unpacked, root, ec);
    if (ec && fs::is_directory(root)) {
        // Another run got there first.
        fs::remove_all(unpacked, ec);
    } else if (ec) {
        *why = "cannot rename " + unpacked + " to " + root + ": " + ec.message();
        return "";
    }
    return root;
}

} // namespace kv::test
