// Malformed answers from the emulated device, through CDevCtrl and the
// parsers: which are refused, which pass, and what stays in the container.
#include <gtest/gtest.h>

#include "IFDLL/dev_ctrl.h"
#include "tests/support/device/device_fixture.h"

namespace {

using namespace yarnstok;
using kv::test::DeviceFixture;
using kv::test::Json;
namespace f = yarnstok::fields;

constexpr char16_t kDevice[] = u"ZT Pelvorant M5570 QD Scanner";

// Each test starts from the same book: two addresses, Ann and Bo, one group holding both, and the
// subject "Hello". The counts and names expected below rest on this seed.
class DeviceAnswers : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        Seed({{"book",
               {{"email",
                 {{{"number", 1}, {"name", "Ann"}, {"address", "ann@example.org"}},
                  {{"number", 2}, {"name", "Bo"}, {"address", "bo@example.org"}}}},
                {"email_group", {{{"number", 1}, {"name", "team"}, {"members", {1, 2}}}}},
                {"subject", "Hello"}}}});
    }
    // A fresh connection that has read the capacities.
    uint32_t Open(CDevCtrl& dev, PabSpec& spec) {
        // The first nonzero code wins and the calls after it are skipped: if Lock fails, its code
        // is returned and ReadSpec is not called, which leaves spec as the caller passed it.
        uint32_t rc = dev.Initialize(kDevice);
        rc = rc ? rc : dev.Lock();
        return rc ? rc : dev.ReadSpec(0, 0, spec);
    }
};

TEST_F(DeviceAnswers, EMailAnswers) {
    struct Case {
        const char* malformed;
        Json extra;
        uint32_t result;
        std::function<void(const CAbifData&)> check;
    };
    // Pairs of cases mark the limits: a group of 10 members passes and 11 is refused. Refused
    // answers have no check function, so for them only the result code is compared.
    const std::vector<Case> cases = {
        {"group_members", {{"members", 11}}, ABIF_ERR_DEVICE_DATA, nullptr},
        {"group_members",
         {{"members", 10}},
         ABIF_OK,
         [](const CAbifData& d) {
             // The count is asserted before GetAt(0), so an empty list ends the check instead of
             // being indexed.
             ASSERT_EQ(d.List<CAbifEMailGroupData>().GetCount(), 1);
             EXPECT_EQ(
                 GetMemberCount(&d.List<CAbifEMailGroupData>().GetAt(0), f::email_group::members),
                 10);
         }},
        {"block_count", {}, ABIF_ERR_DEVICE_DATA, nullptr},
        {"wrong_class", {}, ABIF_ERR_DEVICE_DATA, nullptr},
        {"wrong_kind", {}, ABIF_ERR_DEVICE_DATA, nullptr},
        {"truncated_item", {}, ABIF_ERR_DEVICE_DATA, nullptr},
        {"length0", {}, ABIF_ERR_DEVICE_DATA, nullptr},
        {"past_capacity", {}, ABIF_ERR_DEVICE_DATA, nullptr},
        {"length_capacity",
         {},
         ABIF_OK,
         [](const CAbifData& d) { EXPECT_EQ(d.List<CAbifEMailData>().GetCount(), 2); }},
        {"no_terminator",
         {},
         ABIF_OK,
         [](const CAbifData& d) {
             // A name that fills its field without a terminator is cut at the field's end, giving
             // 32 characters and nothing from the bytes after it.
             EXPECT_EQ(GetField(&d.List<CAbifEMailData>().GetAt(0), f::email::name),
                       std::u16string(32, u'x'));
         }},
        {"bad_utf8",
         {},
         ABIF_OK,
         [](const CAbifData& d) {
             // Invalid bytes do not fail the read. They turn into U+FFFD, and the valid characters
             // between and after them are kept.
             EXPECT_EQ(GetField(&d.List<CAbifEMailData>().GetAt(0), f::email::name),
                       u"\uFFFD(\uFFFDok");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.malformed) + " " + c.extra.dump());
        Kvdevice({"inject", "--clear"});
        // The fault is tied to the read_email packet, so the ReadSpec inside Open, which also goes
        // out as code 6, is answered normally.
        Json fault = {{"code", 6}, {"kind", "read_email"}, {"malformed", c.malformed}};
        // An extra written as {} is a null Json rather than an object, and update accepts only
        // objects, so it is not merged.
        if (c.extra.is_object())
            fault.update(c.extra);
        Inject(fault);
        CDevCtrl dev;
        PabSpec spec;
        ASSERT_EQ(Open(dev, spec), ABIF_OK);
        // New for every case, so the counts in the checks cannot include records from an earlier
        // answer.
        CAbifData book;
        EXPECT_EQ(dev.ReadEMail(spec, book, 0, 0), c.result);
        if (c.check)
            c.check(book);
        // Every answer was the emulator's doing, never a refused request.
        const Json state = State();
        for (const Json& p : state["last_packets"])
            EXPECT_FALSE(p.contains("refused")) << p.dump();
    }
}

