// Preloaded into a SANE frontend that polls a scanner's buttons (scanbd): the
// option named in KV_PRESSED_BUTTON_OPTION reads as pressed (1) the first time
// the frontend reads it and as released (0) every time after, so the frontend
// sees one press and its release, whatever the backend itself holds. SANE's
// test backend has no button of its own; any of its bool or int options can
// stand for one. Every other call goes to libsane unchanged.
#include <dlfcn.h>
#include <sane/sane.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

using ControlOption = SANE_Status (*)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);

std::atomic<int> reads{0};

bool is_watched(SANE_Handle h, SANE_Int option) {
    const char* watched = std::getenv("KV_PRESSED_BUTTON_OPTION");
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, option);
    return watched != nullptr && d != nullptr && d->name != nullptr &&
           std::strcmp(d->name, watched) == 0 &&
           (d->type == SANE_TYPE_BOOL || d->type == SANE_TYPE_INT) && d->size == sizeof(SANE_Word);
}

} // namespace

extern "C" SANE_Status sane_control_option(SANE_Handle h, SANE_Int option, SANE_Action action,
                                           void* value, SANE_Int* info) {
    static const auto next =
        reinterpret_cast<ControlOption>(dlsym(RTLD_NEXT, "sane_control_option"));
    if (next == nullptr)
        return SANE_STATUS_INVAL;
    const SANE_Status status = next(h, option, action, value, info);
    if (status == SANE_STATUS_GOOD && action == SANE_ACTION_GET_VALUE && value != nullptr &&
        is_watched(h, option))
        *static_cast<SANE_Word*>(value) = reads.fetch_add(1) == 0 ? 1 : 0;
    return status;
}
