// The libsane entry points the SANE source calls. They are libsane's own,
// unless KV_SANE_LIBRARY names, by an absolute path, a stand-in library
// exporting the same sane_* functions: tests put a scripted backend there to
// send the source frames, statuses and read sizes that no real scanner
// sends on demand.
#pragma once

#include <sane/sane.h>

namespace kv::twain {

struct SaneLibrary {
    decltype(&::sane_init) init;
    decltype(&::sane_exit) exit;
    decltype(&::sane_get_devices) get_devices;
    decltype(&::sane_open) open;
    decltype(&::sane_close) close;
    decltype(&::sane_get_option_descriptor) get_option_descriptor;
    decltype(&::sane_control_option) control_option;
    decltype(&::sane_get_parameters) get_parameters;
    decltype(&::sane_start) start;
    decltype(&::sane_read) read;
    decltype(&::sane_cancel) cancel;
    decltype(&::sane_set_io_mode) set_io_mode;
    decltype(&::sane_get_select_fd) get_select_fd;
};

// The library to use now: libsane without KV_SANE_LIBRARY; the stand-in it
// names otherwise (loaded once and kept). Null when the variable is set but
// is not an absolute path, or the library lacks one of the functions: the
// source then opens no device rather than fall back to a real scanner.
const SaneLibrary* CurrentSaneLibrary();

} // namespace kv::twain
