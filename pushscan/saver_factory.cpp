/*
 * Turns an event's output format into the saver that writes it, and reports through `result` why
 * there is none, so the caller can tell an unsupported format from a failed allocation.
 */
#include "pushscan/saver_factory.h"

#include <new>

#include "common/savers/pdf_page_saver.h"
#include "common/savers/tiff_page_saver.h"
#include "common/savers/vmz_page_saver.h"
#include "pushscan/messages.h"

std::unique_ptr<CPageSaver> CreatePageSaver(PushScanFormat format, SaverResult& result,
                                            CPushScanClock* clock) {
    std::unique_ptr<CPageSaver> saver;
    // Set before the switch, so the default case returns null with its reason already in place.
    result = SaverResult::NotSupported;
    switch (format) {
    case PushScanFormat::Jpeg:
        saver.reset(new (std::nothrow) CJpegPageSaver(clock));
        break;
    case PushScanFormat::Bmp:
        saver.reset(new (std::nothrow) CBmpPageSaver(clock));
        break;
    case PushScanFormat::Tiff:
        saver.reset(new (std::nothrow) CTiffPageSaver(clock));
        break;
    case PushScanFormat::Pdf:
        saver.reset(new (std::nothrow) CPdfPageSaver(clock, PushScanString(kStrProductName)));
        break;
    case PushScanFormat::Vmz:
        saver.reset(new (std::nothrow) CVmzPageSaver(clock, PushScanString(kStrProductName)));
        break;
    default:
        return nullptr;
    }
    // The nothrow new gives null instead of throwing, so a null saver here means its allocation
    // failed.
    result = saver ? SaverResult::Made : SaverResult::NoMemory;
    return saver;
}
