// The nine container families of the exports as one table, so that tests
// run every case over every record type.
#pragma once

#include <cstddef>
#include <vector>

#include "yarnstok.h"

namespace yarnstok_test {

// Lets one test body drive a container family through untyped function pointers, without knowing
// its record type. A row pairs the record's size and the expected default limit with the four
// calls that add, read, count and limit. Records cross the interface as void pointers and are cast
// back unchecked, so a caller must pass buffers of record_size bytes per record, taken from the
// same row.
struct ListApi {
    const char* name;
    size_t record_size;
    int32_t default_limit;
    AbifResult (*add)(AbifData*, int32_t, const void*);
    AbifResult (*get_at)(AbifData*, int32_t, void*);
    int32_t (*get_count)(AbifData*);
    AbifResult (*set_limit)(AbifData*, int32_t);
};

// The lambdas capture nothing, so they convert to the plain function pointers of ListApi; they
// exist only to cast the void pointer back to Record. For Type Fax the row is named "Fax" and its
// add calls ABIFData_Add_Fax.
#define YARNSTOK_LIST_API(Type, Record, limit)                                                     \
    ListApi {                                                                                      \
#Type, sizeof(Record), limit,                                                              \
            [](AbifData* d, int32_t n, const void* r) {                                            \
                return ABIFData_Add_##Type(d, n, static_cast<const Record*>(r));                   \
            },                                                                                     \
            [](AbifData* d, int32_t i, void* r) {                                                  \
                return ABIFData_GetAt_##Type(d, i, static_cast<Record*>(r));                       \
            },                                                                                     \
            ABIFData_GetCount_##Type, ABIFData_SetLimit_##Type       \
    }

inline const std::vector<ListApi>& AllLists() {
    // Built on the first call and shared by later ones, so references to rows stay valid between
    // tests.
    static const std::vector<ListApi> lists = {
        YARNSTOK_LIST_API(MyFax, CAbifMyFaxData, 500),
        YARNSTOK_LIST_API(MyFaxGroup, CAbifMyFaxGroupData, 500),
        YARNSTOK_LIST_API(Fax, CAbifFaxData, 200),
        YARNSTOK_LIST_API(FaxGroup, CAbifFaxGroupData, 6),
        YARNSTOK_LIST_API(EMail, CAbifEMailData, 100),
        YARNSTOK_LIST_API(EMailGroup, CAbifEMailGroupData, 10),
        YARNSTOK_LIST_API(ServerAddress, CAbifServerAddressData, 32),
        YARNSTOK_LIST_API(EMailSubject, CAbifEMailSubjectData, 1),
        YARNSTOK_LIST_API(EMailBody, CAbifEMailBodyData, 1),
    };
    return lists;
}

#undef YARNSTOK_LIST_API

} // namespace yarnstok_test
