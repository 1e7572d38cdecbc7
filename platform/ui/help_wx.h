// The wxWidgets back end of the help requests (library kv_ui_wx): HTML help
// books (.htb) in wxHtmlHelpController, opened by context number (the ID of
// the book's contents entry). Requests for other kinds of help file have no viewer on
// this system and are dropped.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/ui/help.h"

class wxHtmlHelpController;

namespace kv::ui {

class WxHelpBackend : public HelpBackend {
public:
    WxHelpBackend();
    ~WxHelpBackend() override;
    // Call on the user-interface thread.
    void Show(const HelpRequest& request) override;
    wxHtmlHelpController& controller() { return *controller_; }

private:
    std::unique_ptr<wxHtmlHelpController> controller_;
    std::set<std::string> books_;
};

// Installs WxHelpBackend as the GUI back end; call once wx is initialised.
void InstallWxHelpBackend();

} // namespace kv::ui
