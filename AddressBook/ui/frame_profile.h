// The main window's values in the editor's profile (the key of CUserInfo):
// its placement, the sizes of the tree and list panes, which bars are
// shown and the bars' arrangement. The value names are fixed texts, like
// CUserInfo's: a translation must not rename them.
//
// Decoding trusts nothing: a value of another size is refused and the
// defaults stand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A rectangle as Windows keeps one: right and bottom are exclusive.
struct CProfileRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // In 64 bits: a saved rectangle may span the whole 32-bit range.
    int64_t Width() const { return int64_t(right) - left; }
    int64_t Height() const { return int64_t(bottom) - top; }
    bool operator==(const CProfileRect&) const = default;
};

// "WindowPosition": the 44-byte WINDOWPLACEMENT record.
struct CWindowPlacement {
    static constexpr uint32_t kLength = 44;
    static constexpr uint32_t kShowNormal = 1;
    static constexpr uint32_t kShowMinimized = 2;
    static constexpr uint32_t kShowMaximized = 3;

    uint32_t m_nLength = kLength;
    uint32_t m_nFlags = 0;
    uint32_t m_nShowCmd = kShowNormal;
    int32_t m_nMinX = -1, m_nMinY = -1; // where a minimised window goes
    int32_t m_nMaxX = -1, m_nMaxY = -1; // where a maximised window goes
    CProfileRect m_rcNormal;            // the window when neither
    bool operator==(const CWindowPlacement&) const = default;
};

// A pane's size, "WindowPosition_Pane1" (tree) and "_Pane2" (list).
struct CPaneSize {
    int32_t cx = 0, cy = 0;
    bool operator==(const CPaneSize&) const = default;
};

// "ToolBarVisible": the standard toolbar and the search bar shown (1) or not (0).
struct CBarsVisible {
    int32_t m_bToolBar = 1;
    int32_t m_bSearchBar = 1;
    bool operator==(const CBarsVisible&) const = default;
};

class CFrameProfile {
public:
    static constexpr char kWindowPosition[] = "WindowPosition";
    static constexpr char kPane1Suffix[] = "_Pane1";
    static constexpr char kPane2Suffix[] = "_Pane2";
    static constexpr char kToolBarVisible[] = "ToolBarVisible";
    static constexpr char kToolBarState[] = "ToolBarState";

    // Exactly 44 bytes, else nothing.
    static std::optional<CWindowPlacement> DecodePlacement(const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> EncodePlacement(const CWindowPlacement& p);
    // Exactly 8 bytes, else nothing.
    static std::optional<CPaneSize> DecodePane(const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> EncodePane(const CPaneSize& size);
    // Shorter than 8 bytes: both shown.
    static CBarsVisible DecodeBars(const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> EncodeBars(const CBarsVisible& bars);

    // The placement with both pane sizes; nothing unless all three are
    // there and well formed.
    struct Saved {
        CWindowPlacement placement;
        CPaneSize tree;
        CPaneSize list;
    };
    std::optional<Saved> ReadPlacement() const;
    // "WindowPosition", then the tree's and the list's pane, each only when
    // the one before was written; false at the first that fails.
    bool WritePlacement(const CWindowPlacement& placement, const CPaneSize& tree,
                        const CPaneSize& list) const;
    CBarsVisible ReadBars() const;
    bool WriteBars(const CBarsVisible& bars) const;
    // The bars' arrangement as the toolkit describes it; "" when missing.
    std::string ReadBarState() const;
    bool WriteBarState(const std::string& state) const;
};

// Where the main window goes (the rule of the frame's pane creation).
struct CFramePlacement {
    bool m_bCentre = true;     // centred on the work area
    bool m_bSizeGiven = false; // with m_rcWindow's size (else the default size)
    CProfileRect m_rcWindow;   // the window's rectangle when not centred
    bool m_bMaximize = false;
    bool operator==(const CFramePlacement&) const = default;
};

// Without a saved placement the window is centred. A well-formed saved
// rectangle (right >= left, bottom >= top) that touches the work area is
// used as it is; one wholly outside it is centred with its saved size,
// clamped to the work area first so that its title bar stays on the
// screen; a malformed one is centred. A saved maximised state maximises; a
// minimised one comes back normal.
CFramePlacement PlaceFrame(const std::optional<CWindowPlacement>& saved, const CProfileRect& work);

// The centred rectangle of a window of size (width, height) on work.
CProfileRect CentreOn(const CProfileRect& work, int32_t width, int32_t height);
