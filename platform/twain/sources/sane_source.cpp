// The device's data source over SANE. Its product name and the SANE device it
// drives are settings of the "SANE Source" key ("Product name", "Device");
// without them it is the push-scan program's scanner on the first device.
//
// Capabilities map to the backend's standard options: the feeder to
// "source" (with the "Feeder loaded" setting for scanners without a paper
// sensor), pixel type, depth and depth reduction to "mode" and "depth",
// the resolutions to "resolution", the supported size to the scan area
// ("tl-x", "tl-y", "br-x", "br-y" in millimetres) and the transfer count to
// the number of pages. A page is read whole, then handed over as a DIB.
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/twain/dib.h"
#include "platform/twain/one_value.h"
#include "platform/twain/source_events.h"
#include "platform/twain/twain.h"
#include "platform/twain/twain_config.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kDefaultProduct = "ZT Pelvorant M5570 QD Scanner";
constexpr const char* kSettingsKey = "SANE Source";

struct PageData {
    int width = 0;
    int height = 0;
    int bits = 0; // 1, 8 or 24 as the DIB holds it
    size_t rowBytes = 0;
    std::vector<uint8_t> bytes; // SANE rows
};

struct State {
    int twainState = 3;
    bool saneOpen = false;
    SANE_Handle handle = nullptr;
    kv::twain::SourceEvents events;
    TW_UINT16 condition = TWCC_SUCCESS;
    // What the application set.
    TW_UINT16 pixelType = TWPT_RGB;
    TW_UINT16 bitDepth = 24;
    TW_UINT16 reduction = TWBR_THRESHOLD;
    TW_UINT16 supportedSize = TWSS_NONE;
    TW_FIX32 yResolution{300, 0};
    int transferCount = -1;
    // The batch.
    bool started = false;     // sane_start succeeded for the page not yet read
    bool startFailed = false; // the next page could not be started (jam, cover open, ...)
    bool pageReady = false;
    PageData page;
    int sent = 0;
};

State& S() {
    static State s;
    return s;
}

TW_UINT16 Fail(TW_UINT16 cc) {
    S().condition = cc;
    return TWRC_FAILURE;
}

std::string ProductName() {
    if (auto v = kv::twain::ReadTwainSetting(kSettingsKey, "Product name"); v && !v->empty())
        return *v;
    return kDefaultProduct;
}

// --- SANE options by name -------------------------------------------------

