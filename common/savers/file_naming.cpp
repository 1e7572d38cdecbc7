/*
 * Turns a local time and a page number into a scan's file name, and recognises names of that shape
 * again. The savers keep the time in a struct that AddSecond moves on when a name is taken, and
 * then format the name anew. The conversion from pixels per metre stands apart from the names and
 * answers 0 where no usable resolution comes out.
 */
#include "common/savers/file_naming.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/ascii.h"
#include "platform/paths/install_paths.h"

namespace {

class ProcessClock : public CPushScanClock {
public:
    PushScanTime Now() override {
        PushScanTime t;
        // A test hook: only for the programs that run from the build tree.
        if (const char* fixed = kv::paths::in_build_tree() ? std::getenv("KV_TEST_CLOCK") : nullptr;
            fixed && std::sscanf(fixed, "%d-%d-%dT%d:%d:%d", &t.year, &t.month, &t.day, &t.hour,
                                 &t.minute, &t.second) == 6) {
            return t;
        }
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        t.year = local.tm_year + 1900;
        t.month = local.tm_mon + 1;
        t.day = local.tm_mday;
        t.hour = local.tm_hour;
        t.minute = local.tm_min;
        t.second = local.tm_sec;
        return t;
    }
};

} // namespace

CPushScanClock& CPushScanClock::Process() {
    static ProcessClock clock;
    return clock;
}

std::string FormatScanFileName(const PushScanTime& t, uint32_t page, const std::string& ext) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d-%03u.%s", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, page, ext.c_str());
    std::string name = buffer;
    // 2024-03-05 07:08:09, page 1 and "bmp" print as 20240305070809-001.bmp; cutting two
    // characters leaves 240305070809-001.bmp.
    return name.size() > 2 ? name.substr(2) : name;
}

bool IsScanFileName(const std::string& name) {
    // yyMMddhhmmss-NNN.ext, the page number of three digits or more.
    const size_t dash = 12, dot = name.rfind('.');
    // Twelve digits, the dash, three digits, the dot and a three-letter extension make 20
    // characters, the shortest name accepted. A longer page number only moves the dot to the
    // right.
    if (name.size() < 20 || name[dash] != '-' || dot == std::string::npos || dot < dash + 4) {
        return false;
    }
    for (size_t i = 0; i < dot; ++i) {
        if (i != dash && !kv::ascii_is_digit(name[i])) {
            return false;
        }
    }
    const std::string ext = name.substr(dot + 1);
    return ext == "bmp" || ext == "jpg" || ext == "tif" || ext == "pdf" || ext == "vmz";
}

void AddSecond(PushScanTime& t) {
    if (++t.second >= 60) {
        t.second = 0;
        if (++t.minute >= 60) {
            t.minute = 0;
            ++t.hour;
        }
    }
}

int DpiFromPelsPerMeter(int32_t n, int32_t p) {
    // n, the pixel count, only tells whether there is an image to measure.
    if (n <= 0 || p <= 0) {
        return 0;
    }
    // A p of 19 gives 0.4826, which rounds to 0 and is refused below like a missing value; 20
    // gives 0.508 and so 1.
    long double dpi = std::floor(p * 0.0254L + 0.5L);
    if (!std::isfinite(dpi) || dpi <= 0 || dpi > 1000000) {
        return 0;
    }
    return static_cast<int>(dpi);
}
