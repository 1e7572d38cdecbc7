// CYarnstokApp: the library's application object. One exists while the
// library is loaded (made at load, InitInstance; ended at unload,
// ExitInstance). It keeps the help file that callers name with
// Abif_SetHelpFileName and routes the dialogs' help requests to it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace yarnstok {

class CYarnstokApp {
public:
    // The help path before any Abif_SetHelpFileName: dialogs hide or disable
    // their Help buttons while it stands.
    static constexpr const char* kHelpPlaceholder = "DMY";

    CYarnstokApp();
    ~CYarnstokApp();
    CYarnstokApp(const CYarnstokApp&) = delete;
    CYarnstokApp& operator=(const CYarnstokApp&) = delete;

    bool InitInstance();
    int ExitInstance();

    // A context request (command kv::ui::HELP_CONTEXT) of a ".chm" help file
    // opens the context in its HTML help book; other commands for it are
    // ignored. Any other help file gets the request unchanged. Nothing happens
    // while the path is the placeholder.
    void WinHelp(uint32_t data, uint32_t command);

    // The help file (UTF-8). A ".chm" extension in any letter case turns HTML
    // help on; a later path of another kind leaves it on.
    void SetHelpFileName(const std::string& path);
    std::string GetHelpFileName() const;
    bool IsHelpPlaceholder() const;
    bool UsesHtmlHelp() const;

    const std::string& GetSettingsPath() const { return settings_path_; }

    // The loaded library's application object, or null outside the library.
    static CYarnstokApp* Get();

private:
    mutable std::mutex mutex_;
    std::string help_path_ = kHelpPlaceholder;
    bool html_help_ = false;
    std::string settings_path_;
};

} // namespace yarnstok
