/*
 * Works out names for folder sharing: it splits network folder addresses, checks and draws share
 * names, draws scan-user names and passwords, finds the share that already covers a folder, and
 * reads the system settings that bear on sharing. SMB URLs, GVfs mount paths and UNC paths end in
 * the same server, share and rest parts, through SplitUncPath. Random names come from a
 * RandomSource the caller passes in, while password characters come straight from
 * SecureRandomBelow. The functions keep no state between calls.
 */
#include "AddressBook/share/share_functions.h"

#include <limits.h>
#include <stdlib.h>

#include <openssl/rand.h>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "base/ascii.h"
#include "platform/netshare/command.h"
#include "platform/netshare/listing.h"
#include "platform/registry/registry.h"
#include "platform/ui/shell_open.h"

namespace {

constexpr std::u16string_view kUpper = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::u16string_view kLetters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::u16string_view kDigits = u"0123456789";
constexpr std::u16string_view kReserved = u"\"/:|<>;,*?\\[]+=";
constexpr int kTries = 100;

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The URL's %XX escapes undone (as UTF-8 bytes); a stray "%" stays.
std::u16string Unescape(std::u16string_view text) {
    // Collected as bytes because one character may span several escapes: "%C3%A9" becomes two
    // bytes that only together make one letter.
    std::string bytes;
    const std::string utf8 = Utf16ToUtf8(text);
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '%' && i + 2 < utf8.size()) {
            const int hi = HexValue(char16_t(utf8[i + 1]));
            const int lo = HexValue(char16_t(utf8[i + 2]));
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(utf8[i]);
    }
    return Utf8ToUtf16(bytes);
}

// The folders below the share, joined by backslashes, without empty ones at the ends.
std::u16string DeviceRest(std::u16string_view rest) {
    // Escapes are undone first, so an escaped slash also turns into a backslash: "/in/a%20b/"
    // becomes "in\a b".
    std::u16string out = Unescape(rest);
    for (char16_t& c : out)
        if (c == u'/')
            c = u'\\';
    while (!out.empty() && out.front() == u'\\')
        out.erase(out.begin());
    while (!out.empty() && out.back() == u'\\')
        out.pop_back();
    return out;
}

struct Parts {
    std::u16string server, share, rest;
};

// "smb://[user@]server/share[/rest]".
bool SplitSmbUrl(std::u16string_view text, Parts& p) {
    constexpr std::u16string_view kScheme = u"smb://";
    if (text.size() <= kScheme.size())
        return false;
    if (!kv::ascii_starts_with_nocase(text, kScheme))
        return false;
    std::u16string_view body = text.substr(kScheme.size());
    const size_t slash = body.find(u'/');
    if (slash == std::u16string_view::npos)
        return false;
    std::u16string_view host = body.substr(0, slash);
    if (const size_t at = host.rfind(u'@'); at != std::u16string_view::npos)
        host = host.substr(at + 1);
    std::u16string_view after = body.substr(slash + 1);
    const size_t next = after.find(u'/');
    const std::u16string_view share = after.substr(0, next);
    if (host.empty() || share.empty())
        return false;
    p.server = Unescape(host);
    p.share = Unescape(share);
    p.rest = next == std::u16string_view::npos ? u"" : DeviceRest(after.substr(next + 1));
    return true;
}

// ".../gvfs/smb-share:server=S,share=N[,user=U]/rest".
bool SplitGvfs(std::u16string_view text, Parts& p) {
    constexpr std::u16string_view kMount = u"/gvfs/smb-share:";
    const size_t at = text.find(kMount);
    if (at == std::u16string_view::npos)
        return false;
    std::u16string_view body = text.substr(at + kMount.size());
    const size_t slash = body.find(u'/');
    std::u16string_view keys = body.substr(0, slash);
    Parts found;
    // Pairs may come in any order, keys other than server and share are passed over, and a
    // repeated key keeps its last value.
    while (!keys.empty()) {
        const size_t comma = keys.find(u',');
        const std::u16string_view pair = keys.substr(0, comma);
        const size_t eq = pair.find(u'=');
        if (eq != std::u16string_view::npos) {
            const std::u16string_view key = pair.substr(0, eq);
            if (key == u"server")
                found.server = Unescape(pair.substr(eq + 1));
            else if (key == u"share")
                found.share = Unescape(pair.substr(eq + 1));
        }
        keys = comma == std::u16string_view::npos ? std::u16string_view() : keys.substr(comma + 1);
    }
    if (found.server.empty() || found.share.empty())
        return false;
    found.rest = slash == std::u16string_view::npos ? u"" : DeviceRest(body.substr(slash + 1));
    // Gathered in a local first, so p stays as it was when the text does not fit, as in
    // SplitSmbUrl.
    p = std::move(found);
    return true;
}

