// The library's dynamic symbol table as binutils' nm reads it: exactly the
// 56 exports, whose positions in byte order are their ordinals.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/support/run_tool.h"
#include "yarnstok_ordinals.h"

namespace {

// Every export and its ordinal, as callers number them.
const std::map<std::string, int> kOrdinals = {
    {"ABIFData_Add_EMail", 1},
    {"ABIFData_Add_EMailBody", 2},
    {"ABIFData_Add_EMailGroup", 3},
    {"ABIFData_Add_EMailSubject", 4},
    {"ABIFData_Add_Fax", 5},
    {"ABIFData_Add_FaxGroup", 6},
    {"ABIFData_Add_MyFax", 7},
    {"ABIFData_Add_MyFaxGroup", 8},
    {"ABIFData_Add_ServerAddress", 9},
    {"ABIFData_Create", 10},
    {"ABIFData_Delete", 11},
    {"ABIFData_GetAt_EMail", 12},
    {"ABIFData_GetAt_EMailBody", 13},
    {"ABIFData_GetAt_EMailGroup", 14},
    {"ABIFData_GetAt_EMailSubject", 15},
    {"ABIFData_GetAt_Fax", 16},
    {"ABIFData_GetAt_FaxGroup", 17},
    {"ABIFData_GetAt_MyFax", 18},
    {"ABIFData_GetAt_MyFaxGroup", 19},
    {"ABIFData_GetAt_ServerAddress", 20},
    {"ABIFData_GetCount_EMail", 21},
    {"ABIFData_GetCount_EMailBody", 22},
    {"ABIFData_GetCount_EMailGroup", 23},
    {"ABIFData_GetCount_EMailSubject", 24},
    {"ABIFData_GetCount_Fax", 25},
    {"ABIFData_GetCount_FaxGroup", 26},
    {"ABIFData_GetCount_MyFax", 27},
    {"ABIFData_GetCount_MyFaxGroup", 28},
    {"ABIFData_GetCount_ServerAddress", 29},
    {"ABIFData_SetLimit_EMail", 30},
    {"ABIFData_SetLimit_EMailBody", 31},
    {"ABIFData_SetLimit_EMailGroup", 32},
    {"ABIFData_SetLimit_EMailSubject", 33},
    {"ABIFData_SetLimit_Fax", 34},
    {"ABIFData_SetLimit_FaxGroup", 35},
    {"ABIFData_SetLimit_MyFax", 36},
    {"ABIFData_SetLimit_MyFaxGroup", 37},
    {"ABIFData_SetLimit_ServerAddress", 38},
    {"AbifDevice_CertificationPassword", 39},
    {"AbifDevice_GetStatus", 40},
    {"AbifDevice_ReadData", 41},
    {"AbifDevice_UpdateData", 42},
    {"AbifGADFile_Add", 43},
    {"AbifGADFile_Lock", 44},
    {"AbifGADFile_Read", 45},
    {"AbifGADFile_Unlock", 46},
    {"AbifGADFile_Update", 47},
    {"AbifGADFile_Write", 48},
    {"Abif_Decode", 49},
    {"Abif_Encode", 50},
    {"Abif_Export", 51},
    {"Abif_Import", 52},
    {"Abif_Initialize", 53},
    {"Abif_PabBackup", 54},
    {"Abif_PabRestore", 55},
    {"Abif_SetHelpFileName", 56},
};

// Splits at newlines and drops empty lines, so a trailing newline or a blank line in a tool's
// output never counts as a name.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            lines.push_back(l);
    return lines;
}

// Takes the names from nm, sorts them by byte value and compares each position with the table. The
// count of 56, the lookup and the position check together leave no room for a missing, extra or
// misplaced export.
TEST(OrdinalsPeer, NmSeesExactlyTheExportsInOrdinalOrder) {
    // Undefined symbols have no address column in nm's output, so without --defined-only their
    // fields would shift and the type would be read as the address.
    const auto nm = kv::test::run_tool({"nm", "-D", "--defined-only", YARNSTOK_LIBRARY});
    ASSERT_TRUE(nm.ok()) << nm.err;
    std::string names;
    for (const std::string& line : Lines(nm.out)) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        // T marks a global symbol in the text section; an exported data object or a weak function
        // would show another letter and fail here.
        EXPECT_EQ(type, "T") << line;
        names += name + "\n";
    }
    kv::test::ToolOptions sort_options;
    sort_options.stdin_data = names;
    // The C locale makes sort compare bytes, which puts ABIFData_ before AbifDevice_ because B is
    // 0x42 and b is 0x62. Another locale may fold case or skip underscores and so shift the
    // positions.
    sort_options.env = {{"LC_ALL", "C"}};
    const auto sorted = kv::test::run_tool({"sort"}, sort_options);
    ASSERT_TRUE(sorted.ok()) << sorted.err;
    const std::vector<std::string> order = Lines(sorted.out);
    ASSERT_EQ(order.size(), 56u) << nm.out;
    for (size_t i = 0; i < order.size(); ++i) {
        // Asserted before the lookup below, since at() throws on a name the table lacks.
        ASSERT_TRUE(kOrdinals.count(order[i])) << order[i];
        // Ordinals start at 1 and indices at 0, so order[0] must be ABIFData_Add_EMail with
        // ordinal 1.
        EXPECT_EQ(kOrdinals.at(order[i]), int(i + 1)) << order[i];
    }
}

TEST(OrdinalsPeer, GeneratedTableAgrees) {
    // The loop visits only the generated table's rows, so a shorter table would pass it; comparing
    // the sizes first catches that.
    ASSERT_EQ(std::size(kYarnstokOrdinals), kOrdinals.size());
    for (const YarnstokOrdinal& o : kYarnstokOrdinals)
        EXPECT_EQ(kOrdinals.at(o.name), o.ordinal) << o.name;
}

} // namespace
