// The device's data source over SANE. Its product name and the SANE device it
// drives are settings of the "SANE Source" key ("Product name", "Device");
// without them it is the push-scan program's scanner on the first device.
//
// Capabilities map to the backend's standard options: the feeder to
// "source" (with the "Feeder loaded" setting for scanners without a paper
// sensor), pixel type, depth and depth reduction to "mode" and "depth",
// the resolutions to "resolution", the supported size to the scan area
// ("tl-x", "tl-y", "br-x", "br-y" in millimetres) and the transfer count to
// the number of pages. A page is read whole (its frames checked, a frame no
// larger than the page asked for straight into its DIB, a three-pass
// scanner's colours put together), then handed to the source core. The
// backend runs in a process of its own (sane_host.h), so that its threads,
// its signal actions and its crashes stay out of the program, and every call
// into it is waited for within a limit.
//
// A scanner can go away in the middle of a batch (a shared scanner's network,
// a server that ends). Once sane_start, sane_get_parameters or sane_read has
// failed, the device counts as gone for the batch: the source answers from
// what it knows and makes no call into the backend but one sane_cancel and,
// at the end, the close. A backend that crashes or stops answering
// (sane_call_wait.h) is ended with its host and gets no call at all any
// more. It may do so after the last page, in the cancel that ends the batch
// or in the close and the exit: the close of the source then says so
// (Close).
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "platform/twain/one_value.h"
#include "platform/twain/sane_frame.h"
#include "platform/twain/source_core.h"
#include "platform/twain/sources/sane_call_wait.h"
#include "platform/twain/sources/sane_host.h"
#include "platform/twain/twain.h"
#include "platform/twain/twain_config.h"

