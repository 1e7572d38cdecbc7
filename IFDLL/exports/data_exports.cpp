// The container exports: ABIFData_Create, ABIFData_Delete and, for each of
// the nine record types, Add, GetAt, GetCount and SetLimit.
#include <cstring>

#include "IFDLL/abif_handles.h"
#include "IFDLL/exports/export_guard.h"

using namespace yarnstok;

namespace {

// The handle is resolved first, and count and records then go to the list's Add as the caller gave
// them. What Add returns goes back unchanged, so its own refusals reach the caller.
template <class R> AbifResult AddRecords(AbifData* handle, int32_t count, const R* records) {
    return GuardExport([&]() -> AbifResult {
        CAbifData* data = ContainerFromHandle(handle);
        if (data == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        return data->List<R>().Add(count, records);
    });
}

// The checks run in a fixed order, handle, destination, index, and the first that fails decides
// the result. With 3 records, indexes 0 to 2 are accepted and -1 or 3 gives ABIF_ERR_INDEX. On any
// of these errors the destination is left untouched.
template <class R> AbifResult GetRecord(AbifData* handle, int32_t index, R* destination) {
    return GuardExport([&]() -> AbifResult {
        CAbifData* data = ContainerFromHandle(handle);
        if (data == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        if (destination == nullptr)
            return ABIF_ERR_NULL_ARGUMENT;
        const CArray2<R>& list = data->List<R>();
        if (index < 0 || index >= list.GetCount())
            return ABIF_ERR_INDEX;
        // The caller's buffer must have room for one whole record. It receives its own copy, so it
        // holds no reference into the list.
        std::memcpy(static_cast<void*>(destination), &list.GetAt(index), sizeof(R));
        return ABIF_OK;
    });
}

// GuardExport can hand back only a result code, so the lambda leaves the count in a captured
// local. On failure the code itself, cast to int32_t, is returned in the count's place; an empty
// list gives 0.
template <class R> int32_t CountRecords(AbifData* handle) {
    int32_t count = 0;
    const AbifResult r = GuardExport([&]() -> AbifResult {
        CAbifData* data = ContainerFromHandle(handle);
        if (data == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        count = data->List<R>().GetCount();
        return ABIF_OK;
    });
    return r == ABIF_OK ? count : int32_t(r);
}

template <class R> AbifResult SetListLimit(AbifData* handle, int32_t limit) {
    return GuardExport([&]() -> AbifResult {
        CAbifData* data = ContainerFromHandle(handle);
        if (data == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        // Nothing is read back from SetLimit, so ABIF_OK says only that the handle was live and
        // nothing was thrown.
        data->List<R>().SetLimit(limit);
        return ABIF_OK;
    });
}

} // namespace

extern "C" {

// The return type has no room for a result code, so GuardExport does not fit here. A failure in
// the queued user-interface work is dropped, and the container is still created.
AbifData* ABIFData_Create(void) {
    try {
        RunPendingUiWork();
    } catch (...) {
    }
    return CreateContainerHandle();
}

void ABIFData_Delete(AbifData* data) {
    GuardExport([&]() -> AbifResult {
        DeleteContainerHandle(data);
        return ABIF_OK;
    });
}

// Templates cannot have C linkage, so each exported name needs a plain function of its own. For
// example, (Fax, CAbifFaxData) makes ABIFData_Add_Fax, which calls AddRecords<CAbifFaxData>. The
// first argument forms the name and the second selects the list.
#define YARNSTOK_LIST_EXPORTS(Type, Record)                                                        \
    AbifResult ABIFData_Add_##Type(AbifData* data, int32_t count, const Record* records) {         \
        return AddRecords<Record>(data, count, records);                                           \
    }                                                                                              \
    AbifResult ABIFData_GetAt_##Type(AbifData* data, int32_t index, Record* destination) {         \
        return GetRecord<Record>(data, index, destination);                                        \
    }                                                                                              \
    int32_t ABIFData_GetCount_##Type(AbifData* data) {                                             \
        return CountRecords<Record>(data);                                                         \
    }                                                                                              \
    AbifResult ABIFData_SetLimit_##Type(AbifData* data, int32_t limit) {                           \
        return SetListLimit<Record>(data, limit);                                                  \
    }

YARNSTOK_LIST_EXPORTS(MyFax, CAbifMyFaxData)
YARNSTOK_LIST_EXPORTS(MyFaxGroup, CAbifMyFaxGroupData)
YARNSTOK_LIST_EXPORTS(Fax, CAbifFaxData)
YARNSTOK_LIST_EXPORTS(FaxGroup, CAbifFaxGroupData)
YARNSTOK_LIST_EXPORTS(EMail, CAbifEMailData)
YARNSTOK_LIST_EXPORTS(EMailGroup, CAbifEMailGroupData)
YARNSTOK_LIST_EXPORTS(ServerAddress, CAbifServerAddressData)
YARNSTOK_LIST_EXPORTS(EMailSubject, CAbifEMailSubjectData)
YARNSTOK_LIST_EXPORTS(EMailBody, CAbifEMailBodyData)

} // extern "C"
