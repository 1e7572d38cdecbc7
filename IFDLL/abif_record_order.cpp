/*
 * Orders two records of one type by chaining their fields through a small comparer whose call
 * operator returns the comparer itself. The first field that differs fixes the result, later calls
 * leave it alone, and the finished chain converts to a negative, zero or positive int. The lists
 * both sort and test equality with this result, so a field left out of a chain would let differing
 * records count as equal.
 */
#include <algorithm>

#include "IFDLL/abif_record_traits.h"

namespace yarnstok {
namespace {

// Compares field after field until one differs.
class Compare {
public:
    Compare(const void* a, const void* b) : a_(a), b_(b) {}
    template <class F> Compare& operator()(F f) {
        if (result_ == 0)
            result_ = Order(GetField(a_, f), GetField(b_, f));
        return *this;
    }
    // Chosen over the template for texts, being an equally good match that is not a template; it
    // compares in place without building two strings.
    Compare& operator()(TextField f) {
        if (result_ == 0)
            result_ = CompareText(a_, b_, f);
        return *this;
    }
    // The count, then the counted members one by one.
    Compare& operator()(MembersField f) {
        (*this)(U16Field{f.count_offset});
        // Equal counts make a's count good for both records. Since the count goes first, the
        // one-member list 9 sorts before the two-member list 1, 2.
        if (result_ == 0) {
            const size_t n = CountedMembers(a_, f);
            for (size_t i = 0; i < n && result_ == 0; ++i)
                (*this)(U16Field{f.offset + 2 * i});
        }
        return *this;
    }
    operator int() const { return result_; }

private:
    template <class T> static int Order(T x, T y) { return x < y ? -1 : (y < x ? 1 : 0); }
    const void* a_;
    const void* b_;
    int result_ = 0;
};

} // namespace

namespace f = fields;

int CompareRecords(const CAbifMyFaxData& a, const CAbifMyFaxData& b) {
    using namespace f::myfax;
    return Compare(&a, &b)(number)(name)(phone)(company)(note)(comm_mode)(update_time)(reserved);
}
int CompareRecords(const CAbifMyFaxGroupData& a, const CAbifMyFaxGroupData& b) {
    using namespace f::myfax_group;
    return Compare(&a, &b)(number)(name)(members)(update_time);
}
int CompareRecords(const CAbifFaxData& a, const CAbifFaxData& b) {
    using namespace f::fax;
    return Compare(&a, &b)(number)(name)(fax);
}
int CompareRecords(const CAbifFaxGroupData& a, const CAbifFaxGroupData& b) {
    using namespace f::fax_group;
    return Compare(&a, &b)(number)(name)(members);
}
int CompareRecords(const CAbifEMailData& a, const CAbifEMailData& b) {
    using namespace f::email;
    return Compare(&a, &b)(number)(name)(address);
}
int CompareRecords(const CAbifEMailGroupData& a, const CAbifEMailGroupData& b) {
    // The name decides before the count, although it lies behind it.
    using namespace f::email_group;
    return Compare(&a, &b)(number)(name)(members);
}
int CompareRecords(const CAbifServerAddressData& a, const CAbifServerAddressData& b) {
    using namespace f::server;
    return Compare(&a, &b)(number)(type)(name)(server)(port)(login)(password)(path)(share);
}
int CompareRecords(const CAbifEMailSubjectData& a, const CAbifEMailSubjectData& b) {
    // Only the text decides, and only up to its first zero: records that differ behind it compare
    // equal.
    return Compare(&a, &b)(f::email_subject::text);
}
int CompareRecords(const CAbifEMailBodyData& a, const CAbifEMailBodyData& b) {
    return Compare(&a, &b)(f::email_body::text);
}

} // namespace yarnstok