TEST_F(DeviceAnswers, SubjectAnswerGivesOneText) {
    // The answer claims three texts, yet the container must end up with a single subject, the
    // seeded one.
    Inject({{"code", 6}, {"kind", "read_subject"}, {"malformed", "subject_count"}, {"count", 3}});
    CDevCtrl dev;
    PabSpec spec;
    ASSERT_EQ(Open(dev, spec), ABIF_OK);
    CAbifData book;
    ASSERT_EQ(dev.ReadEMailSubject(spec, book, 0, 0), ABIF_OK);
    ASSERT_EQ(book.EMailSubject().GetCount(), 1);
    EXPECT_EQ(GetField(&book.EMailSubject().GetAt(0), f::email_subject::text), u"Hello");
}

TEST_F(DeviceAnswers, FullListKeepsEarlierRecords) {
    CDevCtrl dev;
    PabSpec spec;
    ASSERT_EQ(Open(dev, spec), ABIF_OK);
    CAbifData book;
    // With room for one record, Ann is stored and Bo hits the limit. The read then reports
    // ABIF_ERR_LIMIT but does not take Ann out again.
    book.EMail().SetLimit(1);
    EXPECT_EQ(dev.ReadEMail(spec, book, 0, 0), ABIF_ERR_LIMIT);
    ASSERT_EQ(book.EMail().GetCount(), 1);
    EXPECT_EQ(GetField(&book.EMail().GetAt(0), f::email::name), u"Ann");
}

TEST_F(DeviceAnswers, HugeCapacitiesAreRefusedBeforeAnyBuffer) {
    Inject({{"code", 6},
            {"kind", "spec"},
            {"malformed", "capacities"},
            {"capacities", {65535, 65535, 65535, 65535, 65535}}});
    CDevCtrl dev;
    PabSpec spec;
    // ReadSpec itself accepts the huge values and hands them on unchanged; it is the reads below
    // that refuse them.
    ASSERT_EQ(Open(dev, spec), ABIF_OK);
    EXPECT_EQ(spec, (PabSpec{65535, 65535, 65535, 65535, 65535, 1, 1}));
    CAbifData book;
    // An answer buffer of several GiB would abort under ASan.
    EXPECT_EQ(dev.ReadEMail(spec, book, 0, 0), ABIF_ERR_DEVICE_DATA);
    EXPECT_EQ(dev.ReadFax(spec, book, 0, 0), ABIF_ERR_DEVICE_DATA);
    EXPECT_EQ(dev.ReadServerAddress(spec, book, 0, 0), ABIF_ERR_DEVICE_DATA);
    // Code 6 carries the packets, so a count of 1 is the ReadSpec made in Open, and the three
    // reads added nothing.
    EXPECT_EQ(Calls("6"), 1u); // only the capacity request reached the device
}

TEST_F(DeviceAnswers, RequestsTheDeviceRefusesComeBackAsDeviceErrors) {
    // Capacities the device does not have: its read request breaks the form.
    CDevCtrl dev;
    PabSpec spec;
    ASSERT_EQ(Open(dev, spec), ABIF_OK);
    // Changed after Open, so the request is built from a capacity that differs from what the
    // device reported.
    spec.fax = 150;
    CAbifData book;
    // The device's refusal comes back packed as 0x22, class 0x01, detail 0x04 and status 0x90, not
    // as ABIF_ERR_DEVICE_DATA, which stands for a bad answer.
    EXPECT_EQ(dev.ReadFax(spec, book, 0, 0), 0x22010490u);
    // The emulator logs what went wrong on its side, so a refused request must leave an entry.
    EXPECT_FALSE(State()["log"].empty());
}

} // namespace
