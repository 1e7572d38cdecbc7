// CAbifData: the address-book container, nine typed lists of packed records.
//
// Every reader of the library fills one and every writer takes one; callers
// outside the library hold them only as AbifData handles (see
// abif_handles.h). A container has no lock: one thread uses it at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>

#include "IFDLL/abif_array.h"

namespace yarnstok {

class CAbifData {
public:
    CAbifData() = default;
    CAbifData(const CAbifData&) = delete;
    CAbifData& operator=(const CAbifData&) = delete;
    virtual ~CAbifData() = default;

    // The list of record type R.
    template <class R> CArray2<R>& List() { return std::get<CArray2<R>>(lists_); }
    template <class R> const CArray2<R>& List() const { return std::get<CArray2<R>>(lists_); }

    CArray2<CAbifMyFaxData>& MyFax() { return List<CAbifMyFaxData>(); }
    CArray2<CAbifMyFaxGroupData>& MyFaxGroup() { return List<CAbifMyFaxGroupData>(); }
    CArray2<CAbifFaxData>& Fax() { return List<CAbifFaxData>(); }
    CArray2<CAbifFaxGroupData>& FaxGroup() { return List<CAbifFaxGroupData>(); }
    CArray2<CAbifEMailData>& EMail() { return List<CAbifEMailData>(); }
    CArray2<CAbifEMailGroupData>& EMailGroup() { return List<CAbifEMailGroupData>(); }
    CArray2<CAbifServerAddressData>& ServerAddress() { return List<CAbifServerAddressData>(); }
    CArray2<CAbifEMailSubjectData>& EMailSubject() { return List<CAbifEMailSubjectData>(); }
    CArray2<CAbifEMailBodyData>& EMailBody() { return List<CAbifEMailBodyData>(); }

    // Calls f(list) for each of the nine lists, in list order.
    template <class F> void ForEachList(F&& f) {
        std::apply([&](auto&... l) { (f(l), ...); }, lists_);
    }
    template <class F> void ForEachList(F&& f) const {
        std::apply([&](const auto&... l) { (f(l), ...); }, lists_);
    }

    // Empties every list (each then valid); the limits stay.
    void RemoveAll();
    // Appends each list of other to the same list; ABIF_ERR_LIMIT when any
    // list filled (the other lists are still appended).
    uint32_t AppendAll(const CAbifData& other);
    // Brings every list that is not in canonical order into it.
    void Validate();
    bool IsValid() const;

    // A view of the container in canonical order: the container itself when
    // all lists are valid, else a validated copy of all its records (limits
    // notwithstanding). The source is never changed.
    class Validated {
    public:
        const CAbifData& operator*() const { return *data_; }
        const CAbifData* operator->() const { return data_; }

    private:
        friend class CAbifData;
        const CAbifData* data_ = nullptr;
        std::unique_ptr<CAbifData> copy_;
    };
    Validated MakeValidatedCopy() const;
    // A validated copy that is always separate from the source: for work
    // that must keep what the container held while the caller's container
    // (perhaps the same one) is written.
    std::unique_ptr<CAbifData> MakeSnapshot() const;

    // True when every kind named in mask (AbifKindMask bits) has equal lists
    // in canonical order in both containers; a mask naming no kind gives true.
    bool IsEqual(const CAbifData& other, uint32_t mask) const;

private:
    std::tuple<CArray2<CAbifMyFaxData>, CArray2<CAbifMyFaxGroupData>, CArray2<CAbifFaxData>,
               CArray2<CAbifFaxGroupData>, CArray2<CAbifEMailData>, CArray2<CAbifEMailGroupData>,
               CArray2<CAbifServerAddressData>, CArray2<CAbifEMailSubjectData>,
               CArray2<CAbifEMailBodyData>>
        lists_;
};

} // namespace yarnstok
