/*
 * Holds the picker's decisions as plain functions of their arguments: whether the selected rows
 * may be moved, and which of two rows sorts first. The limit check looks into the book in
 * kGroupsForEntry mode and otherwise just adds up counts.
 */
#include "AddressBook/ui/dialogs/member_picker_rules.h"

#include "AddressBook/model/adr_data.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/text_compare.h"

namespace {

// Members of group id of the kind, -1 when the book has no such group.
int MembersOf(const CAdrData& book, int kind, uint16_t id) {
    switch (kind) {
    case _EDITMEMBERPARAM::kFaxGroups: {
        CAdrGroupKvoFax g;
        // The getters return 0 on success. The -1 for a missing group stays below a limit of zero
        // or more, so such a group does not refuse the move.
        return book.GetFaxGroup(id, &g) == 0 ? g.GetMemberCount() : -1;
    }
    case _EDITMEMBERPARAM::kEmailGroups: {
        CAdrGroupKvoEmail g;
        return book.GetEmailGroup(id, &g) == 0 ? g.GetMemberCount() : -1;
    }
    case _EDITMEMBERPARAM::kPcFaxGroups: {
        CAdrGroupPcFax g;
        return book.GetPcFaxGroup(id, &g) == 0 ? g.GetMemberCount() : -1;
    }
    default:
        return -1;
    }
}

} // namespace

uint32_t PickerLimitMessage(const _EDITMEMBERPARAM& param, const CAdrData* book,
                            const std::vector<uint16_t>& selected, size_t chosen_now,
                            const std::set<uint16_t>& chosen_at_open) {
    bool refused = false;
    if (param.m_nMode == _EDITMEMBERPARAM::kGroupsForEntry) {
        for (uint16_t id : selected) {
            if (book == nullptr || chosen_at_open.count(id))
                continue;
            // One full group refuses the whole selection, so the search can stop.
            if (MembersOf(*book, param.m_nKind, id) >= param.m_nLimit) {
                refused = true;
                break;
            }
        }
    } else {
        // With a limit of 50 and 48 rows chosen, two more pass (50) and three are refused (51).
        refused = selected.size() + chosen_now > size_t(param.m_nLimit);
    }
    if (!refused)
        return 0;
    return selected.size() == 1 ? dlg_string::kMemberFull : dlg_string::kDataFull;
}

int CompareIdNameRows(uint16_t a, uint16_t b, bool by_id, bool ascending,
                      const std::map<uint16_t, std::u16string>& names) {
    int r = 0;
    if (by_id) {
        r = a < b ? -1 : (a > b ? 1 : 0);
    } else {
        auto name = [&](uint16_t id) {
            const auto it = names.find(id);
            return it != names.end() ? it->second : std::u16string();
        };
        const int c = CompareListTexts(name(a), name(b));
        // Reduced to -1, 0 or 1, so negating it for descending order is sound whatever size the
        // comparison returned.
        r = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return ascending ? r : -r;
}
