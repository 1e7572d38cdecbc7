// The editor's plain functions about this computer's folder shares and
// accounts: network folder texts, the names the device may use for a share
// and a login, fresh names for a share and a scan user, and whether a share
// can be given to one user at all. The ones that need the computer take a
// sharing back end, so that tests run them against a recording one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::netshare {
class Backend;
}

// A network folder text: "\\server\share\rest", or "\\server\share".
bool IsUncPath(std::u16string_view text);
// Server, share and the rest below the share (backslashes between its
// folders, as the device takes it). Besides "\\server\share\rest" it takes
// the forms the desktop's folder choosers give for a network folder:
// "smb://server/share/rest" and ".../gvfs/smb-share:server=S,share=N/rest".
// Outputs are left alone when the text is none of these.
void SplitUncPath(std::u16string_view text, std::u16string& server, std::u16string& share,
                  std::u16string& rest);
// Whether SplitUncPath takes the text (any of its three forms).
bool IsNetworkFolder(std::u16string_view text);

// A share or login name the device and the sharing tools take: not empty,
// no space at either end, not periods only, no leading "-" (the tools would
// read it as an option), none of the reserved characters "/:|<>;,*?\[]+=
// and the double quote.
bool IsValidShareName(std::u16string_view name);

// Random numbers for the name generators: a number below bound (bound > 0),
// or none when the source failed.
using RandomSource = std::function<std::optional<uint32_t>(uint32_t bound)>;
// Draws from the system's secure source (SecureRandomBelow): two editors
// started at the same moment draw different names.
RandomSource DefaultRandomSource();
// Uniform below bound from the system's secure random source (RAND_bytes),
// without modulo bias; false when the source failed.
bool SecureRandomBelow(uint32_t bound, uint32_t& out);

// "SCAN_" + 8 of A-Z0-9 + "$" that equals none of existing (exact); "" after
// 100 candidates that all collide, or when random failed.
std::u16string GenerateShareName(const std::vector<std::u16string>& existing,
                                 const RandomSource& random);
// The scan user: prefix ("ZT") + "_" + 8 of a-zA-Z0-9, tried until exists is
// false (at most 100 tries, the last kept), and a password of 14 of
// a-zA-Z0-9 from the secure source. False when either source failed (user
// and password are then empty).
bool GenerateScanUser(const std::u16string& prefix,
                      const std::function<bool(const std::u16string&)>& exists,
                      const RandomSource& random, std::u16string& user, std::u16string& password);

// The folder's canonical path (symbolic links resolved); "" when it cannot
// be resolved.
std::string CanonicalFolder(const std::string& folder);
// The share of folder among shares (paths compared exactly after both are
// resolved), never "IPC$"; "" for an empty folder or none.
struct ShareEntry {
    std::u16string name;
    std::string path;
};
std::u16string ShareNameOfPath(const std::vector<ShareEntry>& shares, const std::u16string& folder);

// Whether this computer belongs to a domain: Samba's "security" is "ads" or
// "domain" (without regard to case).
bool IsDomainSecurity(std::string_view security);
// The "security" parameter of the Samba configuration (smb_conf "" for
// Samba's own); "" when it cannot be read.
std::string ReadSambaSecurity(const std::string& smb_conf);
// "forceguest" under HKLM "SYSTEM\CurrentControlSet\Control\Lsa": 1 means
// simple file sharing, which gives every share to the guest account. -1
// when the key or value cannot be read.
int32_t ReadForceGuest();
// Whether a share can be given to one user: the share list can be read
// (share_name_made), and simple file sharing is not on outside a domain.
bool CanShareWithUserAccessFrom(bool share_name_made, int32_t force_guest, bool domain_member);

// Opens the maker's web address (the program's string 103) with the
// desktop; 0, or -1 when there is no address or it could not be opened.
int32_t OpenMakerWebPage();
