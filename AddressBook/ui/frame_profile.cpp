/*
 * Keeps the main frame's layout in the user's profile and works out where the frame opens. Window
 * placement, pane sizes and bar visibility are stored as binary values made of 32-bit
 * little-endian numbers, each with an encoder and a decoder that must agree on the order of the
 * fields. The toolbar state is a plain string under the same profile key. PlaceFrame then turns a
 * saved placement and the current work area into a position, a centred size or the defaults.
 */
#include "AddressBook/ui/frame_profile.h"

#include <algorithm>

#include "AddressBook/doc/user_info.h"
#include "platform/registry/registry.h"

namespace {

namespace reg = kv::registry;

// Lowest byte first, whatever the machine: 139 is written as 8B 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// Does not check the length. The caller makes sure that at + 4 bytes are there.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
int32_t GetI32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(Get32(b, at));
}

std::string Pane(const char* suffix) {
    return std::string(CFrameProfile::kWindowPosition) + suffix;
}

} // namespace

// Only an exact length is accepted, which is what allows the fixed offsets below. The fields are
// eleven numbers of four bytes, the last starting at 40 and ending at 44.
std::optional<CWindowPlacement> CFrameProfile::DecodePlacement(const std::vector<uint8_t>& b) {
    if (b.size() != CWindowPlacement::kLength)
        return std::nullopt;
    CWindowPlacement p;
    p.m_nLength = Get32(b, 0);
    p.m_nFlags = Get32(b, 4);
    p.m_nShowCmd = Get32(b, 8);
    p.m_nMinX = GetI32(b, 12);
    p.m_nMinY = GetI32(b, 16);
    p.m_nMaxX = GetI32(b, 20);
    p.m_nMaxY = GetI32(b, 24);
    p.m_rcNormal = {GetI32(b, 28), GetI32(b, 32), GetI32(b, 36), GetI32(b, 40)};
    return p;
}

std::vector<uint8_t> CFrameProfile::EncodePlacement(const CWindowPlacement& p) {
    std::vector<uint8_t> b;
    // The order is the stored format: it has to match the offsets in DecodePlacement. Negative
    // coordinates survive the cast to unsigned and come back through GetI32.
    for (uint32_t v :
         {p.m_nLength, p.m_nFlags, p.m_nShowCmd, uint32_t(p.m_nMinX), uint32_t(p.m_nMinY),
          uint32_t(p.m_nMaxX), uint32_t(p.m_nMaxY), uint32_t(p.m_rcNormal.left),
          uint32_t(p.m_rcNormal.top), uint32_t(p.m_rcNormal.right), uint32_t(p.m_rcNormal.bottom)})
        Put32(b, v);
    return b;
}

std::optional<CPaneSize> CFrameProfile::DecodePane(const std::vector<uint8_t>& b) {
    if (b.size() != 8)
        return std::nullopt;
    return CPaneSize{GetI32(b, 0), GetI32(b, 4)};
}

std::vector<uint8_t> CFrameProfile::EncodePane(const CPaneSize& size) {
    std::vector<uint8_t> b;
    Put32(b, uint32_t(size.cx));
    Put32(b, uint32_t(size.cy));
    return b;
}

// More lenient than the pane decoder: too few bytes give the default visibility instead of no
// result, and bytes after the first eight are ignored.
CBarsVisible CFrameProfile::DecodeBars(const std::vector<uint8_t>& b) {
    if (b.size() < 8)
        return CBarsVisible();
    return CBarsVisible{GetI32(b, 0), GetI32(b, 4)};
}

std::vector<uint8_t> CFrameProfile::EncodeBars(const CBarsVisible& bars) {
    std::vector<uint8_t> b;
    Put32(b, uint32_t(bars.m_bToolBar));
    Put32(b, uint32_t(bars.m_bSearchBar));
    return b;
}