// Eight characters, each from the first alphabet or the digits with equal
// chance; false when random failed.
bool EightFrom(std::u16string_view letters, const RandomSource& random, std::u16string& out) {
    out.clear();
    for (int i = 0; i < 8; ++i) {
        const std::optional<uint32_t> kind = random(2);
        if (!kind)
            return false;
        const std::u16string_view alphabet = *kind == 0 ? letters : kDigits;
        const std::optional<uint32_t> at = random(uint32_t(alphabet.size()));
        if (!at)
            return false;
        // The remainder keeps the index inside the alphabet even when a passed-in source ignores
        // its bound.
        out += alphabet[*at % alphabet.size()];
    }
    return true;
}

} // namespace

bool IsUncPath(std::u16string_view text) {
    // The search starts at 3 so that at least one character lies between the opening pair and the
    // next backslash: "\\s\x" passes, "\\s" does not.
    return text.size() > 2 && text[0] == u'\\' && text[1] == u'\\' &&
           text.find(u'\\', 3) != std::u16string_view::npos;
}

void SplitUncPath(std::u16string_view text, std::u16string& server, std::u16string& share,
                  std::u16string& rest) {
    Parts p;
    if (SplitSmbUrl(text, p) || SplitGvfs(text, p)) {
        server = p.server;
        share = p.share;
        rest = p.rest;
        return;
    }
    // Text of no known form leaves the three outputs as they were, so callers must set them
    // beforehand or test with IsNetworkFolder.
    if (!IsUncPath(text))
        return;
    // With "\\srv\scans\in\out" b is 5 and d is 11, which gives "srv", "scans" and "in\out".
    const size_t b = text.find(u'\\', 2);
    const size_t d = text.find(u'\\', b + 1);
    server = std::u16string(text.substr(2, b - 2));
    if (d != std::u16string_view::npos) {
        share = std::u16string(text.substr(b + 1, d - b - 1));
        rest = std::u16string(text.substr(d + 1));
    } else {
        share = std::u16string(text.substr(b + 1));
        rest.clear();
    }
}

bool IsNetworkFolder(std::u16string_view text) {
    Parts p;
    return IsUncPath(text) || SplitSmbUrl(text, p) || SplitGvfs(text, p);
}

bool IsValidShareName(std::u16string_view name) {
    if (name.empty() || name.front() == u' ' || name.back() == u' ' || name.front() == u'-')
        return false;
    // Refuses names made of dots alone, such as "." and "..", while "a.b" passes.
    if (name.find_first_not_of(u'.') == std::u16string_view::npos)
        return false;
    return name.find_first_of(kReserved) == std::u16string_view::npos;
}

RandomSource DefaultRandomSource() {
    return [](uint32_t bound) -> std::optional<uint32_t> {
        uint32_t v = 0;
        if (!SecureRandomBelow(bound, v))
            return std::nullopt;
        return v;
    };
}

bool SecureRandomBelow(uint32_t bound, uint32_t& out) {
    if (bound == 0)
        return false;
    // Values at or above the largest multiple of bound would favour the
    // small remainders: draw again.
    const uint32_t limit = uint32_t(0x100000000ull - 0x100000000ull % bound);
    for (;;) {
        unsigned char bytes[4];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            return false;
        const uint32_t v = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 |
                           uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
        // For a bound of 10 the limit is 4294967290, and the six values from there up are drawn
        // again. When the bound divides 2^32, as 2 does, the limit wraps to 0, which means that no
        // value is refused.
        if (limit != 0 && v >= limit)
            continue;
        out = v % bound;
        return true;
    }
}

