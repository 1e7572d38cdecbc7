/*
 * Keeps the language in a thread-local variable, so access needs no lock.
 */
#include "IFDLL/lang_id.h"

namespace yarnstok {

namespace {
thread_local uint16_t t_language = 0;
}

uint16_t CLangId::Get() {
    return t_language;
}
void CLangId::Set(uint16_t language) {
    t_language = language;
}

} // namespace yarnstok
