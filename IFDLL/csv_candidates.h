// CCsvCandidates: the lines of a CSV file that the import wizard offers,
// kept as the file offsets of their records. A record is built from its
// line again when a list shows it or the user chooses it, so what the
// wizard holds grows by eight bytes a line and not by a record a line.
// The file stays open while the candidates live: an editor that saves the
// file by replacing it leaves the lines read here as they were.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "IFDLL/csv_reader.h"
#include "IFDLL/import_candidates.h"

namespace yarnstok {

// Which column (0 the first field) holds which item; -1 unassigned.
enum CsvItem : int { kCsvName = 0, kCsvNumber, kCsvCompany, kCsvNote, kCsvCommMode, kCsvItems };
using CsvColumnMap = std::array<int32_t, kCsvItems>;
inline constexpr CsvColumnMap kNoColumns = {-1, -1, -1, -1, -1};

class CCsvCandidates final : public CImportCandidates {
public:
    CCsvCandidates() = default;

    // Reads every record of path and keeps those whose name and number
    // columns hold text and whose record of target passes the kind's rules;
    // skip_first drops the first record unread. Records are numbered 1, 2,
    // 3 ... in file order and stamped with stamp. Returns 0, the failure of
    // the open (csv_reader.h), or throws what the reader throws.
    uint32_t Read(const std::string& path, int32_t target, const CsvColumnMap& map, bool skip_first,
                  std::time_t stamp);
    void Clear();

    int32_t target() const { return target_; }
    int32_t Count() const override { return int32_t(offsets_.size()); }
    // A line that cannot be read again (the file changed or failed) shows
    // empty texts and is not added.
    std::vector<std::u16string> Texts(int32_t i) const override;
    CTextColumn Column(int32_t column, const std::vector<int32_t>& indices) const override;
    uint32_t AddTo(int32_t i, CAbifData& book) const override;

    // One candidate's record, of whichever kind the target takes.
    struct Built {
        CAbifFaxData fax;
        CAbifEMailData email;
        CAbifMyFaxData myfax;
    };

private:
    // Builds candidate i's record into built; false when its line no longer
    // gives a valid one.
    bool Rebuild(int32_t i, Built& built) const;
    std::vector<std::u16string> TextsOf(const Built& built) const;

    mutable CCsvReader reader_;
    mutable std::u16string scratch_[kCsvItems];
    int32_t target_ = 0;
    CsvColumnMap map_ = kNoColumns;
    std::time_t stamp_ = 0;
    std::vector<uint64_t> offsets_;
};

} // namespace yarnstok
