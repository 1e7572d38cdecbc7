// The Browse button's folder chooser, over platform/ui's folder browser
// (wxDirDialog, or the prompt script in tests).
#pragma once

#include <cstdint>
#include <string>

class CFolderBrowseDialog {
public:
    // The title is cut to 259 bytes, never inside a character.
    CFolderBrowseDialog(void* owner, const std::string& title, uint32_t flags);
    virtual ~CFolderBrowseDialog() = default;

    // Where the browser starts, cut as the title is; returns 1.
    int SetInitialFolder(const std::string& folder);
    // 1 when the user chose a folder (its path is then in ChosenPath), 2 when
    // the browse was cancelled.
    int DoModal();

    const std::string& ChosenPath() const { return chosenPath_; }

private:
    std::string chosenPath_;
    std::string initialFolder_;
    std::string title_;
    void* owner_;
    uint32_t flags_;
};
