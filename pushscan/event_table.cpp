/*
 * Holds the fixed table that pairs each button event's GUID with a format, and searches it. The
 * search gives a row number, which the accessor turns into the entry. Refused events are found
 * like the others, so callers must look at the format as well as at the row.
 */
#include "pushscan/event_table.h"

#include "base/ascii.h"

namespace {

// The device's second GUID group runs 5D81-5D89, 5D90-5D99, 5DA0; the last row
// is the Still Image service's own scan-image event.
const PushScanEvent kEvents[kPushScanEventCount] = {
    {"{38B94A1D-5D81-420B-3ADB-E9C003DD4049}", PushScanFormat::Jpeg},
    {"{38B94A1D-5D82-420B-3ADB-E9C003DD4049}", PushScanFormat::Bmp},
    {"{38B94A1D-5D83-420B-3ADB-E9C003DD4049}", PushScanFormat::Tiff},
    {"{38B94A1D-5D84-420B-3ADB-E9C003DD4049}", PushScanFormat::Pdf},
    {"{38B94A1D-5D85-420B-3ADB-E9C003DD4049}", PushScanFormat::Vmz},
    {"{38B94A1D-5D86-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D87-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D88-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D89-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D90-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D91-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D92-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D93-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D94-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D95-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D96-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D97-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D98-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5D99-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{38B94A1D-5DA0-420B-3ADB-E9C003DD4049}", PushScanFormat::Refused},
    {"{A6C5A715-8C6E-11D2-977A-0000F87A926F}", PushScanFormat::Tiff},
};

} // namespace

// The row is not checked: it must be from 0 to 20, so a -1 from the search has to be handled
// before coming here.
const PushScanEvent& PushScanEventRow(int row) {
    return kEvents[row];
}

// The whole text is compared, braces included. The GUID with 5d84 in lower case gives row 3, Pdf;
// the same without braces gives -1.
int FindPushScanEvent(const std::string& event_text) {
    // The loop relies on the count matching the filled rows, since a row left unfilled would have
    // a null GUID.
    for (int row = 0; row < kPushScanEventCount; ++row) {
        if (kv::ascii_equal_nocase(kEvents[row].guid, event_text)) {
            return row;
        }
    }
    return -1;
}
