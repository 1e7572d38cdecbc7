// The command ids the document handles (the menus' and toolbars' numbers).
#pragma once

#include <cstdint>

namespace doc_cmd {

// CQuillmereDoc switches on these ids twice: OnCommand runs the handler, and OnUpdateCommand tells
// whether the command is enabled. A new id needs a case in both, since an id neither knows gets
// false from the first and a default state from the second.
inline constexpr uint32_t kCheckForUpdate = 32771;
inline constexpr uint32_t kNewPcFaxFile = 32772;
inline constexpr uint32_t kOpenPcFaxFile = 32773;
inline constexpr uint32_t kImport = 32774;
inline constexpr uint32_t kSaveAll = 32777;
inline constexpr uint32_t kSavePcFax = 32778;
inline constexpr uint32_t kSavePrinter = 32779;
inline constexpr uint32_t kSavePcFaxAs = 32780;
inline constexpr uint32_t kEnvironmentalSettings = 32781;
inline constexpr uint32_t kDelete = 32783;
inline constexpr uint32_t kCustomizeView = 32788;
// OnCommand takes both ends of this range as sort commands, but SortCommandToColumn gives 0 for
// the ends themselves. The ids between them, 32790 to 32804, index its table of 15 columns, so
// they must stay consecutive: 32794 is index 4, column 14.
inline constexpr uint32_t kSortFirst = 32789; // "T&ype"
inline constexpr uint32_t kSortLast = 32805;
inline constexpr uint32_t kEdit = 32806;
inline constexpr uint32_t kEmailMessageSettings = 32807;
inline constexpr uint32_t kNewServerMember = 32808;
inline constexpr uint32_t kNewPcFaxMember = 32809;
inline constexpr uint32_t kNewPcFaxGroup = 32810;
inline constexpr uint32_t kNewFaxMember = 32812;
inline constexpr uint32_t kNewFaxGroup = 32813;
inline constexpr uint32_t kNewEmailMember = 32814;
inline constexpr uint32_t kNewEmailGroup = 32815;
inline constexpr uint32_t kNewPrinterButton = 32816; // toolbar drop-down, no handler here
inline constexpr uint32_t kNewPcFaxButton = 32817;   // toolbar drop-down, no handler here
// These run the same OnImport as kImport.
inline constexpr uint32_t kImport2 = 32845;          // import commands without a menu item
inline constexpr uint32_t kImport3 = 32846;
inline constexpr uint32_t kImport4 = 32847;
inline constexpr uint32_t kExport = 32848;
inline constexpr uint32_t kBackup = 32861;
inline constexpr uint32_t kRestore = 32862;
inline constexpr uint32_t kCopy = 57634;
inline constexpr uint32_t kSearch = 57636;
inline constexpr uint32_t kPaste = 57637;
inline constexpr uint32_t kUndo = 57643;
inline constexpr uint32_t kRedo = 57644;

} // namespace doc_cmd
