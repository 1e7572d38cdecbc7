/*
 * Builds certificates with a Python script and the openssl tool, then lays them out as stores and
 * servers for tests. TestPki::shared() makes a folder once, under a lock, and keeps it in a cache;
 * a TestPki then hands out paths and serials read from the folder's manifest. PkiStores copies
 * files from a TestPki into a private folder of its own. RevocationServers goes the other way
 * round: its servers start first, because the certificates must name their ports, and its PKI is
 * made last. Tool failures turn into exceptions through must(), except in asn1parse_lines().
 */
#include "tests/support/test_pki.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"

namespace kv::test {

namespace fs = std::filesystem;

namespace {

const std::string kScript = std::string(KV_SUPPORT_DIR) + "/make_pki.py";
const std::string kResponder = std::string(KV_SUPPORT_DIR) + "/ocsp_responder.py";

// Puts both output streams into the exception, standard error first, so the tool's own message
// reaches the test report.
void must(const ToolResult& r, const std::string& what) {
    if (!r.ok()) {
        throw std::runtime_error(what + " failed: " + r.err + r.out);
    }
}

void run_openssl(const std::vector<std::string>& args, const std::string& what) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    must(run_tool(argv), what);
}

// A certificate issued by openssl itself from a new P-256 key.
void openssl_leaf(const std::string& dir, const std::string& name, const std::string& subject,
                  const std::string& ca, const std::string& serial,
                  const std::string& extensions = "") {
    // Four files share this base name, made in order: the key, the request signed with it, the
    // certificate the CA issues from the request, and its DER copy. The CA's .pem and .key must
    // already be in dir. An extension text adds a fifth file, .ext, because openssl takes
    // extensions from a file.
    const std::string base = dir + "/" + name;
    run_openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                 base + ".key"},
                "openssl genpkey " + name);
    run_openssl({"req", "-new", "-key", base + ".key", "-subj", subject, "-out", base + ".csr"},
                "openssl req " + name);
    std::vector<std::string> args = {"x509",        "-req",
                                     "-in",         base + ".csr",
                                     "-CA",         dir + "/" + ca + ".pem",
                                     "-CAkey",      dir + "/" + ca + ".key",
                                     "-set_serial", serial,
                                     "-days",       "30",
                                     "-sha256",     "-out",
                                     base + ".pem"};
    if (!extensions.empty()) {
        write_text(base + ".ext", extensions);
        args.push_back("-extfile");
        args.push_back(base + ".ext");
    }
    run_openssl(args, "openssl x509 -req " + name);
    run_openssl({"x509", "-in", base + ".pem", "-outform", "DER", "-out", base + ".der"},
                "openssl x509 -outform DER " + name);
}

std::string script_version() {
    // Hashing the script together with this source gives the cache folder a new name whenever
    // either changes, so certificates made by older code are not picked up.
    std::string text = read_text(kScript) + read_text(KV_SUPPORT_DIR "/test_pki.cpp");
    std::ostringstream v;
    v << std::hex << std::hash<std::string>{}(text);
    return v.str();
}

void make_shared(const std::string& out) {
    fs::create_directories(out);
    // This run has to come first: the openssl leaves below are signed with the inter and root keys
    // it leaves in the folder.
    must(run_tool({python(), kScript, out, "http://127.0.0.1:9/crl", "http://127.0.0.1:9/ocsp"}),
         "make_pki.py");
    openssl_leaf(out, "leaf_s1234", "/C=JP/CN=Serial 1234", "inter", "0x1234");
    openssl_leaf(out, "leaf_s80", "/C=JP/CN=Serial 80", "inter", "0x80");
    // The extension value is a DER bit string (tag 03) of length 01 whose one byte, 00, is the
    // count of unused bits: key usage is present but has no bit set.
    openssl_leaf(out, "leaf_kuempty", "/C=JP/CN=Empty Key Usage", "inter", "0x5E",
                 "2.5.29.15 = critical,DER:03:01:00\n");
    // Without extensions openssl makes version 1 certificates.
    openssl_leaf(out, "inter_v1", "/C=JP/CN=Kelo Vekar Version 1 CA", "root", "0x51");
    // Needs the inter_v1 certificate and key from the call before.
    openssl_leaf(out, "leaf_v1", "/C=JP/CN=Under Version 1", "inter_v1", "0x52");
    // Runs last, so that the openssl certificates are already in the folder when the manifest is
    // made.
    must(run_tool({python(), kScript, out, "-", "-", "--manifest"}), "make_pki.py --manifest");
}