// All or nothing: if one of the three values is missing or has the wrong length, none is used, so
// a window position is never combined with missing pane sizes.
std::optional<CFrameProfile::Saved> CFrameProfile::ReadPlacement() const {
    const CUserInfo profile;
    std::vector<uint8_t> placement, tree, list;
    if (!profile.GetProfileBinary(kWindowPosition, placement) ||
        !profile.GetProfileBinary(Pane(kPane1Suffix).c_str(), tree) ||
        !profile.GetProfileBinary(Pane(kPane2Suffix).c_str(), list))
        return std::nullopt;
    const auto p = DecodePlacement(placement);
    const auto t = DecodePane(tree);
    const auto l = DecodePane(list);
    if (!p || !t || !l)
        return std::nullopt;
    return Saved{*p, *t, *l};
}

bool CFrameProfile::WritePlacement(const CWindowPlacement& placement, const CPaneSize& tree,
                                   const CPaneSize& list) const {
    const CUserInfo profile;
    // Stops at the first write that fails. Values written before it stay in the profile.
    return profile.WriteProfileBinary(kWindowPosition, EncodePlacement(placement)) &&
           profile.WriteProfileBinary(Pane(kPane1Suffix).c_str(), EncodePane(tree)) &&
           profile.WriteProfileBinary(Pane(kPane2Suffix).c_str(), EncodePane(list));
}

CBarsVisible CFrameProfile::ReadBars() const {
    std::vector<uint8_t> bytes;
    // The result is not needed: if no bytes were read, DecodeBars falls back to the defaults.
    CUserInfo().GetProfileBinary(kToolBarVisible, bytes);
    return DecodeBars(bytes);
}

bool CFrameProfile::WriteBars(const CBarsVisible& bars) const {
    return CUserInfo().WriteProfileBinary(kToolBarVisible, EncodeBars(bars));
}

// A missing key and a missing value both give an empty string, so the caller cannot tell them from
// an empty state.
std::string CFrameProfile::ReadBarState() const {
    reg::Key key;
    if (reg::open_key(reg::Hive::current_user, CUserInfo::kProfileKey, key) != 0)
        return "";
    return key.query_string(kToolBarState).value_or("");
}

bool CFrameProfile::WriteBarState(const std::string& state) const {
    reg::Key key;
    // Creates the key where reading only opens it, so the first save works on a new profile.
    return reg::create_key(reg::Hive::current_user, CUserInfo::kProfileKey, key) == 0 &&
           key.set(kToolBarState, reg::Value::string(state)) == 0;
}

// In a work area from 0 to 1920 a width of 800 leaves 1120, so left is 560 and right 1360. A width
// above that of the work area makes the difference negative and puts left outside it.
CProfileRect CentreOn(const CProfileRect& work, int32_t width, int32_t height) {
    const int32_t left = int32_t(work.left + (work.Width() - width) / 2);
    const int32_t top = int32_t(work.top + (work.Height() - height) / 2);
    return {left, top, left + width, top + height};
}

CFramePlacement PlaceFrame(const std::optional<CWindowPlacement>& saved, const CProfileRect& work) {
    CFramePlacement out;
    if (!saved)
        return out;
    const CProfileRect& r = saved->m_rcNormal;
    const bool well_formed = r.right >= r.left && r.bottom >= r.top;
    // Edges count as touching: a window whose right edge equals the left edge of the work area
    // keeps its place.
    const bool touches = r.right >= work.left && work.right >= r.left && r.bottom >= work.top &&
                         work.bottom >= r.top;
    if (well_formed && touches) {
        out.m_bCentre = false;
        out.m_rcWindow = r;
    } else if (well_formed) {
        // A window larger than the work area, centred, would put its title
        // bar above the screen: no larger than the work area.
        const int32_t width = int32_t(std::min(r.Width(), work.Width()));
        const int32_t height = int32_t(std::min(r.Height(), work.Height()));
        out.m_bSizeGiven = true;
        // For a work area of 1920 by 1040 at the origin, a saved window of 2400 by 800 lying
        // wholly to the right is cut to 1920 by 800 and placed at left 0, top 120.
        out.m_rcWindow = CentreOn(work, width, height);
    }
    // Taken from any saved placement, even when its rectangle is malformed and was ignored above.
    out.m_bMaximize = saved->m_nShowCmd == CWindowPlacement::kShowMaximized;
    return out;
}