int FindOption(const char* name, const SANE_Option_Descriptor** out) {
    State& s = S();
    SANE_Int count = 0;
    if (sane_control_option(s.handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
        SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(s.handle, i);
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
    if (sane_control_option(S().handle, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) !=
        SANE_STATUS_GOOD)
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
    return sane_control_option(S().handle, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) ==
           SANE_STATUS_GOOD;
}

bool GetNumber(const char* name, double* out) {
    const SANE_Option_Descriptor* d;
    int i = FindOption(name, &d);
    if (i < 0 || d->size < static_cast<SANE_Int>(sizeof(SANE_Word)) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return false;
    std::vector<SANE_Word> words(static_cast<size_t>(d->size) / sizeof(SANE_Word));
    if (sane_control_option(S().handle, i, SANE_ACTION_GET_VALUE, words.data(), nullptr) !=
        SANE_STATUS_GOOD)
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
    return sane_control_option(S().handle, i, SANE_ACTION_SET_VALUE, words.data(), nullptr) ==
           SANE_STATUS_GOOD;
}

// --- capability mapping ---------------------------------------------------

bool IsFeederName(const std::string& source) {
    const char* words[] = {"adf", "feeder", "automatic document"};
    std::string lower = source;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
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
        if (declared && ::strcasecmp(declared->c_str(), "yes") == 0 && HasFeeder()) {
            *loaded = true;
            return true;
        }
        return false;
    }
    SANE_Bool b = SANE_FALSE;
    if (sane_control_option(S().handle, i, SANE_ACTION_GET_VALUE, &b, nullptr) != SANE_STATUS_GOOD)
        return false;
    *loaded = b == SANE_TRUE;
    return true;
}

std::string PickMode(const std::vector<std::string>& modes, const char* const* wanted) {
    for (; *wanted != nullptr; ++wanted)
        for (const std::string& m : modes)
            if (::strcasecmp(m.c_str(), *wanted) == 0)
                return m;
    return {};
}

// Mode and depth follow pixel type, bit depth and depth reduction together,
// whatever order they were set in.
bool ApplyModeAndDepth() {
    State& s = S();
    std::vector<std::string> modes = StringChoices("mode");
    static const char* const kColor[] = {SANE_VALUE_SCAN_MODE_COLOR, "Colour", "RGB", nullptr};
    static const char* const kGray[] = {SANE_VALUE_SCAN_MODE_GRAY, "Grey", "Grayscale", nullptr};
    static const char* const kLineart[] = {SANE_VALUE_SCAN_MODE_LINEART, "Binary", "Black & White",
                                           nullptr};
    static const char* const kHalftone[] = {SANE_VALUE_SCAN_MODE_HALFTONE, "Dither", nullptr};
    std::string mode;
    int depth = 8;
    if (s.pixelType == TWPT_RGB) {
        mode = PickMode(modes, kColor);
        depth = s.bitDepth / 3;
    } else if (s.pixelType == TWPT_GRAY) {
        mode = PickMode(modes, kGray);
        depth = s.bitDepth;
    } else if (s.pixelType == TWPT_BW) {
        if (s.reduction == TWBR_DIFFUSION)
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
    return SetNumber("tl-x", 0) && SetNumber("tl-y", 0) && SetNumber("br-x", width) &&
           SetNumber("br-y", height);
}

double Resolution() {
    double dpi = 0;
    if (GetNumber("resolution", &dpi) && dpi > 0)
        return dpi;
    return 300.0;
}

TW_FIX32 ToFix32(double v) {
    auto scaled = static_cast<int32_t>(std::lround(v * 65536.0));
    TW_FIX32 f;
    f.Whole = static_cast<TW_INT16>(scaled >> 16);
    f.Frac = static_cast<TW_UINT16>(scaled & 0xffff);
    return f;
}

TW_UINT16 Answer(TW_CAPABILITY* cap, TW_UINT16 type, TW_UINT32 item) {
    cap->ConType = TWON_ONEVALUE;
    cap->hContainer = kv::twain::MakeOneValue(type, item);
    return cap->hContainer ? TWRC_SUCCESS : Fail(TWCC_LOWMEMORY);
}

TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY* cap) {
    State& s = S();
    if (cap == nullptr)
        return Fail(TWCC_BADVALUE);
    if (msg == MSG_GET || msg == MSG_GETCURRENT) {
        switch (cap->Cap) {
        case CAP_XFERCOUNT:
            return Answer(cap, TWTY_INT16, static_cast<TW_UINT16>(s.transferCount));
        case CAP_FEEDERENABLED:
            return Answer(cap, TWTY_BOOL, FeederEnabled() ? 1 : 0);
        case CAP_FEEDERLOADED: {
            bool loaded = false;
            if (!FeederLoaded(&loaded))
                return Fail(TWCC_CAPUNSUPPORTED);
            return Answer(cap, TWTY_BOOL, loaded ? 1 : 0);
        }
        case ICAP_PIXELTYPE:
            return Answer(cap, TWTY_UINT16, s.pixelType);
        case ICAP_BITDEPTH:
            return Answer(cap, TWTY_UINT16, s.bitDepth);
        case ICAP_BITDEPTHREDUCTION:
            return Answer(cap, TWTY_UINT16, s.reduction);
        case ICAP_SUPPORTEDSIZES:
            return Answer(cap, TWTY_UINT16, s.supportedSize);
        case ICAP_XRESOLUTION:
            return Answer(cap, TWTY_FIX32, kv::twain::Fix32Bits(ToFix32(Resolution())));
        case ICAP_YRESOLUTION:
            return Answer(cap, TWTY_FIX32, kv::twain::Fix32Bits(s.yResolution));
        default:
            return Fail(TWCC_CAPUNSUPPORTED);
        }
    }
    if (msg != MSG_SET)
        return Fail(TWCC_CAPBADOPERATION);
    if (s.twainState != 4)
        return Fail(TWCC_SEQERROR);
    TW_UINT16 type = 0;
    TW_UINT32 item = 0;
    if (cap->ConType != TWON_ONEVALUE || !kv::twain::ReadOneValue(cap->hContainer, &type, &item))
        return Fail(TWCC_BADVALUE);
    const TW_UINT16 value16 = static_cast<TW_UINT16>(item & 0xffff);
    bool ok = false;
    switch (cap->Cap) {
    case CAP_XFERCOUNT: {
        int count = static_cast<int16_t>(value16);
        if (count == 0 || count < -1)
            return Fail(TWCC_BADVALUE);
        s.transferCount = count;
        return TWRC_SUCCESS;
    }
    case CAP_FEEDERENABLED:
        ok = SetFeeder(value16 != 0);
        break;
    case ICAP_PIXELTYPE:
        if (value16 != TWPT_BW && value16 != TWPT_GRAY && value16 != TWPT_RGB)
            return Fail(TWCC_BADVALUE);
        // A new pixel type starts at its own depth, as the application may
        // set the depth after it.
        s.pixelType = value16;
        s.bitDepth = value16 == TWPT_BW ? 1 : value16 == TWPT_GRAY ? 8 : 24;
        ok = ApplyModeAndDepth();
        break;
    case ICAP_BITDEPTH:
        if (value16 != (s.pixelType == TWPT_BW ? 1 : s.pixelType == TWPT_GRAY ? 8 : 24))
            return Fail(TWCC_BADVALUE);
        s.bitDepth = value16;
        ok = ApplyModeAndDepth();
        break;
    case ICAP_BITDEPTHREDUCTION:
        s.reduction = value16;
        ok = ApplyModeAndDepth();
        break;
    case ICAP_SUPPORTEDSIZES:
        ok = SetScanArea(value16);
        if (ok)
            s.supportedSize = value16;
        break;
    case ICAP_XRESOLUTION:
        ok = SetNumber("resolution", kv::twain::Fix32ToDouble(kv::twain::Fix32FromBits(item)));
        break;
    case ICAP_YRESOLUTION:
        // One resolution for both axes unless the backend has its own for y.
        s.yResolution = kv::twain::Fix32FromBits(item);
        ok = !HasOption("y-resolution") ||
             SetNumber("y-resolution", kv::twain::Fix32ToDouble(s.yResolution));
        break;
    default:
        return Fail(TWCC_CAPUNSUPPORTED);
    }
    return ok ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
}

// --- the batch --------------------------------------------------------------

void EndBatch() {
    State& s = S();
    if (s.saneOpen && (s.started || s.twainState >= 6))
        sane_cancel(s.handle);
    s.started = false;
    s.startFailed = false;
    s.pageReady = false;
    s.page = PageData{};
}

// Reads the page that sane_start began.
bool ReadPage() {
    State& s = S();
    SANE_Parameters p{};
    if (sane_get_parameters(s.handle, &p) != SANE_STATUS_GOOD || !p.last_frame)
        return false;
    PageData page;
    if (p.format == SANE_FRAME_GRAY && (p.depth == 1 || p.depth == 8))
        page.bits = p.depth;
    else if (p.format == SANE_FRAME_RGB && p.depth == 8)
        page.bits = 24;
    else
        return false;
    if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0)
        return false;
    page.width = p.pixels_per_line;
    page.rowBytes = static_cast<size_t>(p.bytes_per_line);
    std::vector<uint8_t> buf(65536);
    for (;;) {
        SANE_Int len = 0;
        SANE_Status st = sane_read(s.handle, buf.data(), static_cast<SANE_Int>(buf.size()), &len);
        if (st == SANE_STATUS_EOF)
            break;
        if (st != SANE_STATUS_GOOD)
            return false;
        page.bytes.insert(page.bytes.end(), buf.begin(), buf.begin() + len);
    }
    page.height = static_cast<int>(page.bytes.size() / page.rowBytes);
    if (page.height <= 0)
        return false;
    s.page = std::move(page);
    s.pageReady = true;
    s.started = false;
    return true;
}

TW_UINT16 ImageInfo(TW_IMAGEINFO* info) {
    State& s = S();
    if (info == nullptr)
        return Fail(TWCC_BADVALUE);
    if (s.twainState < 5)
        return Fail(TWCC_SEQERROR);
    if (s.startFailed)
        return Fail(TWCC_OPERATIONERROR);
    if (!s.pageReady) {
        if (!s.started) {
            if (sane_start(s.handle) != SANE_STATUS_GOOD) {
                sane_cancel(s.handle);
                return Fail(TWCC_OPERATIONERROR);
            }
            s.started = true;
        }
        if (!ReadPage()) {
            EndBatch();
            return Fail(TWCC_OPERATIONERROR);
        }
    }
    s.twainState = 6;
    const double dpi = Resolution();
    *info = TW_IMAGEINFO{};
    info->XResolution = ToFix32(dpi);
    info->YResolution = HasOption("y-resolution") ? s.yResolution : ToFix32(dpi);
    info->ImageWidth = s.page.width;
    info->ImageLength = s.page.height;
    info->SamplesPerPixel = s.page.bits == 24 ? 3 : 1;
    for (int i = 0; i < info->SamplesPerPixel; ++i)
        info->BitsPerSample[i] = static_cast<TW_INT16>(s.page.bits == 1 ? 1 : 8);
    info->BitsPerPixel = static_cast<TW_INT16>(s.page.bits);
    info->Planar = TW_FALSE;
    info->PixelType = static_cast<TW_INT16>(s.page.bits == 1   ? TWPT_BW
                                            : s.page.bits == 8 ? TWPT_GRAY
                                                               : TWPT_RGB);
    info->Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

TW_UINT16 NativeTransfer(TW_HANDLE* out) {
    State& s = S();
    if (out == nullptr)
        return Fail(TWCC_BADVALUE);
    if (!s.pageReady) {
        TW_IMAGEINFO info;
        if (TW_UINT16 rc = ImageInfo(&info); rc != TWRC_SUCCESS)
            return rc;
    }
    const PageData& page = s.page;
    const double dpi = Resolution();
    const double ydpi = HasOption("y-resolution") ? kv::twain::Fix32ToDouble(s.yResolution) : dpi;
    kv::twain::DibWriter dib;
    if (!dib.Create(page.width, page.height, page.bits, dpi, ydpi))
        return Fail(TWCC_LOWMEMORY);
    const size_t used = page.bits == 1   ? (static_cast<size_t>(page.width) + 7) / 8
                        : page.bits == 8 ? static_cast<size_t>(page.width)
                                         : static_cast<size_t>(page.width) * 3;
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* src = page.bytes.data() + static_cast<size_t>(y) * page.rowBytes;
        uint8_t* dst = dib.Row(y);
        if (page.bits == 1) {
            // SANE line art marks black with 1; the DIB's palette has black at 0.
            for (size_t i = 0; i < used; ++i)
                dst[i] = static_cast<uint8_t>(~src[i]);
            if (int tail = page.width % 8)
                dst[used - 1] &= static_cast<uint8_t>(0xff << (8 - tail));
        } else if (page.bits == 8) {
            std::memcpy(dst, src, used);
        } else {
            for (int x = 0; x < page.width; ++x) {
                dst[x * 3 + 0] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3 + 0];
            }
        }
    }
    *out = dib.Release();
    s.pageReady = false;
    s.page = PageData{};
    ++s.sent;
    s.twainState = 7;
    return TWRC_XFERDONE;
}

