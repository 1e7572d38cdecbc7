/*
 * Runs the folder browser with a title and start folder cut to the record's byte limit, and keeps
 * the chosen path for the caller.
 */
#include "scansettings/folder_browse_dialog.h"

#include "platform/ui/folder_dialog.h"
#include "scansettings/folder_text.h"

CFolderBrowseDialog::CFolderBrowseDialog(void* owner, const std::string& title, uint32_t flags)
    : title_(Utf8Prefix(title, kFolderRecordBytes)), owner_(owner), flags_(flags) {}

int CFolderBrowseDialog::SetInitialFolder(const std::string& folder) {
    initialFolder_ = Utf8Prefix(folder, kFolderRecordBytes);
    return 1;
}

int CFolderBrowseDialog::DoModal() {
    std::string chosen;
    // Success with an empty path counts as cancelled too; chosenPath_ then keeps its earlier
    // value.
    if (!kv::ui::BrowseForFolder({title_, initialFolder_, flags_, owner_}, chosen) ||
        chosen.empty())
        return 2;
    chosenPath_ = chosen;
    return 1;
}
