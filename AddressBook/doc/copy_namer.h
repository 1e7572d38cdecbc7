// The names of pasted PC-fax copies: "Copy - N" (string 61280), then
// "Copy (n) - N" (string 61281) for n = 1 to 9999, each cut to 32 UTF-16
// units without splitting a character; the first that no record of the
// working copy bears exactly, with case, is taken. With all 10000 taken the
// name stays as it was.
//
// One namer serves one paste: it knows the names in use and, per name, the
// first candidate not yet known to be taken, so that pasting many records
// of one name costs one walk over the candidates, not one per record.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

class CCopyNamer {
public:
    static constexpr size_t kNameUnits = 32;
    static constexpr int kCandidates = 10000;

    CCopyNamer();
    // A name in use, by a record already there or one named before.
    void Use(const std::u16string& name) { used_.insert(name); }
    // The copy name for a record named name, now in use.
    std::u16string Take(const std::u16string& name);

    // Cuts a text to at most units UTF-16 units, never inside a surrogate pair.
    static std::u16string CutText(std::u16string text, size_t units);

private:
    std::u16string Candidate(const std::u16string& name, int n) const;

    std::u16string copy_;     // "Copy - %s"
    std::u16string numbered_; // "Copy (%d) - %s"
    std::unordered_set<std::u16string> used_;
    std::unordered_map<std::u16string, int> next_;
};
