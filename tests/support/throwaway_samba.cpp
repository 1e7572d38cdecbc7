/*
 * Sets up a Samba server whose files live under one base folder, for a test running as root.
 * PrepareThrowawaySamba has to come first: it writes the configuration, gives the test its own
 * /etc and loopback, and adds the calling user. StartThrowawaySmbd relies on that configuration
 * and its log folder, and MakeThrowawayScanFolder on the uid handed out. These steps return an
 * empty string for success and a message for a failure.
 */
#include "tests/support/throwaway_samba.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/private_namespace.h"
#include "tests/support/run_tool.h"

namespace kv::test {

// Only builds the text. The folders named here are the ones PrepareThrowawaySamba creates, so a
// new one has to be added there as well.
std::string ThrowawaySmbConf(const std::string& base) {
    return "[global]\n"
           "netbios name = KVPEERTEST\n"
           "workgroup = KVTEST\n"
           "server role = standalone server\n"
           "security = user\n"
           "map to guest = never\n"
           "smb ports = " +
           std::to_string(kThrowawaySmbPort) +
           "\n"
           "interfaces = 127.0.0.1\n"
           "bind interfaces only = yes\n"
           "disable netbios = yes\n"
           "private dir = " +
           base +
           "/private\n"
           "state directory = " +
           base +
           "/state\n"
           "cache directory = " +
           base +
           "/cache\n"
           "lock directory = " +
           base +
           "/lock\n"
           "pid directory = " +
           base +
           "/pid\n"
           "ncalrpc dir = " +
           base +
           "/ncalrpc\n"
           "binddns dir = " +
           base +
           "/bind-dns\n"
           "log file = " +
           base +
           "/log/log.%m\n"
           "passdb backend = tdbsam:" +
           base +
           "/private/passdb.tdb\n"
           "usershare path = " +
           base +
           "/usershares\n"
           "usershare max shares = 20\n"
           "usershare allow guests = no\n"
           // The server is root and shares its callers' folders.
           "usershare owner only = no\n"
           "load printers = no\n"
           "printing = bsd\n"
           "printcap name = /dev/null\n"
           "disable spoolss = yes\n";
}

// base gets mode 0711 so that other users can pass through to the home below it without listing
// it.
std::string PrepareThrowawaySamba(const std::string& base, ScopedEnv& env, uid_t& caller) {
    ::chmod(base.c_str(), 0711);
    std::filesystem::create_directories(base + "/etc");
    // This must come before useradd, which then writes the account into the copy and not into the
    // machine's own /etc.
    if (std::string e = bind_copy_of_etc(base + "/etc"); !e.empty())
        return e;
    // Every throw-away smbd listens on the same port: tests running side by
    // side each get a loopback of their own.
    if (std::string e = private_loopback(); !e.empty())
        return e;
    // Samba wants its usershare folder owned by root with the sticky bit set, hence the 01770 once
    // the folders exist.
    for (const char* d : {"private", "state", "cache", "lock", "pid", "ncalrpc", "log", "bind-dns",
                          "usershares", "reg"})
        std::filesystem::create_directories(base + "/" + d);
    ::chmod((base + "/usershares").c_str(), 01770);
    ::chmod((base + "/private").c_str(), 0700);
    write_text(base + "/smb.conf", ThrowawaySmbConf(base));
    env.set("KV_REGISTRY_DIR", base + "/reg");
    // The calling user, with a home as Debian makes it (0700).
    auto made = run_tool({"useradd", "--create-home", "--home-dir", base + "/home", "--shell",
                          "/bin/bash", "kvcaller"});
    if (!made.ok())
        return "useradd kvcaller: " + made.err;
    // useradd picks the uid itself, so it is read back here. The record lies in storage that later
    // lookups may overwrite, and only the number is kept.
    const passwd* pw = ::getpwnam("kvcaller");
    if (!pw)
        return "no kvcaller";
    caller = pw->pw_uid;
    ::chmod((base + "/home").c_str(), 0700);
    // pkexec names its caller in this variable, so code that reads it takes kvcaller for the
    // calling user.
    env.set("PKEXEC_UID", std::to_string(caller));
    return "";
}

std::string StartThrowawaySmbd(const std::string& base, std::optional<BackgroundProcess>& smbd) {
    // -F keeps smbd in the foreground, so the process held in smbd is the server itself. smbd
    // stays filled when the start fails, and its owner ends it.
    smbd.emplace(
        std::vector<std::string>{"smbd", "-F", "--no-process-group", "-s", base + "/smb.conf"},
        std::vector<std::pair<std::string, std::string>>{}, base + "/log/smbd.stderr");
    // A process that did not start is not waited for, which saves the 60 seconds.
    if (!smbd->started() || !WaitForLoopbackPort(kThrowawaySmbPort, std::chrono::seconds(60)))
        return "smbd did not come up: " + read_text(base + "/log/smbd.stderr");
    return "";
}

std::string MakeThrowawayScanFolder(const std::string& base, uid_t caller, std::string& folder) {
    folder = base + "/home/scans";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return folder + ": " + ec.message();
    // The folder was made by root and is handed to the calling user here; the uid serves as the
    // group id too.
    if (::chown(folder.c_str(), caller, caller) != 0)
        return "chown " + folder;
    write_text(base + "/f", "scanned page\n");
    return "";
}

bool WaitForLoopbackPort(int port, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // Each try takes a new socket, since the state of one whose connect failed is unspecified.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace kv::test
