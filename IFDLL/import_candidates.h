// CImportCandidates: the records the line-selection dialog offers, one per
// accepted line, whatever holds them: a book of built records, or a CSV
// file's lines that build their records when they are shown or chosen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "IFDLL/abif_data.h"

namespace yarnstok {

// Texts of many candidates in one block: the sort keys of a column.
class CTextColumn {
public:
    void Reserve(size_t n) { ends_.reserve(n); }
    void Push(std::u16string_view text) {
        units_.append(text);
        ends_.push_back(units_.size());
    }
    size_t size() const { return ends_.size(); }
    std::u16string_view operator[](size_t i) const {
        const size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::u16string_view(units_).substr(begin, ends_[i] - begin);
    }

private:
    std::u16string units_;
    std::vector<size_t> ends_;
};

class CImportCandidates {
public:
    virtual ~CImportCandidates() = default;
    virtual int32_t Count() const = 0;
    // The texts a list shows for candidate i, in column order.
    virtual std::vector<std::u16string> Texts(int32_t i) const = 0;
    // Column's text of each candidate of indices (ascending), in that order.
    virtual CTextColumn Column(int32_t column, const std::vector<int32_t>& indices) const;
    // Appends candidate i's record to the target list of book: its result.
    virtual uint32_t AddTo(int32_t i, CAbifData& book) const = 0;
};

// The candidates as built records in a book's list of the target kind.
class CBookCandidates final : public CImportCandidates {
public:
    CBookCandidates(const CAbifData& book, int32_t target) : book_(book), target_(target) {}
    const CAbifData& book() const { return book_; }
    int32_t Count() const override;
    std::vector<std::u16string> Texts(int32_t i) const override;
    uint32_t AddTo(int32_t i, CAbifData& book) const override;

private:
    const CAbifData& book_;
    int32_t target_;
};

// The texts of one record, as the lists show them.
std::vector<std::u16string> RecordTexts(const CAbifFaxData& r);
std::vector<std::u16string> RecordTexts(const CAbifMyFaxData& r);
std::vector<std::u16string> RecordTexts(const CAbifEMailData& r);

} // namespace yarnstok
