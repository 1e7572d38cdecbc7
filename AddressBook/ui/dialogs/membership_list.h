// The list of groups (in an entry dialog) or of members (in a group
// dialog) and the button that opens the membership picker over it: how the
// four dialogs with one set it up and take the picker's choice back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "AddressBook/ui/dialogs/id_name_list.h"

class CQuillmereDialog;

// With nothing in the book to choose from (any_choice false) the list and
// the button are greyed; the list sorts first by its first column, then by
// the clicked one, and the button calls pick.
void WireMembershipList(CQuillmereDialog& dialog, CIdNameList& names, bool any_choice, int button,
                        std::function<void()> pick);

// The picker's rows in place of the list's, at most limit of them, sorted
// as the list was; take is called with each row's id.
void TakePickedRows(CIdNameList& names, const std::vector<_IDMEMBER>& rows, size_t limit,
                    const std::function<void(uint16_t)>& take);
