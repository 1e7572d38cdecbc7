// From the scan settings to the data source's capabilities.
#pragma once

#include <cstdint>

#include "common/settings/menu_settings.h"
#include "platform/twain/twain.h"
#include "pushscan/twain_session.h"

// Indexed by scan type.
constexpr int kTransferCountByScanType[] = {1, -1};
constexpr TW_BOOL kFeederEnabledByScanType[] = {TW_FALSE, TW_TRUE};
// Indexed by paper size.
constexpr TW_UINT16 kSupportedSizeByPaperSize[] = {TWSS_A4LETTER, TWSS_A5,          TWSS_B5LETTER,
                                                   TWSS_USLETTER, TWSS_USEXECUTIVE, TWSS_USLEGAL};
// Indexed by colour mode.
constexpr TW_UINT16 kPixelTypeByColorMode[] = {TWPT_RGB, TWPT_GRAY, TWPT_BW, TWPT_BW};
constexpr TW_UINT16 kBitDepthByColorMode[] = {24, 8, 1, 1};
constexpr TW_UINT16 kBitDepthReductionByColorMode[] = {TWBR_THRESHOLD, TWBR_THRESHOLD,
                                                       TWBR_DIFFUSION, TWBR_THRESHOLD};

// The transfer count of the settings' scan type (1 glass, -1 feeder).
int TransferCountForScanType(uint32_t scanType);

// True for the colour modes whose pixel type is black and white.
bool IsBlackAndWhiteColorMode(uint32_t colorMode);

// Opens the source when needed, lets a loaded feeder decide the scan type,
// sets feeder, size, pixel type, depth, resolutions and depth reduction, then
// the transfer count, and enables the source without its user interface.
// False at the first step that fails (also for a record whose values have no
// table entry).
bool NegotiateCapabilities(CTwainSession& session, MenuSettings& settings, int transferCount);
