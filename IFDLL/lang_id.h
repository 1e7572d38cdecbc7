// CLangId: the library's user-interface language, one value per thread.
// Abif_Initialize sets it for the calling thread; a thread that never set it
// reads 0 (neutral), from which the resource lookup falls back. Threads that
// show texts for another thread copy its value when they start.
#pragma once

#include <cstdint>

namespace yarnstok {

class CLangId {
public:
    static uint16_t Get();
    static void Set(uint16_t language);
};

// Windows language identifiers the library carries.
inline constexpr uint16_t kLangEnglishUS = 1033;
inline constexpr uint16_t kLangChineseTraditional = 1028;
inline constexpr uint16_t kLangChineseSimplified = 2052;
inline constexpr uint16_t kLangKorean = 1042;

} // namespace yarnstok
