// The printer-book entry and group dialogs name the record in their caption
// by its name and ID as they are typed, and their "Specify ID" box switches
// the ID field.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CQuillmereDialog;

// The caption string `caption` (a name and a number to fill in) for the
// name and the number the ID text begins with.
std::u16string IdNameCaption(uint32_t caption, const std::u16string& name,
                             const std::u16string& id_text);

// Calls on_specify_id when the box `specify_id` is clicked, and
// update_caption whenever the edit `id_edit` or `name_edit` changes.
void BindIdNameFields(CQuillmereDialog& dialog, int specify_id, int id_edit, int name_edit,
                      std::function<void()> on_specify_id, std::function<void()> update_caption);
