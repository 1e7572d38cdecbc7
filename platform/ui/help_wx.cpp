/*
 * Opens help books in one wxHtmlHelpController that lives as long as the back end. A request's
 * book name is mapped to its .htb form, added to the controller on first use, then shown at a
 * context number or at its contents.
 */
#include "platform/ui/help_wx.h"

#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpctrl.h>

namespace kv::ui {

namespace {

bool IsHtmlHelpBook(const std::string& book) {
    const std::string b = HtmlHelpBook(book);
    return b.size() > 4 && b.compare(b.size() - 4, 4, ".htb") == 0;
}

} // namespace

WxHelpBackend::WxHelpBackend()
    : controller_(std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE)) {
    static bool zip_handler_added = false;
    // wx keeps file system handlers for the whole process, so a second back end must not add
    // another; .htb books are zip archives and need it.
    if (!zip_handler_added) {
        wxFileSystem::AddHandler(new wxZipFSHandler);
        zip_handler_added = true;
    }
}

// Defined here because the header only forward-declares the controller, and unique_ptr needs the
// full type to delete it.
WxHelpBackend::~WxHelpBackend() = default;

void WxHelpBackend::Show(const HelpRequest& request) {
    const std::string book = HtmlHelpBook(request.book);
    if (!IsHtmlHelpBook(book))
        return;
    if (books_.count(book) == 0) {
        // A book that fails to load is not remembered, so the next request tries it again.
        if (!controller_->AddBook(wxString::FromUTF8(book.c_str())))
            return;
        books_.insert(book);
    }
    const bool context =
        request.html ? request.command == HH_HELP_CONTEXT : request.command == HELP_CONTEXT;
    if (context)
        controller_->Display(int(request.data));
    else
        controller_->DisplayContents();
}

void InstallWxHelpBackend() {
    SetGuiHelpBackend(std::make_unique<WxHelpBackend>());
}

} // namespace kv::ui