// A free loopback port at this moment.
int free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the kernel to pick a free one;
    // getsockname() then tells which. The socket is closed before returning, so the port is not
    // reserved and the caller must be ready to lose it. Returns -1 on failure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = -1;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
        port = ntohs(a.sin_port);
    }
    if (s >= 0) {
        ::close(s);
    }
    return port;
}

bool accepts(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A completed connect is enough to show that something listens on the port; nothing is sent.
    bool ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0) {
        ::close(s);
    }
    return ok;
}

} // namespace

const TestPki& TestPki::shared() {
    static std::once_flag once;
    static std::unique_ptr<TestPki> pki;
    // call_once covers the threads of this process and the file lock covers other processes. If
    // the lambda throws, the once flag stays unset and the next call tries again.
    std::call_once(once, [] {
        const std::string cache = KV_TEST_PKI_CACHE;
        fs::create_directories(cache);
        const std::string ready = cache + "/pki-" + script_version();
        // A flock lasts as long as a descriptor for this opening stays open, so O_CLOEXEC keeps
        // the tools started below from inheriting it and holding the lock.
        int lock = ::open((cache + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
            throw std::runtime_error("cannot lock " + cache);
        }
        struct stat st {};
        // Seven days is well inside the 30 days that openssl_leaf() gives its certificates, so a
        // cached folder is replaced before those expire.
        const bool fresh = ::stat((ready + "/manifest.json").c_str(), &st) == 0 &&
                           std::time(nullptr) - st.st_mtime < 7 * 24 * 3600;
        if (!fresh) {
            std::error_code ec;
            // Clears folders of other versions and also a stale one under the current name, since
            // the rename below cannot replace a folder that has files in it.
            for (const auto& e : fs::directory_iterator(cache, ec)) {
                if (e.path().filename().string().rfind("pki-", 0) == 0) {
                    fs::remove_all(e.path(), ec);
                }
            }
            // The PKI is made under a name without the "pki-" prefix and renamed when complete, so
            // a run that fails halfway never leaves a folder that looks ready. The process id
            // keeps the name apart from other processes; a leftover from an earlier process with
            // the same id is removed first.
            const std::string work = cache + "/making-" + std::to_string(::getpid());
            fs::remove_all(work, ec);
            make_shared(work);
            fs::rename(work, ready);
        }
        ::close(lock);
        pki = std::make_unique<TestPki>(ready);
    });
    return *pki;
}

TestPki::TestPki(std::string folder) : folder_(std::move(folder)) {
    // manifest.json: {"serials": {"name": "HEX", ...}}; read without a JSON library.
    const std::string text = read_text(folder_ + "/manifest.json");
    // Without "serials" both searches give npos, the loop is skipped and the check at the end
    // throws.
    size_t at = text.find('{', text.find("\"serials\""));
    while (at != std::string::npos) {
        // Takes four quotes per entry: for "root": "5E", k0 and k1 enclose root, v0 and v1 enclose
        // 5E. Closing braces are not looked at, so quoted text after the serials would be read as
        // more entries, and escaped quotes are not understood.
        size_t k0 = text.find('"', at + 1);
        if (k0 == std::string::npos) {
            break;
        }
        size_t k1 = text.find('"', k0 + 1);
        size_t v0 = text.find('"', k1 + 1);
        size_t v1 = text.find('"', v0 + 1);
        // After a failed search npos + 1 wraps to 0 and the next search starts over from the
        // beginning, so a valid v1 alone proves nothing and all three are checked.
        if (k1 == std::string::npos || v0 == std::string::npos || v1 == std::string::npos) {
            break;
        }
        serials_[text.substr(k0 + 1, k1 - k0 - 1)] = text.substr(v0 + 1, v1 - v0 - 1);
        at = v1;
    }
    if (serials_.empty()) {
        throw std::runtime_error("no manifest in " + folder_);
    }
}

std::vector<uint8_t> TestPki::der(const std::string& name) const {
    std::vector<uint8_t> bytes = read_bytes(der_path(name));
    // An empty result counts as a missing certificate, so a mistyped name fails here.
    if (bytes.empty()) {
        throw std::runtime_error("no certificate " + name + " in " + folder_);
    }
    return bytes;
}

std::string TestPki::serial(const std::string& name) const {
    auto it = serials_.find(name);
    if (it == serials_.end()) {
        throw std::runtime_error("no serial for " + name);
    }
    std::string hex = it->second;
    // Pads to whole bytes first, then adds a zero byte if the top bit is set, as DER does to keep
    // a number positive. "80" becomes "0080", "1234" stays, and "F00" becomes "0F00" with no extra
    // byte. Letters sort after '8' in ASCII, so the comparison covers A to F too.
    if (hex.size() % 2) {
        hex = "0" + hex;
    }
    if (hex[0] >= '8') {
        hex = "00" + hex;
    }
    return hex;
}

PkiStores::PkiStores(const TestPki& pki) : pki_(pki), dir_("kvpki") {
    for (const char* store : {"MY", "AddressBook", "CA", "ROOT"}) {
        fs::create_directories(dir_.path() + "/" + store);
    }
    // The variable is set once the stores exist. env_ is declared after dir_ and so is destroyed
    // first, before the folder is removed.
    env_.set("KV_PKI_DIR", dir_.path());
}

void PkiStores::add(const std::string& store, const std::string& name, bool pem) {
    // The flag picks the source file and the extension together, so the name in the store matches
    // the encoding.
    const std::string source = pem ? pki_.pem(name) : pki_.der_path(name);
    fs::copy_file(source, dir_.path() + "/" + store + "/" + name + (pem ? ".pem" : ".der"),
                  fs::copy_options::overwrite_existing);
}

void PkiStores::add_with_key(const std::string& name) {
    // The key goes beside the certificate under the same base name.
    add("MY", name);
    const std::string key = dir_.path() + "/MY/" + name + ".key";
    fs::copy_file(pki_.key(name), key, fs::copy_options::overwrite_existing);
    // Keys that others may read are not used.
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
}

void PkiStores::add_crl(const std::string& name, const std::string& file) {
    // Another file name lets a list be stored beside, or in place of, one already there.
    fs::copy_file(pki_.crl(name), dir_.path() + "/CA/" + (file.empty() ? name : file) + ".crl",
                  fs::copy_options::overwrite_existing);
}

void PkiStores::remove(const std::string& store, const std::string& file) {
    // Takes the full file name with its extension; a file that is not there is no error.
    fs::remove(dir_.path() + "/" + store + "/" + file);
}

void PkiStores::add_trust() {
    // One certificate goes in as PEM and the other as DER, so this trust uses both encodings.
    add("ROOT", "root", true);
    add("CA", "inter");
}

void PkiStores::add_fillers(const std::string& store, int count) {
    must(run_tool({python(), kScript, dir_.path() + "/" + store, "-", "-", "--filler",
                   std::to_string(count)}),
         "make_pki.py --filler");
}

RevocationServers::RevocationServers() : dir_("kvrevocation") {
    const std::string pki = dir_.path() + "/pki";
    const std::string crls = dir_.path() + "/crls"; // served: the lists and nothing else
    fs::create_directories(pki);
    fs::create_directories(crls);
    const std::string port_file = dir_.file("ocsp.port");
    const std::string status_file = dir_.file("status.json");
    // Written before the responder starts, as its path is passed on the command line.
    write_text(status_file, "{}");
    ocsp_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{python(), kResponder, port_file, pki, status_file},
        std::vector<std::pair<std::string, std::string>>{}, dir_.file("ocsp.err"));
    int ocsp_port = -1;
    // Waits about ten seconds at most for the responder to write its port, and stops early if it
    // exits. Text that is not a number gives 0, which ends the loop and fails the check below.
    for (int i = 0; i < 1000 && ocsp_port < 0 && ocsp_->running(); ++i) {
        std::string text = read_text(port_file);
        if (!text.empty()) {
            ocsp_port = std::atoi(text.c_str());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (ocsp_port <= 0) {
        throw std::runtime_error("the OCSP responder did not start: " +
                                 read_text(dir_.file("ocsp.err")));
    }
    // http.server takes the port it is given: a free one is chosen, and
    // another when something else took it in between.
    int crl_port = -1;
    // Assigning crl_ drops the process of the previous attempt. A server that cannot bind its port
    // exits, which ends the inner wait early and leads to a new port.
    for (int attempt = 0; attempt < 5 && crl_port < 0; ++attempt) {
        int port = free_port();
        // python3 -m http.server --bind 127.0.0.1, ended by itself after ten
        // minutes should this process die without killing it.
        const std::string serve =
            "import os, runpy, sys, threading\n"
            "threading.Timer(600, os._exit, (0,)).start()\n"
            "sys.argv = ['http.server', '--bind', '127.0.0.1', sys.argv[1], '--directory', "
            "sys.argv[2]]\n"
            "runpy.run_module('http.server', run_name='__main__')\n";
        crl_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{python(), "-c", serve, std::to_string(port), crls},
            std::vector<std::pair<std::string, std::string>>{}, dir_.file("crl.err"));
        for (int i = 0; i < 1000 && crl_->running(); ++i) {
            if (accepts(port)) {
                crl_port = port;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (crl_port < 0) {
        throw std::runtime_error("the CRL server did not start: " +
                                 read_text(dir_.file("crl.err")));
    }
    crl_base_ = "http://127.0.0.1:" + std::to_string(crl_port);
    // Both ports are known only now, and the certificates carry them, so the PKI cannot be made
    // any earlier.
    must(run_tool({python(), kScript, pki, crl_base_,
                   "http://127.0.0.1:" + std::to_string(ocsp_port) + "/", "--small"}),
         "make_pki.py --small");
    // The server has been running over an empty folder; it looks files up per request, so lists
    // copied in now are served. The keys stay outside, in the pki folder.
    for (const char* list : {"inter.crl", "root.crl"}) {
        fs::copy_file(pki + "/" + list, crls + "/" + list);
    }
    pki_ = std::make_unique<TestPki>(pki);
}

void RevocationServers::set_ocsp_status(const std::string& name, const std::string& status) {
    std::string hex = pki_->serial(name);
    // Drops the padding and sign byte that serial() adds, so "0080" becomes "80", but keeps at
    // least one digit.
    while (hex.size() > 1 && hex[0] == '0') {
        hex.erase(0, 1);
    }
    // Earlier settings stay in the map and are written again each time, so setting one certificate
    // does not reset the others.
    statuses_[hex] = status;
    std::string json = "{";
    for (const auto& [k, v] : statuses_) {
        // A size above 1 means an entry follows the opening brace and a comma is due. Nothing is
        // escaped, so a status must not contain quotes or backslashes.
        json += (json.size() > 1 ? ", \"" : "\"") + k + "\": \"" + v + "\"";
    }
    json += "}";
    const std::string file = dir_.file("status.json");
    write_text(file + ".tmp", json);
    // Renaming within one folder swaps the file in a single step, so a reader sees the old text or
    // the new, not a half-written one.
    fs::rename(file + ".tmp", file);
}

std::vector<std::string> asn1parse_lines(const std::string& der_path) {
    // The exit code is not looked at: for input openssl cannot parse, the caller gets the lines
    // printed before the failure, possibly none.
    ToolResult r = run_tool({"openssl", "asn1parse", "-inform", "DER", "-in", der_path});
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace kv::test
