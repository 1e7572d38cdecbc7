// The one trust check for libraries a process loads into itself: owners and
// write bits of the file and of every folder up to "/", links judged by what
// they point to, and loading from the descriptor that was judged.
//
// The folders judged lie below a copy of /etc in a private mount namespace,
// so that they are root's whatever the temporary folder is; every test runs
// with the temporary folder at /tmp and at a folder anyone may write to.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/paths/trusted_file.h"
#include "tests/support/private_namespace.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kv::paths::TrustedOwners;

// Runs body over a copy of the test library in root's folder /etc/<name>
// (the folder and the file its arguments); the answers, "" when all went well.
std::string over_root_library(
    const std::string& name,
    const std::function<std::string(const std::string& dir, const std::string& file)>& body) {
    return kv::test::run_over_root_folders([&]() -> std::string {
        const std::string dir = "/etc/" + name, file = dir + "/m.so";
        fs::create_directories(dir);
        fs::copy_file(KV_TEST_TRUST_MODULE, file);
        std::string answer = body(dir, file);
        fs::remove_all("/etc/" + name.substr(0, name.find('/')));
        return answer;
    });
}

TEST(ModuleTrust, RootOwnedAndNotWritableByOthers) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing owners needs root";
    const std::string answer = over_root_library(
        "kv-trust-test/sub", [](const std::string& sub, const std::string& file) -> std::string {
            auto sound = [&] {
                ::chmod(file.c_str(), 0644);
                ::chown(file.c_str(), 0, 0);
                ::chmod(sub.c_str(), 0755);
                ::chown(sub.c_str(), 0, 0);
            };
            struct Case {
                const char* what;
                std::function<void()> change;
                bool trusted;
            } cases[] = {
                {"root's file in root's folders", [] {}, true},
                {"writable by the group", [&] { ::chmod(file.c_str(), 0664); }, false},
                {"writable by anyone", [&] { ::chmod(file.c_str(), 0646); }, false},
                {"owned by someone else", [&] { ::chown(file.c_str(), 65534, 65534); }, false},
                {"in a folder anyone may write to", [&] { ::chmod(sub.c_str(), 0777); }, false},
                {"in a folder the group may write to", [&] { ::chmod(sub.c_str(), 0775); }, false},
                {"in a folder someone else owns", [&] { ::chown(sub.c_str(), 65534, 0); }, false},
                {"in root's sticky folder anyone may write to",
                 [&] { ::chmod(sub.c_str(), 01777); }, true},
                {"in someone else's sticky folder",
                 [&] {
                     ::chmod(sub.c_str(), 01777);
                     ::chown(sub.c_str(), 65534, 0);
                 },
                 false},
                {"a sticky file anyone may write to", [&] { ::chmod(file.c_str(), 01666); }, false},
            };
            std::string problems;
            for (const Case& c : cases) {
                sound();
                c.change();
                std::string why;
                if (kv::paths::file_is_trusted(file, TrustedOwners::root, &why) != c.trusted)
                    problems += std::string(c.what) + ": " + (why.empty() ? "trusted" : why) + "\n";
            }
            // A link is judged by what it points to, wherever the link lies.
            sound();
            kv::test::OpenTempDir links;
            const std::string link = links.path() + "/m.so";
            ::symlink(file.c_str(), link.c_str());
            std::string resolved;
            if (!kv::paths::file_is_trusted(link, TrustedOwners::root, nullptr, &resolved) ||
                resolved != file)
                problems += "a link to root's file: " + resolved + "\n";
            const std::string open_copy = links.path() + "/copy.so";
            fs::copy_file(file, open_copy);
            if (kv::paths::file_is_trusted(open_copy, TrustedOwners::root))
                problems += "a file in a folder anyone may write to passed\n";
            return problems;
        });
    EXPECT_EQ(answer, "");
}

TEST(ModuleTrust, OwnersAcceptedBesideRoot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const std::string answer = over_root_library(
        "kv-trust-owner", [](const std::string& dir, const std::string& file) -> std::string {
            ::chown(dir.c_str(), 65534, 65534);
            ::chown(file.c_str(), 65534, 65534);
            std::string problems;
            // Judged as user 65534: its own folder passes for itself, not for root alone.
            if (::setegid(65534) != 0 || ::seteuid(65534) != 0)
                return "cannot act as 65534";
            if (!kv::paths::file_is_trusted(file, TrustedOwners::root_or_self))
                problems += "the user's own file refused\n";
            if (kv::paths::file_is_trusted(file, TrustedOwners::root))
                problems += "the user's file passed for root alone\n";
            if (::seteuid(0) != 0 || ::setegid(0) != 0)
                return "cannot return to root";
            if (kv::paths::file_is_trusted(file, TrustedOwners::root_or_self))
                problems += "another user's file passed\n";
            return problems;
        });
    EXPECT_EQ(answer, "");
}

TEST(ModuleTrust, LoadsFromTheDescriptorItJudged) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root's folders need root";
    const std::string answer = over_root_library(
        "kv-trust-load", [](const std::string& dir, const std::string& file) -> std::string {
            std::string problems, why;
            void* handle = kv::paths::load_trusted_library(file, TrustedOwners::root, &why);
            using Answer = int (*)();
            auto answer = handle
                              ? reinterpret_cast<Answer>(::dlsym(handle, "kv_trust_module_answer"))
                              : nullptr;
            if (!answer || answer() != 42)
                problems += "root's library did not load: " + why + "\n";
            // Another file loaded after it is that file, not the library that
            // came first under the same descriptor number.
            kv::test::OpenTempDir open;
            const std::string exposed = open.path() + "/m.so";
            fs::copy_file(file, exposed);
            struct Case {
                const char* what;
                std::string path;
                int error;
            } cases[] = {
                {"in a folder anyone may write to", exposed, EACCES},
                {"missing", dir + "/missing.so", ENOENT},
                {"relative", "m.so", ENOENT},
                {"not a library", "/etc/passwd", ENOEXEC},
            };
            for (bool unloaded : {false, true}) {
                if (unloaded && handle && !kv::paths::unload_trusted_library(handle))
                    problems += "root's library did not unload\n";
                for (const Case& c : cases) {
                    errno = 0;
                    if (void* h =
                            kv::paths::load_trusted_library(c.path, TrustedOwners::root, &why)) {
                        problems += std::string(c.what) + ": loaded\n";
                        kv::paths::unload_trusted_library(h);
                    } else if (errno != c.error) {
                        problems += std::string(c.what) + ": errno " + std::to_string(errno) + " " +
                                    why + "\n";
                    }
                }
            }
            return problems;
        });
    EXPECT_EQ(answer, "");
}

} // namespace