std::u16string GenerateShareName(const std::vector<std::u16string>& existing,
                                 const RandomSource& random) {
    std::u16string eight;
    for (int t = 0; t < kTries; ++t) {
        if (!EightFrom(kUpper, random, eight))
            return u"";
        // Gives 14 characters, such as "SCAN_7QK20ZB4$"; the closing "$" keeps the share out of
        // Windows browse lists.
        const std::u16string candidate = u"SCAN_" + eight + u"$";
        bool taken = false;
        for (const std::u16string& name : existing)
            taken = taken || name == candidate;
        if (!taken)
            return candidate;
    }
    return u"";
}

bool GenerateScanUser(const std::u16string& prefix,
                      const std::function<bool(const std::u16string&)>& exists,
                      const RandomSource& random, std::u16string& user, std::u16string& password) {
    password.clear();
    std::u16string eight;
    for (int t = 0; t < kTries; ++t) {
        if (!EightFrom(kLetters, random, eight)) {
            user.clear();
            return false;
        }
        user = prefix + u"_" + eight;
        if (!exists(user))
            break;
    }
    // The password does not use the passed-in source, so replacing that source changes the user
    // name only. A failed draw leaves the loop early; the length test below then spots the short
    // password and clears both outputs.
    for (int i = 0; i < 14; ++i) {
        uint32_t kind = 0, index = 0;
        if (!SecureRandomBelow(2, kind))
            break;
        const std::u16string_view alphabet = kind == 0 ? kLetters : kDigits;
        if (!SecureRandomBelow(uint32_t(alphabet.size()), index))
            break;
        password += alphabet[index];
    }
    if (password.size() == 14)
        return true;
    user.clear();
    password.clear();
    return false;
}

std::string CanonicalFolder(const std::string& folder) {
    if (folder.empty())
        return {};
    char real[PATH_MAX];
    // realpath also resolves links and needs the folder to exist, so a missing folder gives an
    // empty text.
    return ::realpath(folder.c_str(), real) ? std::string(real) : std::string();
}

std::u16string ShareNameOfPath(const std::vector<ShareEntry>& shares,
                               const std::u16string& folder) {
    const std::string want = CanonicalFolder(Utf16ToUtf8(folder));
    // Without this test a folder that cannot be resolved would match a share whose path cannot be
    // resolved either, as both give empty texts.
    if (want.empty())
        return {};
    for (const ShareEntry& s : shares) {
        if (s.name == u"IPC$" || s.path.empty())
            continue;
        // Both sides are resolved, so a link or a closing slash does not hide a match; the first
        // share that fits wins.
        if (CanonicalFolder(s.path) == want)
            return s.name;
    }
    return {};
}

// Takes Samba's "security" value; an empty one, as ReadSambaSecurity returns on failure, counts as
// no domain.
bool IsDomainSecurity(std::string_view security) {
    return kv::ascii_equal_nocase(security, "ads") || kv::ascii_equal_nocase(security, "domain");
}

std::string ReadSambaSecurity(const std::string& smb_conf) {
    // The -s stops testparm from waiting for a key press; without a file argument it reads its
    // default configuration.
    std::vector<std::string> argv = {"testparm", "-s", "--parameter-name=security"};
    if (!smb_conf.empty())
        argv.push_back(smb_conf);
    const kv::netshare::CommandResult r = kv::netshare::run_command(argv);
    if (!r.ok())
        return {};
    return kv::netshare::parse_testparm_parameter(r.out);
}

int32_t ReadForceGuest() {
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::local_machine,
                               "SYSTEM\\CurrentControlSet\\Control\\Lsa",
                               key) != kv::registry::kSuccess)
        return -1;
    const std::optional<uint32_t> value = key.query_dword("forceguest");
    return value ? int32_t(*value) : -1;
}

bool CanShareWithUserAccessFrom(bool share_name_made, int32_t force_guest, bool domain_member) {
    if (!share_name_made)
        return false;
    // Given a share name, only a forced guest logon outside a domain rules sharing out: 1 without
    // a domain gives false, 1 in a domain gives true, and so does -1 for an unknown setting.
    return !(force_guest == 1 && !domain_member);
}

// The address is cut to 255 UTF-16 units, and -1 tells of an empty one or a failed opening.
int32_t OpenMakerWebPage() {
    // The program's own address, never a language library's.
    std::u16string address = AdrBuiltinString(103);
    if (address.size() > 255)
        address.resize(255);
    if (address.empty())
        return -1;
    return kv::ui::OpenWithDesktop(Utf16ToUtf8(address)) ? 0 : -1;
}
