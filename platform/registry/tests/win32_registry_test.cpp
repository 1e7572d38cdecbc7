/*
 * Drives the Win32-style registry calls as a caller would, against hives in a private folder. Each
 * test creates its TempHives before its first registry call, since that points KV_REGISTRY_DIR at
 * the folder. Keys are created or opened, used through the returned handle and closed, and the
 * checks cover result codes as well as the sizes written back. The read-only test runs its calls
 * as an ordinary user and brings the outcome back as text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/registry/tests/registry_test_support.h"
#include "platform/registry/win32_registry.h"
#include "tests/support/unprivileged.h"

namespace {

using namespace kv::win32;
using kv::registry::test::TempHives;

// Follows one key from creation to the removal of a value. The steps build on each other: the
// enumeration indexes further down depend on which sets succeeded here and in what order.
TEST(Win32Registry, CreateSetQueryWithTheSizeProtocol) {
    TempHives hives;
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kelo Vekar\\Test", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const char folder[] = "/home/u/Scans";
    // sizeof counts the terminator, so 14 bytes are stored for the 13 characters.
    ASSERT_EQ(RegSetValueExA(key, "Output folder", 0, REG_SZ, (const BYTE*)folder, sizeof folder),
              ERROR_SUCCESS);
    DWORD res = 300;
    ASSERT_EQ(RegSetValueExA(key, "Resolution", 0, REG_DWORD, (const BYTE*)&res, 4), ERROR_SUCCESS);
    // Refused for its size before it reaches the store, so "Bad" takes no place in the enumeration
    // below.
    EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_DWORD, (const BYTE*)&res, 2),
              ERROR_INVALID_PARAMETER);
    // Without the terminator in the size, the stored string still ends in one.
    ASSERT_EQ(RegSetValueExA(key, "NoNul", 0, REG_SZ, (const BYTE*)"abc", 3), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The same path in other letter case must reach the existing key, not make a second one.
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\KELO VEKAR\\test", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Kelo Vekar\\Test", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // With no data buffer the call succeeds and reports just the type and the size needed.
    ASSERT_EQ(RegQueryValueExA(key, "output FOLDER", nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof folder);
    char small[4];
    size = sizeof small;
    // Four bytes cannot hold 14: the call fails, but size now tells the caller how much to
    // allocate.
    EXPECT_EQ(RegQueryValueExA(key, "Output folder", nullptr, &type, (BYTE*)small, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof folder);
    char buf[64];
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(key, "Output folder", nullptr, &type, (BYTE*)buf, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, folder);
    DWORD got = 0;
    size = sizeof got;
    ASSERT_EQ(RegQueryValueExA(key, "Resolution", nullptr, &type, (BYTE*)&got, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(got, 300u);
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(key, "NoNul", nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
    // Three bytes were passed in and a NUL was added when they were stored, hence four.
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, (BYTE*)buf, &size),
              ERROR_FILE_NOT_FOUND);

    // Values enumerate in the order they were first set, then the end.
    char name[64];
    DWORD name_size = sizeof name;
    // Index 1 is the second value set. The size goes in as the buffer's capacity and comes back as
    // the name's length without its NUL, 10 for "Resolution".
    ASSERT_EQ(RegEnumValueA(key, 1, name, &name_size, nullptr, &type, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "Resolution");
    EXPECT_EQ(name_size, 10u);
    EXPECT_EQ(type, REG_DWORD);
    // "Output folder" needs 14 bytes with its NUL, so a capacity of 4 is too small.
    name_size = 4;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    name_size = sizeof name;
    // Three values were stored, at indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(RegEnumValueA(key, 3, name, &name_size, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteValueA(key, "resolution"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Resolution"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nowhere", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // The variable still held the closed handle before this call; a failed open must clear it.
    EXPECT_EQ(key, nullptr);
}

// Keys are made out of order and in mixed case to show that enumeration sorts without regard to
// case: by plain byte order "alpha" would come last. Making "S\Bravo\Inner" also makes "Bravo".
TEST(Win32Registry, EnumeratesAndDeletesKeys) {
    TempHives hives;
    HKEY base = nullptr, tmp = nullptr;
    for (const char* sub : {"S\\Kilo", "S\\alpha", "S\\Bravo\\Inner"}) {
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &tmp, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(tmp);
    }
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "S", 0, KEY_ALL_ACCESS, &base), ERROR_SUCCESS);
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Set again on each pass, because the call replaces the capacity with the length of the
        // name.
        DWORD size = sizeof name;
        LONG r = RegEnumKeyExA(base, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        EXPECT_EQ(size, strlen(name));
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Bravo", "Kilo"}));
    // A key that still has subkeys is not deleted; once "Inner" is gone, the same delete works.
    EXPECT_EQ(RegDeleteKeyA(base, "bravo"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(base, "Bravo\\Inner"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(base, "Bravo"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(base), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

// Root may write everywhere, so the check runs as an unprivileged user.
TEST(Win32Registry, ReadOnlyHiveRefusesWriteAccess) {
    TempHives hives;
    const kv::test::UnprivilegedUser user = kv::test::unprivileged_user();
    // The user needs to own the folder to create the hive file in it.
    ASSERT_EQ(chown(hives.dir().c_str(), user.uid, user.gid), 0) << std::strerror(errno);
    const std::string machine = hives.machine_file();
    // Returns the first failure as text, and an empty string when all steps passed.
    std::string failure = kv::test::run_unprivileged([&machine]() -> std::string {
        // As root the write check would succeed whatever the file's mode, and the denials below
        // would not come.
        if (geteuid() == 0)
            return "the check would run as root";
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brindle", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return "the writable hive refused a new key";
        RegCloseKey(key);
        // Just the file loses write permission, not its folder, so the denials must come from the
        // hive file's own mode.
        if (chmod(machine.c_str(), 0444) != 0)
            return "chmod failed";
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brindle", 0, KEY_WRITE, &key) !=
            ERROR_ACCESS_DENIED)
            return "write access to a read-only hive was not denied";
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brindle", 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return "read access to a read-only hive was refused";
        RegCloseKey(key);
        // The path is new, so this checks that creation is refused, not merely the opening of an
        // existing key.
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_ACCESS_DENIED)
            return "a key was created in a read-only hive";
        return "";
    });
    EXPECT_EQ(failure, "");
}

} // namespace
