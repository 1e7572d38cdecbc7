// The windows the interface-library client needs of the user interface,
// behind one seam: the export dialog (choose what to export and where). The
// user interface installs its window; without one the export is cancelled.
#pragma once

#include <cstdint>
#include <string>

class CAdrIoDialogs {
public:
    // What the export dialog's choice names.
    static constexpr int32_t kExportPcFaxBook = 0;
    static constexpr int32_t kExportFax = 1;
    static constexpr int32_t kExportEmail = 2;

    virtual ~CAdrIoDialogs() = default;
    // The export dialog, offering the fax and e-mail entries only with
    // printer_book: true on OK with the choice and the file name.
    virtual bool ChooseExport(bool printer_book, int32_t& choice, std::u16string& path) = 0;
};

// The seam without windows: every dialog is cancelled.
class CAdrNoIoDialogs : public CAdrIoDialogs {
public:
    bool ChooseExport(bool, int32_t&, std::u16string&) override { return false; }
};
