/*
 * Runs whole-container operations by applying one generic step to each typed list, with the record
 * type picking the matching list in a second container. Comparison goes through canonical views: a
 * container whose lists are all valid is read in place, otherwise a sorted snapshot stands in, so
 * neither operand is changed.
 */
#include "IFDLL/abif_data.h"

namespace yarnstok {

void CAbifData::RemoveAll() {
    ForEachList([](auto& l) { l.RemoveAll(); });
}

uint32_t CAbifData::AppendAll(const CAbifData& other) {
    uint32_t result = ABIF_OK;
    // The fold goes on past a full list, and only the limit code is stored, so a later success
    // cannot overwrite it.
    std::apply(
        [&](auto&... l) {
            ((l.Append(other.List<typename std::decay_t<decltype(l)>::Record>()) == ABIF_ERR_LIMIT
                  ? void(result = ABIF_ERR_LIMIT)
                  : void()),
             ...);
        },
        lists_);
    return result;
}

void CAbifData::Validate() {
    ForEachList([](auto& l) {
        if (!l.IsValid())
            l.Sort();
    });
}

bool CAbifData::IsValid() const {
    bool valid = true;
    ForEachList([&](const auto& l) { valid = valid && l.IsValid(); });
    return valid;
}

CAbifData::Validated CAbifData::MakeValidatedCopy() const {
    Validated v;
    if (IsValid()) {
        v.data_ = this;
        return v;
    }
    v.copy_ = MakeSnapshot();
    // data_ points at the heap object, not into the view, so it stays right when the view is
    // moved.
    v.data_ = v.copy_.get();
    return v;
}

std::unique_ptr<CAbifData> CAbifData::MakeSnapshot() const {
    auto copy = std::make_unique<CAbifData>();
    ForEachList([&](const auto& l) {
        copy->List<typename std::decay_t<decltype(l)>::Record>().CopyFrom(l);
    });
    copy->Validate();
    return copy;
}

bool CAbifData::IsEqual(const CAbifData& other, uint32_t mask) const {
    const Validated a = MakeValidatedCopy();
    const Validated b = other.MakeValidatedCopy();
    bool equal = true;
    a->ForEachList([&](const auto& l) {
        using R = typename std::decay_t<decltype(l)>::Record;
        if ((mask & RecordTraits<R>::kKind) != 0)
            equal = equal && l.IsEqual(b->template List<R>());
    });
    return equal;
}

} // namespace yarnstok
