// The "Updated On" texts: pictures, local time and times that cannot be shown.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "AddressBook/model/adr_group.h"
#include "AddressBook/model/adr_member.h"
#include "AddressBook/model/adr_time.h"

namespace {

// A fixed zone east of UTC and fixed pictures, independent of TZ and LANG.
class FixedZone : public CAdrTimeService {
public:
    // The offset is in seconds east of UTC and is expected to be zero or more, because the
    // overflow check in ToLocal subtracts it from INT64_MAX.
    FixedZone(int offset_seconds, std::string date, std::string time)
        : CAdrTimeService("C"), offset_(offset_seconds), date_(std::move(date)),
          time_(std::move(time)) {}
    bool ToLocal(int64_t t, std::tm& out) const override {
        // Adding the offset first and checking afterwards would overflow a signed integer, so the
        // limit is tested before the sum is made.
        if (t > INT64_MAX - offset_)
            return false;
        // Breaking the shifted time down as UTC gives the zone's local time without touching TZ.
        const time_t shifted = time_t(t + offset_);
        return gmtime_r(&shifted, &out) != nullptr;
    }
    std::string DatePicture() const override { return date_; }
    std::string TimePicture() const override { return time_; }

private:
    int offset_;
    std::string date_, time_;
};

// The locale's own pictures, in UTC.
class LocaleAtUtc : public CAdrTimeService {
public:
    explicit LocaleAtUtc(const char* locale) : CAdrTimeService(locale) {}
    bool ToLocal(int64_t t, std::tm& out) const override {
        const time_t tt = time_t(t);
        return gmtime_r(&tt, &out) != nullptr;
    }
};

// Installs a time service for the life of the object. SetAdrTimeService hands back the service it
// replaces, and the destructor restores it, so a test needs a named local that lives until its
// last check.
struct Installed {
    explicit Installed(std::shared_ptr<const CAdrTimeService> s)
        : previous(SetAdrTimeService(std::move(s))) {}
    ~Installed() { SetAdrTimeService(std::move(previous)); }
    std::shared_ptr<const CAdrTimeService> previous;
};

// 1331720107 is 10:15:07 UTC on 14 March 2012, and nine hours more make 19:15. The member and the
// group are not handed a service, so this also shows that both use the installed one.
TEST(AdrTime, PicturesAndZoneOfTheService) {
    Installed zone(std::make_shared<FixedZone>(9 * 3600, "%d.%m.%Y", "%H:%M"));
    CAdrMemberPcFax p;
    p.m_tUpdated = 1331720107;
    EXPECT_EQ(p.GetUpdatedOnText(), u"14.03.2012 19:15");
    CAdrGroupPcFax g;
    g.m_tUpdated = 1331720107;
    EXPECT_EQ(g.GetUpdatedOnText(), u"14.03.2012 19:15");
}

TEST(AdrTime, LocalePicturesWithoutSeconds) {
    LocaleAtUtc c("C.UTF-8");
    EXPECT_EQ(c.FormatDateTime(1331720107), u"03/14/12 10:15");
}

TEST(AdrTime, TimesThatCannotBeShownGiveNoText) {
    LocaleAtUtc c("C.UTF-8");
    // gmtime_r can convert 0 and -1, so FormatDateTime itself has to refuse them. For the two
    // extremes the year does not fit into std::tm and the conversion fails.
    for (int64_t t : {int64_t(0), int64_t(-1), int64_t(INT64_MAX), int64_t(INT64_MIN)})
        EXPECT_EQ(c.FormatDateTime(t), u"") << t;
    // The default service converts with localtime_r: the same refusals.
    CAdrTimeService system("C");
    EXPECT_EQ(system.FormatDateTime(INT64_MAX), u"");
    EXPECT_EQ(system.FormatDateTime(-5), u"");
    // Only non-emptiness is checked, since the text depends on the time zone of the machine
    // running the test.
    EXPECT_FALSE(system.FormatDateTime(1331720107).empty());
}

TEST(AdrTime, EmptyPicturesGiveNoText) {
    // With the date picture empty the whole text is empty; the time is not shown alone.
    FixedZone z(0, "", "%H:%M");
    EXPECT_EQ(z.FormatDateTime(1331720107), u"");
}

TEST(AdrTime, SecondsAreTakenOutOfTimePictures) {
    // The separator goes with the seconds: the one before them, or the one after when they come
    // first, as "%S:%H" gives "%H". %T and %r are spelled out first because their seconds are
    // hidden inside.
    const std::pair<const char*, const char*> cases[] = {
        {"%H:%M:%S", "%H:%M"},
        {"%T", "%H:%M"},
        {"%r", "%I:%M %p"},
        {"%I:%M:%S %p", "%I:%M %p"},
        {"%p %I:%M:%S", "%p %I:%M"},
        {"%H.%M.%OS", "%H.%M"},
        {"%H時%M分%S秒", "%H時%M分"},
        {"%S:%H", "%H"},
        {"%H:%M", "%H:%M"},
        {"%H%%%S", "%H"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CAdrTimeService::RemoveSeconds(in), out) << in;
}

TEST(AdrTime, AnUnknownLocaleFallsBackToC) {
    LocaleAtUtc c("xx_NOWHERE.UTF-8");
    EXPECT_EQ(c.DatePicture(), "%m/%d/%y");
    // The C locale's own time picture is "%H:%M:%S", so TimePicture already returns it without
    // seconds.
    EXPECT_EQ(c.TimePicture(), "%H:%M");
}

} // namespace
