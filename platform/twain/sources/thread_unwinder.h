// A backend may cancel its reader thread asynchronously at any moment, also
// while that thread ends (SANE's sanei_thread does). The C library loads its
// unwinder, under the loader's lock, the first time a thread of the process
// ends; a thread cancelled just then dies holding that lock, and the next
// thread start or library unload waits on it for ever: a scan's next frame
// never starts, or sane_exit never returns (seen with SANE's test backend,
// one scan in ten on a busy machine, scanimage's as well as ours).
#pragma once

namespace kv::twain {

// Ends one thread of this process the way a cancelled one ends, so that the
// unwinder is loaded before any backend thread runs.
void LoadThreadUnwinder();

} // namespace kv::twain