TW_UINT16 Pending(TW_UINT16 msg, TW_PENDINGXFERS* p) {
    State& s = S();
    if (p == nullptr)
        return Fail(TWCC_BADVALUE);
    if (msg == MSG_RESET) {
        EndBatch();
        p->Count = 0;
        s.twainState = 5;
        return TWRC_SUCCESS;
    }
    if (msg != MSG_ENDXFER)
        return Fail(TWCC_BADPROTOCOL);
    if (s.twainState < 6)
        return Fail(TWCC_SEQERROR);
    bool more = false;
    const bool countLeft = s.transferCount == -1 || s.sent < s.transferCount;
    // The glass holds one sheet; the feeder goes on until the count is
    // reached or the backend reports that it has no more documents.
    if (countLeft && FeederEnabled()) {
        SANE_Status st = sane_start(s.handle);
        if (st == SANE_STATUS_GOOD) {
            s.started = true;
            more = true;
        } else if (st != SANE_STATUS_NO_DOCS) {
            // Not the end of the batch but a failure: the page stays pending
            // and its image information fails, so the application reports it.
            s.startFailed = true;
            more = true;
        }
    }
    if (more) {
        p->Count =
            s.transferCount == -1 ? 0xffff : static_cast<TW_UINT16>(s.transferCount - s.sent);
        s.twainState = 6;
    } else {
        EndBatch();
        p->Count = 0;
        s.twainState = 5;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 OpenSource() {
    State& s = S();
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
        return Fail(TWCC_OPERATIONERROR);
    std::string device;
    if (auto v = kv::twain::ReadTwainSetting(kSettingsKey, "Device"); v && !v->empty()) {
        device = *v;
    } else {
        const SANE_Device** list = nullptr;
        if (sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list != nullptr &&
            list[0] != nullptr)
            device = list[0]->name;
    }
    if (device.empty() || sane_open(device.c_str(), &s.handle) != SANE_STATUS_GOOD) {
        sane_exit();
        return Fail(TWCC_NODS);
    }
    s.saneOpen = true;
    s.twainState = 4;
    // Start from a known state: colour at the backend's resolution, whole area.
    ApplyModeAndDepth();
    return TWRC_SUCCESS;
}

void CloseSource() {
    State& s = S();
    EndBatch();
    if (s.saneOpen) {
        sane_close(s.handle);
        sane_exit();
    }
    s = State{};
}

void FillIdentity(TW_IDENTITY* id) {
    *id = TW_IDENTITY{};
    id->Version.MajorNum = 1;
    id->Version.MinorNum = 0;
    id->Version.Language = TWLG_ENGLISH_USA;
    id->Version.Country = TWCY_USA;
    std::snprintf(id->Version.Info, sizeof id->Version.Info, "1.0");
    id->ProtocolMajor = TWON_PROTOCOLMAJOR;
    id->ProtocolMinor = TWON_PROTOCOLMINOR;
    id->SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::snprintf(id->Manufacturer, sizeof id->Manufacturer, "Kelo Vekar Co., Ltd.");
    std::snprintf(id->ProductFamily, sizeof id->ProductFamily, "SANE");
    std::snprintf(id->ProductName, sizeof id->ProductName, "%s", ProductName().c_str());
}

} // namespace

KV_EXPORT TW_UINT16 DS_Entry(pTW_IDENTITY, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                             TW_MEMREF pData) {
    State& s = S();
    if (DG == DG_CONTROL) {
        switch (DAT) {
        case DAT_IDENTITY:
            if (MSG == MSG_GET && pData != nullptr) {
                FillIdentity(static_cast<TW_IDENTITY*>(pData));
                return TWRC_SUCCESS;
            }
            if (MSG == MSG_OPENDS) {
                if (s.twainState != 3)
                    return Fail(TWCC_SEQERROR);
                return OpenSource();
            }
            if (MSG == MSG_CLOSEDS) {
                CloseSource();
                return TWRC_SUCCESS;
            }
            return Fail(TWCC_BADPROTOCOL);
        case DAT_CAPABILITY:
            if (s.twainState < 4)
                return Fail(TWCC_SEQERROR);
            return Capability(MSG, static_cast<TW_CAPABILITY*>(pData));
        case DAT_USERINTERFACE: {
            auto* ui = static_cast<TW_USERINTERFACE*>(pData);
            if (MSG == MSG_ENABLEDS && ui != nullptr) {
                if (s.twainState != 4)
                    return Fail(TWCC_SEQERROR);
                s.events.SetWindow(static_cast<kv::twain::Window*>(ui->hParent));
                ui->ModalUI = TW_FALSE;
                s.sent = 0;
                s.twainState = 5;
                s.events.Post(MSG_XFERREADY);
                return TWRC_SUCCESS;
            }
            if (MSG == MSG_DISABLEDS) {
                EndBatch();
                s.events.Clear();
                s.twainState = 4;
                return TWRC_SUCCESS;
            }
            return Fail(TWCC_BADPROTOCOL);
        }
        case DAT_EVENT:
            if (MSG != MSG_PROCESSEVENT)
                return Fail(TWCC_BADPROTOCOL);
            return s.events.Process(static_cast<TW_EVENT*>(pData), s.twainState >= 5);
        case DAT_PENDINGXFERS:
            return Pending(MSG, static_cast<TW_PENDINGXFERS*>(pData));
        case DAT_STATUS: {
            auto* st = static_cast<TW_STATUS*>(pData);
            if (st == nullptr)
                return Fail(TWCC_BADVALUE);
            st->ConditionCode = s.condition;
            st->Reserved = 0;
            s.condition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        default:
            return Fail(TWCC_BADPROTOCOL);
        }
    }
    if (DG == DG_IMAGE && MSG == MSG_GET) {
        if (DAT == DAT_IMAGEINFO)
            return ImageInfo(static_cast<TW_IMAGEINFO*>(pData));
        if (DAT == DAT_IMAGENATIVEXFER)
            return NativeTransfer(static_cast<TW_HANDLE*>(pData));
    }
    return Fail(TWCC_BADPROTOCOL);
}
