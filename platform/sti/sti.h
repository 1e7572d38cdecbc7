// Still Image launch registration and button events.
//
// A program registers itself under a name as the application to start for
// the device's button events; the dispatcher kv-sti-event starts it with
// "/StiDevice:NAME" and "/StiEvent:{GUID}" as two separate arguments, as the
// Still Image service would. Registrations live in the key store under
// HKCU\Software\Kelo Vekar\StillImage\Registered Applications (value name =
// application name, data = the program's path).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::sti {

inline constexpr const char* kRegisteredApplicationsKey =
    "Software\\Kelo Vekar\\StillImage\\Registered Applications";
// Per-device settings: HKCU\Software\Kelo Vekar\StillImage\Devices\<device>,
// value "LaunchApplication" names the registration to start.
inline constexpr const char* kDevicesKey = "Software\\Kelo Vekar\\StillImage\\Devices";
// Maps scanbd action names (value names) to event GUIDs (string data).
inline constexpr const char* kButtonEventsKey = "Software\\Kelo Vekar\\StillImage\\Button Events";

struct Registration {
    std::string name;
    std::string command;
};

// Results are Windows error numbers (0 success).
int32_t RegisterLaunchApplication(const std::string& name, const std::string& command);
int32_t UnregisterLaunchApplication(const std::string& name);
std::optional<std::string> LookupLaunchApplication(const std::string& name);
std::vector<Registration> ListLaunchApplications();

// The Still Image object of the service: what the programs create to talk to
// it. Null when the key store cannot be reached.
class IStillImage {
public:
    virtual ~IStillImage() = default;
    virtual int32_t RegisterLaunchApplication(const std::string& name,
                                              const std::string& command) = 0;
    virtual int32_t UnregisterLaunchApplication(const std::string& name) = 0;
    virtual void Release() { delete this; }
};
IStillImage* StiCreateInstance();

// The event GUID for a scanbd action name: the key store's mapping first,
// then the built-in defaults ("scan"/"jpeg" -> JPEG, "bmp", "tiff"/"file",
// "pdf"/"email", "vmz").
std::optional<std::string> EventForAction(const std::string& action);

// True for "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in hexadecimal of either case.
bool IsGuidText(const std::string& text);

} // namespace kv::sti
