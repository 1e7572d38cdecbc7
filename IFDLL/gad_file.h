// CGADFile: the PC-fax address book file (".kvd"): the PC-fax entries and
// groups of a container as 16-bit little-endian units.
//
//   header   "KELO_VEKAR_KVO_ADDRESS_BOOK_1000" (32 units), 0x0004
//   entry    0x0001 number 03 name 03 phone 03 company 03 note 03 mode 03
//            time(8 bytes) 03 reserved 03 04
//   group    0x0002 number 03 name 03 time(8 bytes) 03 count 03 members 03 04
//
// Numbers, the mode, the time and the members are raw values (they may equal
// a control unit); texts are runs of units ended by the separator 0x0003.
// The end of the file (or a 0x0000 tag) ends the book.
#pragma once

#include <cstdint>
#include <vector>

#include "IFDLL/abif_data.h"
#include "IFDLL/unicode_file.h"

namespace yarnstok {

class CGADFile : public CUnicodeFile {
public:
    static constexpr uint16_t kTagMyFax = 0x0001;
    static constexpr uint16_t kTagMyFaxGroup = 0x0002;
    static constexpr uint16_t kSeparator = 0x0003;
    static constexpr uint16_t kEnd = 0x0004;
    static constexpr size_t kMagicUnits = 32;
    static const char16_t kMagic[kMagicUnits + 1];

    // Text limits in the file, in units.
    static constexpr size_t kNameUnits = 32;
    static constexpr size_t kPhoneUnits = 50;
    static constexpr size_t kCompanyUnits = 64;
    static constexpr size_t kNoteUnits = 254;
    static constexpr size_t kReservedUnits = 64;
    static constexpr uint16_t kMaxMembers = 30;

    // Open modes of the book's operations.
    static constexpr uint32_t kReadFlags = shareDenyNone;
    static constexpr uint32_t kWriteFlags =
        modeCreate | modeNoTruncate | shareDenyWrite | modeReadWrite;

    // Empties data and reads the whole book into it: 0, ABIF_ERR_FILE_FORMAT
    // or ABIF_ERR_LIMIT (the records read before stay, in canonical order).
    uint32_t ReadAll(CAbifData& data) override;
    // Replaces the file by data's PC-fax lists in canonical order (data is
    // not reordered). Throws CFileException.
    uint32_t WriteAll(const CAbifData& data) override;
    uint32_t ReadHeader() override;
    void WriteHeader() override;

    uint32_t ReadMyFax(CAbifData& data);
    uint32_t ReadMyFaxGroup(CAbifData& data);
    void WriteMyFaxList(const CArray2<CAbifMyFaxData>& list);
    void WriteMyFaxGroupList(const CArray2<CAbifMyFaxGroupData>& list);

private:
    uint32_t ReadText(void* record, TextField field, size_t max_units);
    uint32_t Expect(uint16_t unit);
    uint32_t ReadRaw(void* record, size_t offset, size_t n);
    void WriteText(const void* record, TextField field, size_t max_units);
};

} // namespace yarnstok
