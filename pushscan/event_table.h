// The device's button events and what Kestrowe does for each.
#pragma once

#include <string>

enum class PushScanFormat { Jpeg, Bmp, Tiff, Pdf, Vmz, Refused };

struct PushScanEvent {
    const char* guid; // registry form: braces, upper-case hexadecimal
    PushScanFormat format;
};

constexpr int kPushScanEventCount = 21;
const PushScanEvent& PushScanEventRow(int row);

// The row whose GUID equals the text without regard to case, or -1.
int FindPushScanEvent(const std::string& event_text);
