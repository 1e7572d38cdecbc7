// The device jobs behind the four AbifDevice_ exports.
//
// Each export body checks its arguments, fills a DeviceJobParam and runs a
// job function behind a progress dialog (CDeviceUi: the wx dialog on the
// host's user-interface thread, or the windowless back end); the job talks
// to the device through one CDevCtrl and stores an AbifResult. A job never
// leaves the device locked: its CDevCtrl unlocks and disposes whatever is
// still open when the job ends, however it ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "IFDLL/abif_data.h"
#include "IFDLL/progress.h"

namespace yarnstok {

// Flags of the device exports.
inline constexpr int32_t ABIF_PASSCODE_CHECK = 0x1;
inline constexpr int32_t ABIF_PASSCODE_TRY_GIVEN = 0x2;
inline constexpr int32_t ABIF_PASSCODE_PROMPT = 0x4;
inline constexpr int32_t ABIF_PASSCODE_PANEL_LOCK = 0x8;
inline constexpr int32_t ABIF_PASSCODE_THREE_TRIES = 0x10;
inline constexpr int32_t kDeviceKindBits = 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000;

inline constexpr char16_t kDefaultDeviceName[] = u"ZT Pelvorant M5570 QD Scanner";
inline constexpr size_t kDeviceNameBuffer = 260; // units, terminator included
inline constexpr size_t kPasscodeBuffer = 5;
inline constexpr uint16_t kNoPasscode = 0xFFFF;
// The lock probe's passcode: four characters that are not a number.
inline constexpr char16_t kLockProbe[] = u"????";

struct DeviceJobParam {
    std::u16string device;
    const CAbifData* baseline = nullptr;
    const CAbifData* edited = nullptr;
    CAbifData* result = nullptr;
    std::u16string passcode;
    int32_t flags = 0;
    // Starts as a failure: a dialog that cannot run never reports a job done.
    uint32_t result_code = ABIF_ERR_FAILED;
};

using DeviceJobFunction = void (*)(CProgress& dlg, DeviceJobParam& param);

void ThreadFunc_GetStatus(CProgress& dlg, DeviceJobParam& param);
void ThreadFunc_CertificationPassword(CProgress& dlg, DeviceJobParam& param);
void ThreadFunc_ReadData(CProgress& dlg, DeviceJobParam& param);
void ThreadFunc_UpdateData(CProgress& dlg, DeviceJobParam& param);

// The passcode text as a number: 0 to 9999 after optional blanks and a
// sign, nothing after it; anything else is kNoPasscode.
uint16_t ParsePasscode(std::u16string_view text);

// What NeedToRetry decides for a result of Lock, a delete or a write.
enum class RetryOutcome { kContinue, kRetry, kEnd };
struct RetryDecision {
    RetryOutcome outcome;
    uint32_t result; // the job's result when it ends
    const char* log; // the log line, or null
};
RetryDecision DecideRetry(uint32_t result, bool cancelled, bool commit_phase);
bool IsBusyResult(uint32_t result);

// How long the commit phase waits for a busy device: HKCU
// Software\Kelo Vekar\Yarnstok "CommitBusyTimeout", seconds, default 60.
uint32_t CommitBusyTimeoutMs();
inline constexpr uint32_t kRetryIntervalMs = 200;

// The window side of the device exports.
class CDeviceUi {
public:
    virtual ~CDeviceUi() = default;
    // Runs the job behind progress dialog 101 (hidden when visible is false)
    // and returns what the dialog's DoModal returned (IDOK, IDCANCEL, -1).
    virtual int RunJob(DeviceJobFunction job, DeviceJobParam& param, bool visible) = 0;
    // Passcode dialog 103: the accepted text, or nullopt when it ended
    // otherwise than with OK.
    virtual std::optional<std::u16string> AskPasscode(bool panel_lock) = 0;
    // A localised message box.
    virtual int MessageBox(uint32_t id, uint32_t style);
};

// Windowless: the job runs on the caller's thread behind
// CHeadlessProgressView; the passcode comes from the prompt script.
class CHeadlessDeviceUi : public CDeviceUi {
public:
    int RunJob(DeviceJobFunction job, DeviceJobParam& param, bool visible) override;
    std::optional<std::u16string> AskPasscode(bool panel_lock) override;
};

// What OnOK of the passcode dialog accepts: exactly four characters.
bool PasscodeTextAccepted(std::u16string_view text);
inline constexpr uint32_t kPasscodeLengthStringId = 52;
uint32_t PasscodePromptStringId(bool panel_lock);

// The export bodies (arguments already checked for live handles).
uint32_t DeviceGetStatus(CDeviceUi& ui, char16_t* device, int32_t flags);
uint32_t DeviceCertificationPassword(CDeviceUi& ui, char16_t* device, int32_t flags,
                                     char16_t* passcode);
uint32_t DeviceReadData(CDeviceUi& ui, char16_t* device, CAbifData& data, int32_t flags,
                        const char16_t* passcode);
uint32_t DeviceUpdateData(CDeviceUi& ui, char16_t* device, const CAbifData& baseline,
                          const CAbifData& edited, CAbifData& result, int32_t flags,
                          const char16_t* passcode);

} // namespace yarnstok
