// Time-stamped names of saved scans: yyMMddhhmmss-NNN.ext.
#pragma once

#include <cstdint>
#include <string>

// A local time as the names use it. The hour is not wrapped by AddSecond, so
// a clash at 23:59:59 gives hour 24, as the scan names always have.
struct PushScanTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const PushScanTime&) const = default;
};

// Where the savers get the time. The process clock is the local time, unless
// KV_TEST_CLOCK holds "YYYY-MM-DDThh:mm:ss" for a program that runs from the
// build tree: then every call answers that time, which lets tests run events
// "in the same second". Installed programs take no such hook.
class CPushScanClock {
public:
    virtual ~CPushScanClock() = default;
    virtual PushScanTime Now() = 0;
    static CPushScanClock& Process();
};

// "yyMMddhhmmss-NNN.ext": the four-digit year without its first two digits.
std::string FormatScanFileName(const PushScanTime& time, uint32_t page, const std::string& ext);

// True for a name FormatScanFileName makes for one of the savers' formats
// (bmp, jpg, tif, pdf, vmz): the pattern of the program's own files.
bool IsScanFileName(const std::string& name);

// One second later; 60 seconds carry into the minute, 60 minutes into the hour.
void AddSecond(PushScanTime& time);

// Dots per inch from a DIB's pixels per metre, rounded to the nearest whole
// number: p * 0.0254 lies a hair above or below the scan's resolution (5906
// pels per metre is 150.01 dpi, 11811 is 299.99), and rounding up would label
// 150 and 75 dpi scans 151 and 76. 0 when there is no usable value.
int DpiFromPelsPerMeter(int32_t n, int32_t pels_per_metre);
