// A book seeded with kvdevice reads back equal through the connection, and
// deleting it all and writing it back leaves the device's book as it was.
#include <gtest/gtest.h>

#include "IFDLL/dev_ctrl.h"
#include "IFDLL/utf16.h"
#include "tests/support/device/device_fixture.h"

namespace {

using namespace yarnstok;
using kv::test::DeviceFixture;
using kv::test::Json;
namespace f = yarnstok::fields;

constexpr char16_t kDevice[] = u"ZT Pelvorant M5570 QD Scanner";

// n characters of three UTF-8 bytes each.
std::string Cjk(size_t n) {
    // Alternates two characters, so that a lost or doubled one would show. The text has 3n bytes
    // but n UTF-16 units: Cjk(10) is 30 bytes, and "ab" brings it to the 32 of a name.
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += i % 2 ? "\xE5\xAD\x97" : "\xE6\xBC\xA2";
    return s;
}

// Texts at their limits: names 32 bytes, addresses 64, fax numbers 50,
// logins 97, paths 96, the subject 50 and the body 200.
Json SeedBook() {
    // As many members as the fax list has numbers, for a group as long as that list. Only fax 1
    // and 200 are seeded: a member need not name an existing entry.
    Json members200 = Json::array();
    for (int m = 1; m <= 200; ++m)
        members200.push_back(m);
    const std::string name = Cjk(10) + "ab";
    // The sums behind the limits: Cjk(21) + "a" is 64 bytes, Cjk(32) + "a" is 97, Cjk(32) is 96,
    // Cjk(16) + "ab" is 50 and Cjk(66) + "ab" is 200. The highest numbers, 100, 10, 32, 200 and 6,
    // equal the capacities of their lists. The group "ten" repeats 1, 7 and 100 to reach ten
    // members, so repeats have to survive the trip.
    return {
        {"capacities",
         {{"email", 100}, {"email_group", 10}, {"server", 32}, {"fax", 200}, {"fax_group", 6}}},
        {"book",
         {{"email",
           {{{"number", 1}, {"name", name}, {"address", Cjk(21) + "a"}},
            {{"number", 7}, {"name", "Bo"}, {"address", "bo@example.org"}},
            {{"number", 100}, {"name", std::string(32, 'z')}, {"address", std::string(64, 'q')}}}},
          {"email_group",
           {{{"number", 1}, {"name", name}, {"members", {1, 7, 100}}},
            {{"number", 10}, {"name", "ten"}, {"members", {1, 7, 100, 1, 7, 100, 1, 7, 100, 1}}}}},
          {"server",
           {{{"number", 32},
             {"type", 1},
             {"name", name},
             {"server", Cjk(21) + "a"},
             {"port", 445},
             {"login", Cjk(32) + "a"},
             {"password", std::string(32, 'p')},
             {"path", Cjk(32)},
             {"share", name}},
            {{"number", 1},
             {"type", 0},
             {"name", "ftp"},
             {"server", "10.0.0.9"},
             {"port", 21},
             {"login", "scan"},
             {"password", "pw"},
             {"path", "\\in"},
             {"share", ""}}}},
          {"fax",
           {{{"number", 1}, {"name", name}, {"fax", std::string(50, '5')}},
            {{"number", 200}, {"name", "last"}, {"fax", "0123"}}}},
          {"fax_group",
           {{{"number", 6}, {"name", name}, {"members", {1, 200}}},
            {{"number", 1}, {"name", "all"}, {"members", members200}}}},
          {"subject", Cjk(16) + "ab"},
          {"body", Cjk(66) + "ab"}}}};
}

std::u16string U16(const Json& j, const char* key) {
    return Utf8ToUtf16(j.value(key, std::string()));
}

// The container the seeded book stands for, in canonical order.
void Expected(const Json& book, CAbifData& d) {
    // Fills d, which the caller passes empty, straight from the JSON. No device call is involved,
    // so comparing it with what was read checks the connection against an independent copy.
    for (const Json& e : book["email"]) {
        CAbifEMailData r = {};
        SetField(&r, f::email::number, e["number"].get<uint16_t>());
        SetField(&r, f::email::name, U16(e, "name"));
        SetField(&r, f::email::address, U16(e, "address"));
        d.EMail().Add(1, &r);
    }
    for (const Json& e : book["email_group"]) {
        CAbifEMailGroupData r = {};
        SetField(&r, f::email_group::number, e["number"].get<uint16_t>());
        SetField(&r, f::email_group::name, U16(e, "name"));
        SetMembers(&r, f::email_group::members, e["members"].get<std::vector<uint16_t>>());
        d.EMailGroup().Add(1, &r);
    }
    for (const Json& e : book["server"]) {
        CAbifServerAddressData r = {};
        SetField(&r, f::server::number, e["number"].get<uint16_t>());
        SetField(&r, f::server::type, e["type"].get<uint8_t>());
        SetField(&r, f::server::name, U16(e, "name"));
        SetField(&r, f::server::server, U16(e, "server"));
        SetField(&r, f::server::port, e["port"].get<uint16_t>());
        SetField(&r, f::server::login, U16(e, "login"));
        SetField(&r, f::server::password, U16(e, "password"));
        SetField(&r, f::server::path, U16(e, "path"));
        SetField(&r, f::server::share, U16(e, "share"));
        d.ServerAddress().Add(1, &r);
    }
    for (const Json& e : book["fax"]) {
        CAbifFaxData r = {};
        SetField(&r, f::fax::number, e["number"].get<uint16_t>());
        SetField(&r, f::fax::name, U16(e, "name"));
        SetField(&r, f::fax::fax, U16(e, "fax"));
        d.Fax().Add(1, &r);
    }
    for (const Json& e : book["fax_group"]) {
        CAbifFaxGroupData r = {};
        SetField(&r, f::fax_group::number, e["number"].get<uint16_t>());
        SetField(&r, f::fax_group::name, U16(e, "name"));
        SetMembers(&r, f::fax_group::members, e["members"].get<std::vector<uint16_t>>());
        d.FaxGroup().Add(1, &r);
    }
    // Subject and body are single texts without a number, so each becomes one record.
    CAbifEMailSubjectData s = {};
    SetField(&s, f::email_subject::text, U16(book, "subject"));
    d.EMailSubject().Add(1, &s);
    CAbifEMailBodyData b = {};
    SetField(&b, f::email_body::text, U16(book, "body"));
    d.EMailBody().Add(1, &b);
}

class DeviceRoundTrip : public DeviceFixture {};

TEST_F(DeviceRoundTrip, SeededBookReadsBackAndWritesBackUnchanged) {
    const Json seed = SeedBook();
    Seed(seed);
    const std::string before = Kvdevice({"dump", "--book"});

    CDevCtrl dev;
    ASSERT_EQ(dev.Initialize(kDevice), ABIF_OK);
    ASSERT_EQ(dev.Lock(), ABIF_OK);
    // A start value that the call has to overwrite: with 0 here, a call that left lock alone would
    // pass the check.
    uint16_t lock = 9;
    ASSERT_EQ(dev.CheckPasswordLock(true, lock), ABIF_OK);
    ASSERT_EQ(lock, 0);
    PabSpec spec;
    // The two zeros are the passcode and the lock kind, the latter just found to be 0. A locked
    // device gets its real values in the same places.
    ASSERT_EQ(dev.ReadSpec(0, 0, spec), ABIF_OK);
    // The first five are the seeded capacities: e-mail 100, e-mail groups 10, servers 32, fax 200,
    // fax groups 6. The extra parentheses keep the macro from splitting its arguments at the
    // commas.
    EXPECT_EQ(spec, (PabSpec{100, 10, 32, 200, 6, 1, 1}));
    CAbifData got;
    ASSERT_EQ(dev.ReadEMail(spec, got, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.ReadFax(spec, got, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.ReadServerAddress(spec, got, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.ReadEMailSubject(spec, got, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.ReadEMailBody(spec, got, 0, 0), ABIF_OK);
    CAbifData expected;
    Expected(seed["book"], expected);
    EXPECT_TRUE(expected.IsEqual(got, 0x3E000));
    // Checks on its own that a name of exactly 32 bytes comes back whole, with its last character.
    EXPECT_EQ(GetField(&got.Fax().GetAt(0), f::fax::name), Utf8ToUtf16(Cjk(10) + "ab"));

    // Delete every entry (an empty book frees every number), then write the
    // book as read.
    const CAbifData empty;
    // Three calls empty five lists: DeleteEMail and DeleteFax take the groups with them, just as
    // WriteEMail and WriteFax below bring them back.
    ASSERT_EQ(dev.DeleteEMail(empty, spec, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.DeleteFax(empty, spec, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.DeleteServerAddress(empty, spec, 0, 0), ABIF_OK);
    const Json cleared = State()["book"];
    for (const char* list : {"email", "email_group", "server", "fax", "fax_group"})
        EXPECT_TRUE(cleared[list].empty()) << list;
    // Writes from got, not from the seed, so the final dump can match the first only if both
    // reading and writing kept everything.
    ASSERT_EQ(dev.WriteEMail(got, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.WriteFax(got, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.WriteServerAddress(got, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.WriteEMailSubject(got, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.WriteEMailBody(got, 0, 0), ABIF_OK);
    ASSERT_EQ(dev.Unlock(), ABIF_OK);
    ASSERT_EQ(dev.Dispose(), ABIF_OK);
    EXPECT_EQ(Kvdevice({"dump", "--book"}), before);

    const Json s = State();
    EXPECT_TRUE(s["log"].empty()) << s["log"].dump(2);
    // All 100 numbers up to the capacity are freed, though only three entries were there.
    EXPECT_EQ(s["counters"]["deletes"]["email"]["items"], 100);
    EXPECT_EQ(s["counters"]["writes"]["fax_group"]["items"], 2);
}

TEST_F(DeviceRoundTrip, WhatCannotTravelIsRefusedBeforeAnyPacket) {
    CDevCtrl dev;
    ASSERT_EQ(dev.Initialize(kDevice), ABIF_OK);
    ASSERT_EQ(dev.Lock(), ABIF_OK);
    PabSpec spec;
    ASSERT_EQ(dev.ReadSpec(0, 0, spec), ABIF_OK);
    // Taken after ReadSpec, so that the calls made up to here stay out of the comparison: the last
    // line wants not one call 6 more.
    const unsigned packets = Calls("6");
    CAbifData dup;
    CAbifFaxData fax = {};
    SetField(&fax, f::fax::number, 3);
    // The same record goes in twice. With two entries for number 3, delete and write both refuse
    // the book rather than pick one.
    dup.Fax().Add(1, &fax);
    dup.Fax().Add(1, &fax);
    EXPECT_EQ(dev.DeleteFax(dup, spec, 0, 0), ABIF_ERR_FAILED);
    EXPECT_EQ(dev.WriteFax(dup, 0, 0), ABIF_ERR_FAILED);
    CAbifData many;
    // Set before the loop so that the container can take all 101 records, and the refusal comes
    // from the check against the spec.
    many.EMail().SetLimit(-1);
    for (uint16_t n = 1; n <= 101; ++n) {
        CAbifEMailData e = {};
        SetField(&e, f::email::number, n);
        many.EMail().Add(1, &e);
    }
    EXPECT_EQ(dev.DeleteEMail(many, spec, 0, 0), ABIF_ERR_LIMIT);
    // CheckBook reaches the same verdict from the book and the spec alone, without the connection.
    EXPECT_EQ(CPabData::CheckBook(many, spec, ABIF_KIND_EMAIL), ABIF_ERR_LIMIT);
    EXPECT_EQ(Calls("6"), packets);
}

} // namespace