namespace {

constexpr const char* kDefaultProduct = "ZT Pelvorant M5570 QD Scanner";
constexpr const char* kSettingsKey = "SANE Source";

// The host of the open device's backend; the option helpers below work on
// it.
std::unique_ptr<kv::twain::SaneHost>& HostSlot() {
    static std::unique_ptr<kv::twain::SaneHost> host;
    return host;
}

kv::twain::SaneHost& Sane() {
    return *HostSlot();
}

// --- SANE options by name -------------------------------------------------

int FindOption(const char* name, const SANE_Option_Descriptor** out) {
    SANE_Int count = 0;
    if (Sane().ControlOption(0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = Sane().OptionDescriptor(i);
        if (d != nullptr && d->name != nullptr && std::strcmp(d->name, name) == 0 &&
            SANE_OPTION_IS_ACTIVE(d->cap)) {
            *out = d;
            return i;
        }
    }
    return -1;
}

bool HasOption(const char* name) {
    const SANE_Option_Descriptor* d;
    return FindOption(name, &d) >= 0;
}

bool GetString(const char* name, std::string* out) {
    const SANE_Option_Descriptor* d;
    int i = FindOption(name, &d);
    if (i < 0 || d->type != SANE_TYPE_STRING)
        return false;
    std::vector<char> buf(static_cast<size_t>(d->size) + 1, '\0');
    if (Sane().ControlOption(i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    *out = buf.data();
    return true;
}

std::vector<std::string> StringChoices(const char* name) {
    const SANE_Option_Descriptor* d;
    std::vector<std::string> out;
    if (FindOption(name, &d) < 0 || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return out;
    for (const SANE_String_Const* p = d->constraint.string_list; *p != nullptr; ++p)
        out.emplace_back(*p);
    return out;
}

bool SetString(const char* name, const std::string& value) {
    const SANE_Option_Descriptor* d;
    int i = FindOption(name, &d);
    if (i < 0 || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap))
        return false;
    std::vector<char> buf(std::max<size_t>(static_cast<size_t>(d->size), value.size() + 1), '\0');
    std::memcpy(buf.data(), value.data(), value.size());
    return Sane().ControlOption(i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
}

bool GetNumber(const char* name, double* out) {
    const SANE_Option_Descriptor* d;
    int i = FindOption(name, &d);
    if (i < 0 || d->size < static_cast<SANE_Int>(sizeof(SANE_Word)) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return false;
    std::vector<SANE_Word> words(static_cast<size_t>(d->size) / sizeof(SANE_Word));
    if (Sane().ControlOption(i, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    *out = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(words[0]) : words[0];
    return true;
}

// Sets a number, brought into the option's range or onto its nearest listed
// value.
bool SetNumber(const char* name, double value) {
    const SANE_Option_Descriptor* d;
    int i = FindOption(name, &d);
    if (i < 0 || !SANE_OPTION_IS_SETTABLE(d->cap) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return false;
    const bool fixed = d->type == SANE_TYPE_FIXED;
    auto toDouble = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        value = std::clamp(value, toDouble(d->constraint.range->min),
                           toDouble(d->constraint.range->max));
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word* list = d->constraint.word_list;
        double best = value;
        double bestDistance = -1;
        for (SANE_Word k = 1; k <= list[0]; ++k) {
            double v = toDouble(list[k]);
            if (bestDistance < 0 || std::fabs(v - value) < bestDistance) {
                best = v;
                bestDistance = std::fabs(v - value);
            }
        }
        value = best;
    }
    std::vector<SANE_Word> words(
        std::max<size_t>(1, static_cast<size_t>(d->size) / sizeof(SANE_Word)));
    SANE_Word w = fixed ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
    std::fill(words.begin(), words.end(), w);
    return Sane().ControlOption(i, SANE_ACTION_SET_VALUE, words.data(), nullptr) ==
           SANE_STATUS_GOOD;
}

// --- capability mapping ---------------------------------------------------

bool IsFeederName(const std::string& source) {
    const char* words[] = {"adf", "feeder", "automatic document"};
    const std::string lower = kv::ascii_lower(source);
    for (const char* w : words)
        if (lower.find(w) != std::string::npos)
            return true;
    return false;
}

bool FeederEnabled() {
    std::string source;
    return GetString("source", &source) && IsFeederName(source);
}

bool SetFeeder(bool on) {
    std::string current;
    if (!GetString("source", &current))
        return !on; // a flatbed-only device has nothing to switch
    if (IsFeederName(current) == on)
        return true;
    for (const std::string& choice : StringChoices("source"))
        if (IsFeederName(choice) == on)
            return SetString("source", choice);
    return false;
}

bool HasFeeder() {
    for (const std::string& choice : StringChoices("source"))
        if (IsFeederName(choice))
            return true;
    return false;
}

// The backend's own sensor, where it has one. A scanner without a sensor can
// be declared to have paper in its feeder ("Feeder loaded" = "yes"), for
// users who always scan from it.
bool FeederLoaded(bool* loaded) {
    const SANE_Option_Descriptor* d;
    int i = FindOption("page-loaded", &d);
    if (i < 0 || d->type != SANE_TYPE_BOOL) {
        auto declared = kv::twain::ReadTwainSetting(kSettingsKey, "Feeder loaded");
        if (declared && kv::ascii_equal_nocase(*declared, "yes") && HasFeeder()) {
            *loaded = true;
            return true;
        }
        return false;
    }
    SANE_Bool b = SANE_FALSE;
    if (Sane().ControlOption(i, SANE_ACTION_GET_VALUE, &b, nullptr) != SANE_STATUS_GOOD)
        return false;
    *loaded = b == SANE_TRUE;
    return true;
}

std::string PickMode(const std::vector<std::string>& modes, const char* const* wanted) {
    for (; *wanted != nullptr; ++wanted)
        for (const std::string& m : modes)
            if (kv::ascii_equal_nocase(m, *wanted))
                return m;
    return {};
}

// Mode and depth follow pixel type, bit depth and depth reduction together,
// whatever order they were set in.
bool ApplyModeAndDepth(TW_UINT16 pixelType, TW_UINT16 bitDepth, TW_UINT16 reduction) {
    std::vector<std::string> modes = StringChoices("mode");
    static const char* const kColor[] = {SANE_VALUE_SCAN_MODE_COLOR, "Colour", "RGB", nullptr};
    static const char* const kGray[] = {SANE_VALUE_SCAN_MODE_GRAY, "Grey", "Grayscale", nullptr};
    static const char* const kLineart[] = {SANE_VALUE_SCAN_MODE_LINEART, "Binary", "Black & White",
                                           nullptr};
    static const char* const kHalftone[] = {SANE_VALUE_SCAN_MODE_HALFTONE, "Dither", nullptr};
    std::string mode;
    int depth = 8;
    if (pixelType == TWPT_RGB) {
        mode = PickMode(modes, kColor);
        depth = bitDepth / 3;
    } else if (pixelType == TWPT_GRAY) {
        mode = PickMode(modes, kGray);
        depth = bitDepth;
    } else if (pixelType == TWPT_BW) {
        if (reduction == TWBR_DIFFUSION)
            mode = PickMode(modes, kHalftone);
        if (mode.empty())
            mode = PickMode(modes, kLineart);
        // A backend without a line-art mode gives one bit per sample in gray.
        if (mode.empty())
            mode = PickMode(modes, kGray);
        depth = 1;
    } else {
        return false;
    }
    if (!modes.empty()) {
        if (mode.empty() || !SetString("mode", mode))
            return false;
    }
    if (HasOption("depth")) {
        double d = 0;
        if (!SetNumber("depth", depth) || !GetNumber("depth", &d) || d != depth)
            return false;
    }
    return true;
}

struct PaperMm {
    TW_UINT16 size;
    double width;
    double height;
};
constexpr PaperMm kPapers[] = {
    {TWSS_A4LETTER, 210.0, 297.0}, {TWSS_A5, 148.0, 210.0},           {TWSS_B5LETTER, 182.0, 257.0},
    {TWSS_USLETTER, 215.9, 279.4}, {TWSS_USEXECUTIVE, 184.15, 266.7}, {TWSS_USLEGAL, 215.9, 355.6},
};

bool SetScanArea(TW_UINT16 size) {
    double width = 1e9;
    double height = 1e9; // TWSS_NONE: the whole area the backend allows
    if (size != TWSS_NONE) {
        const PaperMm* p = nullptr;
        for (const PaperMm& e : kPapers)
            if (e.size == size)
                p = &e;
        if (p == nullptr)
            return false;
        width = p->width;
        height = p->height;
    }
    // A backend without a scan area scans all it has: right for the whole
    // area, wrong for a paper size.
    if (size == TWSS_NONE && !HasOption("tl-x") && !HasOption("tl-y") && !HasOption("br-x") &&
        !HasOption("br-y"))
        return true;
    return SetNumber("tl-x", 0) && SetNumber("tl-y", 0) && SetNumber("br-x", width) &&
           SetNumber("br-y", height);
}

// The scan area in millimetres, as the backend holds it.
bool GetMillimetres(const char* name, double* out) {
    const SANE_Option_Descriptor* d;
    return FindOption(name, &d) >= 0 && d->unit == SANE_UNIT_MM && GetNumber(name, out);
}

// The page the backend is set to scan: what a frame it sends is judged by.
kv::twain::SaneScanRequest ScanRequest() {
    kv::twain::SaneScanRequest r;
    double tlx = 0, tly = 0, brx = 0, bry = 0;
    if (GetMillimetres("tl-x", &tlx) && GetMillimetres("tl-y", &tly) &&
        GetMillimetres("br-x", &brx) && GetMillimetres("br-y", &bry)) {
        r.widthMm = brx - tlx;
        r.heightMm = bry - tly;
    }
    double dpi = 0;
    if (GetNumber("resolution", &dpi))
        r.xdpi = r.ydpi = dpi;
    if (HasOption("y-resolution") && !GetNumber("y-resolution", &r.ydpi))
        r.ydpi = 0;
    return r;
}

double Resolution() {
    double dpi = 0;
    if (GetNumber("resolution", &dpi) && dpi > 0)
        return dpi;
    return 300.0;
}

// The parameters of the frame the backend has started. Its format is any
// number it likes, never trusted to be one of the enumeration's values
// before it is checked: false for one that names no frame format.
bool TakeFrameParams(const SANE_Parameters& sp, kv::twain::SaneFrameParams& p) {
    int format = 0;
    static_assert(sizeof format == sizeof sp.format);
    std::memcpy(&format, &sp.format, sizeof format);
    switch (format) {
    case SANE_FRAME_GRAY:
        p.format = kv::twain::SaneFrameFormat::Gray;
        break;
    case SANE_FRAME_RGB:
        p.format = kv::twain::SaneFrameFormat::Rgb;
        break;
    case SANE_FRAME_RED:
        p.format = kv::twain::SaneFrameFormat::Red;
        break;
    case SANE_FRAME_GREEN:
        p.format = kv::twain::SaneFrameFormat::Green;
        break;
    case SANE_FRAME_BLUE:
        p.format = kv::twain::SaneFrameFormat::Blue;
        break;
    default:
        return false;
    }
    p.lastFrame = sp.last_frame == SANE_TRUE;
    p.bytesPerLine = sp.bytes_per_line;
    p.pixelsPerLine = sp.pixels_per_line;
    p.lines = sp.lines;
    p.depth = sp.depth;
    return true;
}

// A gray or RGB frame is a page of its own; red, green and blue ones are
// parts of one.
bool IsSingleFrame(const kv::twain::SaneFrameParams& p) {
    return p.format == kv::twain::SaneFrameFormat::Gray ||
           p.format == kv::twain::SaneFrameFormat::Rgb;
}

// Whether the frame may come after `colours` colour frames of its page: a
// single frame alone and last, of 1 or 8 bits (RGB of 8); colour frames of
// 8 bits, three at most.
bool FrameMayFollow(const kv::twain::SaneFrameParams& p, size_t colours) {
    const bool single = IsSingleFrame(p);
    if (single && (colours != 0 || !p.lastFrame))
        return false;
    if (!single && (colours >= 3 || p.depth != 8))
        return false;
    if (single && p.depth != 1 && p.depth != 8)
        return false;
    if (single && p.format == kv::twain::SaneFrameFormat::Rgb && p.depth != 8)
        return false;
    return true;
}

class SaneDevice : public kv::twain::SourceDevice {
public:
    kv::twain::SourceIdentity Identity() override {
        std::string product = kDefaultProduct;
        if (auto v = kv::twain::ReadTwainSetting(kSettingsKey, "Product name"); v && !v->empty())
            product = *v;
        return {"Kelo Vekar Co., Ltd.", "SANE", product};
    }

    TW_UINT16 Open() override {
        *this = SaneDevice{};
        HostSlot() =
            std::make_unique<kv::twain::SaneHost>(kv::twain::CurrentSaneWaitLimits(), Ending());
        if (!Sane().Launch()) {
            HostSlot().reset();
            return TWCC_OPERATIONERROR;
        }
        SANE_Int version = 0;
        if (Sane().Init(&version) != SANE_STATUS_GOOD) {
            HostSlot().reset();
            return TWCC_OPERATIONERROR;
        }
        std::string device;
        if (auto v = kv::twain::ReadTwainSetting(kSettingsKey, "Device"); v && !v->empty()) {
            device = *v;
        } else {
            std::vector<std::string> names;
            if (Sane().DeviceNames(&names) == SANE_STATUS_GOOD && !names.empty())
                device = names[0];
        }
        if (device.empty() || Sane().Open(device) != SANE_STATUS_GOOD) {
            Sane().Exit();
            HostSlot().reset();
            return TWCC_NODS;
        }
        open_ = true;
        // Start from a known state: colour at the backend's resolution over
        // the whole area. A backend that refuses it is not usable as set up.
        if (!ApplyModeAndDepth(pixelType_, bitDepth_, reduction_) || !SetScanArea(supportedSize_)) {
            Shut();
            return TWCC_OPERATIONERROR;
        }
        return TWCC_SUCCESS;
    }

    TW_UINT16 Close() override {
        EndBatch();
        const bool whole = Shut();
        *this = SaneDevice{};
        return whole ? TWCC_SUCCESS : TWCC_OPERATIONERROR;
    }

    TW_UINT16 GetCapability(TW_UINT16 cap, TW_UINT16* type, TW_UINT32* item) override {
        *type = TWTY_UINT16;
        switch (cap) {
        case CAP_XFERCOUNT:
            *type = TWTY_INT16;
            *item = static_cast<TW_UINT16>(transferCount_);
            return TWCC_SUCCESS;
        case CAP_FEEDERENABLED:
            *type = TWTY_BOOL;
            *item = (Gone() ? feeder_ : FeederEnabled()) ? 1 : 0;
            return TWCC_SUCCESS;
        case CAP_FEEDERLOADED: {
            // A device that is gone is not asked: what its sensor said last
            // is all there is.
            bool loaded = false;
            if (Gone()) {
                if (!feederLoaded_)
                    return TWCC_OPERATIONERROR;
                loaded = *feederLoaded_;
            } else if (!FeederLoaded(&loaded)) {
                return TWCC_CAPUNSUPPORTED;
            }
            feederLoaded_ = loaded;
            *type = TWTY_BOOL;
            *item = loaded ? 1 : 0;
            return TWCC_SUCCESS;
        }
        case ICAP_PIXELTYPE:
            *item = pixelType_;
            return TWCC_SUCCESS;
        case ICAP_BITDEPTH:
            *item = bitDepth_;
            return TWCC_SUCCESS;
        case ICAP_BITDEPTHREDUCTION:
            *item = reduction_;
            return TWCC_SUCCESS;
        case ICAP_SUPPORTEDSIZES:
            *item = supportedSize_;
            return TWCC_SUCCESS;
        case ICAP_XRESOLUTION:
            *type = TWTY_FIX32;
            *item = kv::twain::Fix32Bits(kv::twain::DpiToFix32(Gone() ? dpi_ : Resolution()));
            return TWCC_SUCCESS;
        case ICAP_YRESOLUTION:
            *type = TWTY_FIX32;
            *item = kv::twain::Fix32Bits(yResolution_);
            return TWCC_SUCCESS;
        default:
            return TWCC_CAPUNSUPPORTED;
        }
    }

    TW_UINT16 SetCapability(TW_UINT16 cap, TW_UINT16, TW_UINT32 item) override {
        const TW_UINT16 value16 = static_cast<TW_UINT16>(item & 0xffff);
        if (!Reachable())
            return TWCC_OPERATIONERROR;
        bool ok = false;
        switch (cap) {
        case CAP_XFERCOUNT: {
            int count = static_cast<int16_t>(value16);
            if (count == 0 || count < -1)
                return TWCC_BADVALUE;
            transferCount_ = count;
            return TWCC_SUCCESS;
        }
        case CAP_FEEDERENABLED:
            ok = SetFeeder(value16 != 0);
            break;
        case ICAP_PIXELTYPE:
            if (value16 != TWPT_BW && value16 != TWPT_GRAY && value16 != TWPT_RGB)
                return TWCC_BADVALUE;
            // A new pixel type starts at its own depth, as the application
            // may set the depth after it.
            pixelType_ = value16;
            bitDepth_ = value16 == TWPT_BW ? 1 : value16 == TWPT_GRAY ? 8 : 24;
            ok = ApplyModeAndDepth(pixelType_, bitDepth_, reduction_);
            break;
        case ICAP_BITDEPTH:
            if (value16 != (pixelType_ == TWPT_BW ? 1 : pixelType_ == TWPT_GRAY ? 8 : 24))
                return TWCC_BADVALUE;
            bitDepth_ = value16;
            ok = ApplyModeAndDepth(pixelType_, bitDepth_, reduction_);
            break;
        case ICAP_BITDEPTHREDUCTION:
            reduction_ = value16;
            ok = ApplyModeAndDepth(pixelType_, bitDepth_, reduction_);
            break;
        case ICAP_SUPPORTEDSIZES:
            ok = SetScanArea(value16);
            if (ok)
                supportedSize_ = value16;
            break;
        case ICAP_XRESOLUTION:
            ok = SetNumber("resolution", kv::twain::Fix32ToDouble(kv::twain::Fix32FromBits(item)));
            break;
        case ICAP_YRESOLUTION:
            // One resolution for both axes unless the backend has its own for y.
            yResolution_ = kv::twain::Fix32FromBits(item);
            ok = !HasOption("y-resolution") ||
                 SetNumber("y-resolution", kv::twain::Fix32ToDouble(yResolution_));
            break;
        default:
            return TWCC_CAPUNSUPPORTED;
        }
        return ok ? TWCC_SUCCESS : TWCC_BADVALUE;
    }

    TW_UINT16 BeginBatch() override {
        // A scanner that stopped answering may hold any call for ever.
        if (!Reachable())
            return TWCC_OPERATIONERROR;
        sent_ = 0;
        lost_ = false;
        // Settings made after the paper size (the source, the resolution)
        // may have moved the backend's area: the batch scans the chosen one.
        if (!SetScanArea(supportedSize_))
            return TWCC_OPERATIONERROR;
        asked_ = ScanRequest();
        // Capabilities stay as they are until the batch ends, so what the
        // batch needs to know of them is asked now, while the device is
        // surely there, and not again between pages.
        feeder_ = FeederEnabled();
        dpi_ = Resolution();
        hasYResolution_ = HasOption("y-resolution");
        return TWCC_SUCCESS;
    }

    TW_UINT16 ReadPage(kv::twain::SourcePage* page) override {
        if (startFailed_ || Gone())
            return TWCC_OPERATIONERROR;
        if (!started_ && Start() != SANE_STATUS_GOOD) {
            // The page was pending: its start failing is the device's failure.
            lost_ = true;
            EndBatch();
            return TWCC_OPERATIONERROR;
        }
        if (!ReadFrame(page)) {
            // A page that did not come whole is the device's failure too: a
            // new scan in its place would feed the next sheet as this one,
            // or start a frame on a connection its cancel ended.
            lost_ = true;
            EndBatch();
            return TWCC_OPERATIONERROR;
        }
        started_ = false;
        ++sent_;
        return TWCC_SUCCESS;
    }

    TW_UINT16 PagesPending() override {
        bool more = false;
        const bool countLeft = transferCount_ == -1 || sent_ < transferCount_;
        // The glass holds one sheet; the feeder goes on until the count is
        // reached or the backend reports that it has no more documents.
        if (countLeft && feeder_ && Gone()) {
            // The device went away: the page stays pending and its image
            // information fails, so the application reports it.
            more = true;
        } else if (countLeft && feeder_) {
            SANE_Status st = Start();
            if (st == SANE_STATUS_GOOD) {
                more = true;
            } else if (st != SANE_STATUS_NO_DOCS) {
                // Not the end of the batch but a failure, reported the same
                // way.
                lost_ = true;
                startFailed_ = true;
                more = true;
            }
        }
        if (!more)
            return 0;
        return transferCount_ == -1 ? 0xffff : static_cast<TW_UINT16>(transferCount_ - sent_);
    }

    void EndBatch() override {
        // One cancel at most since the last start, and none into a scanner
        // that stopped answering: it would wait on it.
        if (needCancel_ && Reachable())
            Sane().Cancel();
        needCancel_ = false;
        started_ = false;
        startFailed_ = false;
    }

private:
    SANE_Status Start() {
        needCancel_ = true;
        SANE_Status st = Sane().Start(/*newPage=*/true);
        started_ = st == SANE_STATUS_GOOD;
        return st;
    }

    // The next colour of a three-pass page, which is its own frame; any
    // status but GOOD is the device's failure.
    bool StartColourFrame() {
        if (Sane().Start(/*newPage=*/false) == SANE_STATUS_GOOD)
            return true;
        lost_ = true;
        return false;
    }

    // The parameters of the frame begun; false when the backend fails to
    // give them (the device is then gone) or they name no frame format.
    bool FrameParams(kv::twain::SaneFrameParams* p) {
        SANE_Parameters sp{};
        if (Sane().GetParameters(&sp) != SANE_STATUS_GOOD) {
            lost_ = true;
            return false;
        }
        return TakeFrameParams(sp, *p);
    }

    // One sane_read. A failed one leaves the device gone, and so does one
    // whose host ended or passed the limits (sane_call_wait.h).
    kv::twain::SaneReadStatus Read(uint8_t* buf, size_t want, size_t* got) {
        SANE_Int len = 0;
        const SANE_Status st = Sane().Read(buf, static_cast<SANE_Int>(want), &len);
        if (st == SANE_STATUS_EOF)
            return kv::twain::SaneReadStatus::End;
        // Nothing at all is what the host answers once the backend has
        // answered nothing kSaneMaxEmptyReads times in a row.
        if (st != SANE_STATUS_GOOD || len == 0) {
            lost_ = true;
            return kv::twain::SaneReadStatus::Failed;
        }
        *got = static_cast<size_t>(len);
        return kv::twain::SaneReadStatus::Data;
    }

    std::function<bool()> Ending() const {
        return [this] { return ApplicationEnding(); };
    }

    kv::twain::SaneReadFn Reader() {
        return [this](uint8_t* buf, size_t want, size_t* got) { return Read(buf, want, got); };
    }

    // Whether the backend may be asked at all: the device is open and its
    // host still runs (a host that crashed or stopped answering was ended).
    bool Reachable() const { return open_ && HostSlot() && HostSlot()->Alive(); }

    // A device whose backend failed or stopped answering in this batch is
    // not asked again.
    bool Gone() const { return lost_ || !Reachable(); }

    // Reads the page that sane_start began: one gray or RGB frame, or a red,
    // a green and a blue frame in any order, each begun by its own
    // sane_start. Nothing the backend states is trusted before it is checked.
    bool ReadFrame(kv::twain::SourcePage* out) {
        std::vector<kv::twain::SaneColourFrame> colours;
        for (;;) {
            kv::twain::SaneFrameParams p;
            if (!FrameParams(&p) || !FrameMayFollow(p, colours.size()))
                return false;
            const bool single = IsSingleFrame(p);
            // A frame of the page asked for goes straight into its DIB; one
            // larger than that, or of unknown length, is gathered as its
            // bytes arrive.
            if (single && kv::twain::SaneFrameMayPreallocate(p, asked_))
                return ReadFrameIntoDib(p, out);
            if (!single && colours.empty() && kv::twain::SaneFrameWithinRequest(p, asked_))
                return ReadThreePassIntoDib(p, out);
            std::vector<uint8_t> bytes;
            if (!kv::twain::SaneReadFrameBytes(p, Reader(), BeforeLastByte(p), &bytes, asked_))
                return false;
            kv::twain::SourcePage page;
            if (single) {
                page.bits = p.format == kv::twain::SaneFrameFormat::Rgb ? 24 : p.depth;
                page.width = static_cast<int>(p.pixelsPerLine);
                page.rowBytes = static_cast<size_t>(kv::twain::SaneFrameRowBytes(p));
                page.height = static_cast<int>(bytes.size() / page.rowBytes);
                page.bytes = std::move(bytes);
            } else {
                colours.push_back({p, std::move(bytes)});
                if (!p.lastFrame) {
                    if (!StartColourFrame())
                        return false;
                    continue;
                }
                long long lines = 0;
                if (!kv::twain::SaneAssembleThreePass(colours, &lines, &page.bytes))
                    return false;
                page.bits = 24;
                page.width = static_cast<int>(p.pixelsPerLine);
                page.rowBytes = static_cast<size_t>(p.pixelsPerLine) * 3;
                page.height = static_cast<int>(lines);
            }
            if (!kv::twain::SourcePageValid(page))
                return false;
            FrameResolution(&page.xdpi, &page.ydpi);
            *out = std::move(page);
            return true;
        }
    }

    // The page laid out in `dib`, with the resolution the frame ended with.
    bool FinishDibPage(kv::twain::SourcePageDibBuilder& dib, kv::twain::SourcePage* out) {
        double xdpi = 0, ydpi = 0;
        FrameResolution(&xdpi, &ydpi);
        kv::twain::SourcePage page;
        if (!dib.Finish(&page, xdpi, ydpi) || !kv::twain::SourcePageValid(page))
            return false;
        *out = std::move(page);
        return true;
    }

    // A single frame of known length goes row by row into the page's DIB,
    // laid out as the transfer hands it over.
    bool ReadFrameIntoDib(const kv::twain::SaneFrameParams& p, kv::twain::SourcePage* out) {
        kv::twain::SourcePageDibBuilder dib;
        const int bits = p.format == kv::twain::SaneFrameFormat::Rgb ? 24 : p.depth;
        if (!kv::twain::SaneFrameParamsValid(p) || p.lines > std::numeric_limits<int>::max() ||
            p.pixelsPerLine > std::numeric_limits<int>::max() ||
            !dib.Begin(static_cast<int>(p.pixelsPerLine), static_cast<int>(p.lines), bits))
            return false;
        auto take = [&dib](const uint8_t* b, size_t n) { return dib.Put(b, n); };
        if (!kv::twain::SaneReadFrame(p, Reader(), BeforeLastByte(p), take))
            return false;
        return FinishDibPage(dib, out);
    }

    // A three-pass page of the size asked for goes colour by colour into its
    // DIB, each frame's samples to their place in every pixel, so that it is
    // in memory once. Its frames make one page as those gathered whole must:
    // a red, a green and a blue one, each once, all of the first one's size.
    bool ReadThreePassIntoDib(kv::twain::SaneFrameParams p, kv::twain::SourcePage* out) {
        const kv::twain::SaneFrameParams first = p;
        kv::twain::SourcePageDibBuilder dib;
        if (p.lines > std::numeric_limits<int>::max() ||
            p.pixelsPerLine > std::numeric_limits<int>::max() ||
            !dib.Begin(static_cast<int>(p.pixelsPerLine), static_cast<int>(p.lines), 24))
            return false;
        auto take = [&dib](const uint8_t* b, size_t n) { return dib.Put(b, n); };
        for (size_t colours = 0;;) {
            if (p.pixelsPerLine != first.pixelsPerLine || p.bytesPerLine != first.bytesPerLine ||
                p.lines != first.lines)
                return false;
            if (!dib.BeginPlane(kv::twain::SaneFrameChannel(p.format)) ||
                !kv::twain::SaneReadFrame(p, Reader(), BeforeLastByte(p), take))
                return false;
            ++colours;
            if (p.lastFrame)
                break;
            if (!StartColourFrame() || !FrameParams(&p) || !FrameMayFollow(p, colours))
                return false;
        }
        return FinishDibPage(dib, out);
    }

    // The page's last byte is asked for once the threads its scan started
    // in the host have ended (sane_host.h).
    std::function<void()> BeforeLastByte(const kv::twain::SaneFrameParams& p) const {
        if (!p.lastFrame)
            return {};
        return [] { Sane().Settle(); };
    }

    // As the batch began: the backend is not asked between pages.
    void FrameResolution(double* xdpi, double* ydpi) const {
        *xdpi = dpi_;
        *ydpi = hasYResolution_ ? kv::twain::Fix32ToDouble(yResolution_) : *xdpi;
    }

    // The close and the exit, but never into a backend whose host was
    // given up: its host is gone, and what it held went with it. False when
    // the host was given up at any time since the open, in these two calls
    // or before them (a batch's cancel included): the scanner did not come
    // through to its end, and the application must hear of it even when
    // every page it asked for had arrived.
    bool Shut() {
        if (Reachable()) {
            Sane().Close();
            Sane().Exit();
        }
        const bool whole = HostSlot() && HostSlot()->Failure() == kv::twain::SaneWaitResult::Ready;
        open_ = false;
        HostSlot().reset();
        return whole;
    }

    // What the application set.
    TW_UINT16 pixelType_ = TWPT_RGB;
    TW_UINT16 bitDepth_ = 24;
    TW_UINT16 reduction_ = TWBR_THRESHOLD;
    TW_UINT16 supportedSize_ = TWSS_NONE;
    TW_FIX32 yResolution_{300, 0};
    int transferCount_ = -1;
    // The batch.
    bool started_ = false;     // sane_start succeeded for the page not yet read
    bool startFailed_ = false; // the next page could not be started (jam, cover open, ...)
    bool needCancel_ = false;  // a scan was started since the last sane_cancel
    // The page the backend was set to scan, which its frames are judged by.
    kv::twain::SaneScanRequest asked_;
    int sent_ = 0;
    // What the batch knows of the device, for when it is gone.
    bool feeder_ = false;
    double dpi_ = 300.0;
    bool hasYResolution_ = false;
    std::optional<bool> feederLoaded_;
    // A backend call failed in this batch (the device is gone for it).
    bool lost_ = false;
    // A device is open in the host.
    bool open_ = false;
};

} // namespace

KV_TWAIN_EXPORT TW_UINT16 DS_Entry(pTW_IDENTITY, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                   TW_MEMREF pData) {
    return kv::twain::SourceEntry<SaneDevice>(DG, DAT, MSG, pData);
}
