// Time for the address data: the clock that stamps PC-fax records, the local
// time conversion and the date and time pictures of the "Updated On" texts.
// One replaceable service, so tests and other time zones or locales need no
// change of the process environment.
#pragma once

#include <cstdint>
#include <ctime>
#include <locale.h>
#include <memory>
#include <string>

class CAdrTimeService {
public:
    // Pictures from the LC_TIME conventions of locale_name ("" the user's
    // environment); a locale that cannot be loaded gives those of "C".
    explicit CAdrTimeService(const char* locale_name = "");
    virtual ~CAdrTimeService();
    CAdrTimeService(const CAdrTimeService&) = delete;
    CAdrTimeService& operator=(const CAdrTimeService&) = delete;

    // Seconds since 1970-01-01 00:00 UTC.
    virtual int64_t Now() const;
    // Local calendar time of t; false when it cannot be converted.
    virtual bool ToLocal(int64_t t, std::tm& out) const;
    // strftime pictures of the short date and of the time without seconds.
    virtual std::string DatePicture() const { return date_picture_; }
    virtual std::string TimePicture() const { return time_picture_; }

    // "<date> <time>" of t in local time; empty for 0, for a negative time,
    // and for one that cannot be converted or formatted.
    std::u16string FormatDateTime(int64_t t) const;

    // A time picture with the seconds taken out: %S goes with the separator
    // before it (or, at the end, with a unit that follows it), %T becomes
    // %H:%M and %r becomes %I:%M %p.
    static std::string RemoveSeconds(const std::string& picture);

private:
    locale_t locale_ = nullptr;
    std::string date_picture_;
    std::string time_picture_;
};

// The installed service (a default one for the user's locale until then).
const CAdrTimeService& AdrTimeService();
// Installs a service; null restores the default. Returns the previous one.
std::shared_ptr<const CAdrTimeService> SetAdrTimeService(std::shared_ptr<const CAdrTimeService> s);
