// What the membership picker decides without its windows: the rows it
// moves in, the member limit and the sort keys of its id/name lists.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CAdrData;

// One row of the picker and of the dialogs' member lists.
struct _IDMEMBER {
    uint16_t m_nId = 0;
    std::u16string m_strName;
    bool operator==(const _IDMEMBER&) const = default;
};

// The picker's settings, as the opening dialog fills them.
struct _EDITMEMBERPARAM {
    static constexpr int kEntriesIntoGroup = 0; // the rows are entries of one group
    static constexpr int kGroupsForEntry = 1;   // the rows are groups of one entry
    static constexpr int kFaxGroups = 0;
    static constexpr int kEmailGroups = 1;
    static constexpr int kPcFaxGroups = 3;

    const std::vector<_IDMEMBER>* m_pCandidates = nullptr;
    const std::vector<_IDMEMBER>* m_pChosen = nullptr;
    int m_nMode = kEntriesIntoGroup;
    uint32_t m_nWindowIcon = 0; // icon resource number, 0 for none
    std::u16string m_strTitle;  // the caption when not empty
    uint32_t m_nRowIcon = 0;    // icon resource number, 0 for rows without one
    int m_bNameOnly = 0;        // 1: one name column; 0: "ID" and name
    int m_nKind = kFaxGroups;   // the groups of the book the limit check reads (mode 1)
    int m_nLimit = 0;           // the most members one group may hold
};

// The message that refuses moving the selected rows into the chosen list:
// 0 when they may move, else 118 (one row selected) or 119 (several).
// Entries into a group: refused when they and the rows already chosen
// exceed the limit. Groups for an entry: refused when a selected group of
// the book already holds the limit; a group chosen when the picker opened
// already counts the entry among its members, so it always passes.
uint32_t PickerLimitMessage(const _EDITMEMBERPARAM& param, const CAdrData* book,
                            const std::vector<uint16_t>& selected, size_t chosen_now,
                            const std::set<uint16_t>& chosen_at_open);

// Comparison of two rows of an id/name list: by id as numbers, or by the
// names of the ids in names (a missing id is an empty name) with the
// editor's collation; descending reverses it.
int CompareIdNameRows(uint16_t a, uint16_t b, bool by_id, bool ascending,
                      const std::map<uint16_t, std::u16string>& names);
