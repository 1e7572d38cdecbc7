// The saver for an event's output format.
#pragma once

#include <memory>

#include "common/savers/page_saver.h"
#include "pushscan/event_table.h"

enum class SaverResult { Made, NotSupported, NoMemory };

// Null with NotSupported for the formats this build cannot write yet.
std::unique_ptr<CPageSaver> CreatePageSaver(PushScanFormat format, SaverResult& result,
                                            CPushScanClock* clock = nullptr);
