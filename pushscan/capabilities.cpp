/*
 * Looks up TWAIN values for the scan settings and applies them to a session. The feeder is asked
 * first, because its answer overwrites the scan type that later steps use as an index. The source
 * is enabled last, once each capability has been accepted.
 */
#include "pushscan/capabilities.h"

#include <iterator>

// A type outside the table counts as type 0: 1 gives -1, but 7 gives 1.
int TransferCountForScanType(uint32_t scanType) {
    return scanType < std::size(kTransferCountByScanType) ? kTransferCountByScanType[scanType]
                                                          : kTransferCountByScanType[0];
}

bool IsBlackAndWhiteColorMode(uint32_t colorMode) {
    return colorMode < std::size(kPixelTypeByColorMode) &&
           kPixelTypeByColorMode[colorMode] == TWPT_BW;
}

namespace {

// A failed query, a missing or too small container and another container type all count as an
// empty feeder.
bool FeederLoaded(CTwainSession& session) {
    TW_CAPABILITY cap{};
    if (!session.GetCapability(cap, CAP_FEEDERLOADED, TWON_ONEVALUE))
        return false;
    bool loaded = false;
    if (cap.hContainer != nullptr) {
        auto* one = GlobalSize(cap.hContainer) >= sizeof(TW_ONEVALUE)
                        ? static_cast<const TW_ONEVALUE*>(GlobalLock(cap.hContainer))
                        : nullptr;
        if (one != nullptr) {
            // A TWAIN boolean has 16 bits, so the upper half of Item is masked off: 0x10000 reads
            // as false.
            loaded = cap.ConType == TWON_ONEVALUE && (one->Item & 0xffffu) != 0;
            GlobalUnlock(cap.hContainer);
        }
        GlobalFree(cap.hContainer);
    }
    return loaded;
}

} // namespace

bool NegotiateCapabilities(CTwainSession& session, MenuSettings& settings, int transferCount) {
    if (!session.IsDSOpen() && !session.OpenDS(nullptr))
        return false;
    if (FeederLoaded(session)) {
        // This changes the caller's record, and -1 replaces the count passed in.
        settings.ScanType = 1;
        transferCount = -1;
    } else {
        // The caller's count stays. Only here is a too large paper size replaced, by US executive;
        // with a loaded feeder it fails the check below.
        settings.ScanType = 0;
        if (settings.PaperSize > kMaxPaperSize)
            settings.PaperSize = 4;
    }
    if (settings.ColorMode > kMaxColorMode || settings.PaperSize > kMaxPaperSize)
        return false;
    const float dpi = static_cast<float>(settings.Resolution);
    // The chain stops at the first refusal, leaving earlier values set. Pixel type goes before bit
    // depth, which applies to the current pixel type.
    const bool ok =
        session.SetOneValueBool(CAP_FEEDERENABLED,
                                kFeederEnabledByScanType[settings.ScanType] != TW_FALSE) &&
        session.SetOneValueUInt16(ICAP_SUPPORTEDSIZES,
                                  kSupportedSizeByPaperSize[settings.PaperSize]) &&
        session.SetOneValueUInt16(ICAP_PIXELTYPE, kPixelTypeByColorMode[settings.ColorMode]) &&
        session.SetOneValueUInt16(ICAP_BITDEPTH, kBitDepthByColorMode[settings.ColorMode]) &&
        session.SetOneValueFix32(ICAP_XRESOLUTION, dpi) &&
        session.SetOneValueFix32(ICAP_YRESOLUTION, dpi) &&
        session.SetOneValueUInt16(ICAP_BITDEPTHREDUCTION,
                                  kBitDepthReductionByColorMode[settings.ColorMode]);
    if (!ok)
        return false;
    return session.CTwainSession::EnableWithCount(transferCount);
}
