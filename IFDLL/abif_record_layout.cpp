// Compile-time proof that the packed structs of the C header and the field
// places of abif_records.h describe the same bytes.
#include <cstddef>
#include <type_traits>

#include "IFDLL/abif_records.h"

namespace yarnstok {
namespace {

// Compares the compiler's offset with the hand-written one; a mismatch stops the build and names
// the record and member. The member's size is not compared, so this form suits plain numbers.
#define CHECK_AT(Record, member, field)                                                            \
    static_assert(offsetof(Record, member) == (field).offset, #Record "." #member)
// Text lengths are kept in 16-bit units, hence the factor 2: a name of 33 units must fill 66
// bytes.
#define CHECK_TEXT(Record, member, field)                                                          \
    CHECK_AT(Record, member, field);                                                               \
    static_assert(sizeof(Record::member) == 2 * (field).units, #Record "." #member " size")
// The count and the array are checked separately because they need not be neighbours. The capacity
// is in 16-bit numbers, so 30 members must take 60 bytes.
#define CHECK_MEMBERS(Record, count, member, field)                                                \
    static_assert(offsetof(Record, count) == (field).count_offset, #Record "." #count);            \
    static_assert(offsetof(Record, member) == (field).offset, #Record "." #member);                \
    static_assert(sizeof(Record::member) == 2 * (field).capacity, #Record "." #member " size")

namespace f = fields;

// The total catches what the offsets cannot, such as a member added at the end: reserved starts at
// 819 and takes 2 * 65 = 130 bytes, which gives 949.
static_assert(sizeof(CAbifMyFaxData) == 949);
CHECK_AT(CAbifMyFaxData, number, f::myfax::number);
CHECK_TEXT(CAbifMyFaxData, name, f::myfax::name);
CHECK_TEXT(CAbifMyFaxData, phone, f::myfax::phone);
CHECK_TEXT(CAbifMyFaxData, company, f::myfax::company);
CHECK_TEXT(CAbifMyFaxData, note, f::myfax::note);
CHECK_AT(CAbifMyFaxData, comm_mode, f::myfax::comm_mode);
// The single byte at 810 pushes this 8-byte time to the odd offset 811, which holds only while the
// struct is packed.
CHECK_AT(CAbifMyFaxData, update_time, f::myfax::update_time);
CHECK_TEXT(CAbifMyFaxData, reserved, f::myfax::reserved);

static_assert(sizeof(CAbifMyFaxGroupData) == 138);
CHECK_AT(CAbifMyFaxGroupData, number, f::myfax_group::number);
CHECK_TEXT(CAbifMyFaxGroupData, name, f::myfax_group::name);
CHECK_AT(CAbifMyFaxGroupData, update_time, f::myfax_group::update_time);
CHECK_MEMBERS(CAbifMyFaxGroupData, member_count, members, f::myfax_group::members);

static_assert(sizeof(CAbifFaxData) == 170);
CHECK_AT(CAbifFaxData, number, f::fax::number);
CHECK_TEXT(CAbifFaxData, name, f::fax::name);
CHECK_TEXT(CAbifFaxData, fax, f::fax::fax);

// The array starts at 70 and 200 members take 400 bytes, which gives 470.
static_assert(sizeof(CAbifFaxGroupData) == 470);
CHECK_AT(CAbifFaxGroupData, number, f::fax_group::number);
CHECK_TEXT(CAbifFaxGroupData, name, f::fax_group::name);
CHECK_MEMBERS(CAbifFaxGroupData, member_count, members, f::fax_group::members);

static_assert(sizeof(CAbifEMailData) == 198);
CHECK_AT(CAbifEMailData, number, f::email::number);
CHECK_TEXT(CAbifEMailData, name, f::email::name);
CHECK_TEXT(CAbifEMailData, address, f::email::address);

static_assert(sizeof(CAbifEMailGroupData) == 90);
CHECK_AT(CAbifEMailGroupData, number, f::email_group::number);
CHECK_TEXT(CAbifEMailGroupData, name, f::email_group::name);
// Here the name lies between the count at 2 and the members at 70, the reason MembersField carries
// two offsets.
CHECK_MEMBERS(CAbifEMailGroupData, member_count, members, f::email_group::members);

static_assert(sizeof(CAbifServerAddressData) == 723);
CHECK_AT(CAbifServerAddressData, number, f::server::number);
// One byte wide, so the fields behind it start at odd offsets: name at 3, then server at 3 + 66 =
// 69.
CHECK_AT(CAbifServerAddressData, type, f::server::type);
CHECK_TEXT(CAbifServerAddressData, name, f::server::name);
CHECK_TEXT(CAbifServerAddressData, server, f::server::server);
CHECK_AT(CAbifServerAddressData, port, f::server::port);
CHECK_TEXT(CAbifServerAddressData, login, f::server::login);
CHECK_TEXT(CAbifServerAddressData, password, f::server::password);
CHECK_TEXT(CAbifServerAddressData, path, f::server::path);
CHECK_TEXT(CAbifServerAddressData, share, f::server::share);

// No number in front: the text starts at 0 and its 51 units are the whole 102 bytes.
static_assert(sizeof(CAbifEMailSubjectData) == 102);
CHECK_TEXT(CAbifEMailSubjectData, text, f::email_subject::text);
static_assert(sizeof(CAbifEMailBodyData) == 402);
CHECK_TEXT(CAbifEMailBodyData, text, f::email_body::text);

// Records are copied whole with byte copies.
static_assert(std::is_trivially_copyable_v<CAbifServerAddressData>);
// Alignment 1 lets a record start at any byte address. These two structs are the ones with
// multi-byte fields at odd offsets.
static_assert(alignof(CAbifServerAddressData) == 1 && alignof(CAbifMyFaxData) == 1);

} // namespace
} // namespace yarnstok
