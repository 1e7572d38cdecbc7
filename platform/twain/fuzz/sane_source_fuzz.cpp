// The SANE source as a whole, through its DS_Entry, over the scripted SANE
// backend whose script comes from the fuzzer's bytes. Byte 0: bit 0 feeder,
// bits 1-2 the pixel type asked for. Then records of 12 bytes, each a
// backend item:
//   [0]     15 mod 16: a sane_start status ([1] picks it); else the frame
//           format (0-4 gray, rgb, red, green, blue; else the byte itself)
//   [1]     depth: low 2 bits pick 1, 8, 16 or the byte's upper bits
//   [2..3]  width; [4] bit 7 multiplies it by 2^14 (toward 2^30)
//   [4]     bits 0-6: bytes per line off the width's own by -16..15 (mostly 0)
//   [5..6]  lines, signed
//   [7]     bit 0 last frame, bits 1-2 what follows the data (end, I/O
//           error, reads of nothing for ever)
//   [8]     bytes sent off bytes per line x lines by -48..47 (mostly 0)
//   [9..10] most bytes one read gives (0: the backend's default)
//   [11]    the pixel seed
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/twain_batch.h"

namespace {

#if defined(KV_FAKE_SANE) && defined(KV_SANE_SOURCE)

// The scripted backend runs in the source's backend host, a process of its
// own: each input's script reaches it through the file it reads at
// sane_init.
struct Rig {
    DSENTRYPROC entry = nullptr;
    std::string script;
};

const Rig& TheRig() {
    static const Rig rig = [] {
        Rig r;
        // Never the user's own key store: no folder, no run (TempDir throws).
        static const kv::test::TempDir store("kv-fuzz-sane");
        r.script = store.path() + "/backend.script";
        ::setenv("KV_REGISTRY_DIR", store.path().c_str(), 1);
        ::setenv("KV_SANE_LIBRARY", KV_FAKE_SANE, 1);
        ::setenv("KV_FAKE_SANE_SCRIPT", r.script.c_str(), 1);
        if (void* source = ::dlopen(KV_SANE_SOURCE, RTLD_NOW | RTLD_LOCAL))
            r.entry = reinterpret_cast<DSENTRYPROC>(::dlsym(source, "DS_Entry"));
        return r;
    }();
    return rig;
}

const char* const kFormats[] = {"gray", "rgb", "red", "green", "blue"};
const char* const kStatuses[] = {"good",       "unsupported", "cancelled", "device_busy",
                                 "inval",      "eof",         "jammed",    "no_docs",
                                 "cover_open", "io_error",    "no_mem",    "access_denied"};
const char* const kEnds[] = {"eof", "io_error", "empty", "eof"};

std::string Script(const uint8_t* data, size_t size) {
    std::string text = (data[0] & 1) != 0 ? "feeder\n" : "";
    for (size_t at = 1; at + 12 <= size && at < 1 + 12 * 6; at += 12) {
        const uint8_t* r = data + at;
        if (r[0] % 16 == 15) {
            text += std::string("start ") + kStatuses[r[1] % 12] + "\n";
            continue;
        }
        const int format = r[0] % 16 < 5 ? r[0] % 16 : r[0];
        const int depths[] = {1, 8, 16, r[1] >> 2};
        const int depth = depths[r[1] & 3];
        long long width = r[2] << 8 | r[3];
        if ((r[4] & 0x80) != 0)
            width <<= 14;
        const int v = r[4] & 0x7f;
        const long long samples = format == 1 ? 3 : 1;
        long long bpl = (width * samples * depth + 7) / 8 + (v < 96 ? 0 : v - 112);
        bpl = std::clamp<long long>(bpl, INT32_MIN, INT32_MAX);
        const int lines = static_cast<int16_t>(r[5] << 8 | r[6]);
        long long bytes = bpl * std::max(lines, 0) + (r[8] < 160 ? 0 : r[8] - 208);
        // Real pages stay small, so that a run tries many of them.
        bytes = std::clamp<long long>(bytes, 0, 1 << 21);
        text += "frame format=" +
                (format < 5 ? std::string(kFormats[format]) : std::to_string(format)) +
                " depth=" + std::to_string(depth) + " width=" + std::to_string(width) +
                " bpl=" + std::to_string(bpl) + " lines=" + std::to_string(lines) +
                " last=" + std::to_string(r[7] & 1) + " end=" + kEnds[(r[7] >> 1) & 3] +
                " data=" + std::to_string(bytes) + " chunk=" + std::to_string(r[9] << 8 | r[10]) +
                " seed=" + std::to_string(r[11]) + "\n";
    }
    return text;
}

#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#if defined(KV_FAKE_SANE) && defined(KV_SANE_SOURCE)
    TheRig();
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(KV_FAKE_SANE) && defined(KV_SANE_SOURCE)
    const Rig& rig = TheRig();
    if (size == 0 || rig.entry == nullptr)
        return 0;
    kv::test::write_text(rig.script, Script(data, size));
    const TW_UINT16 pixelTypes[] = {TWPT_BW, TWPT_GRAY, TWPT_RGB, TWPT_GRAY};
    std::vector<kv::test::TwainCapSetting> caps = {
        {ICAP_PIXELTYPE, TWTY_UINT16, pixelTypes[(data[0] >> 1) & 3]},
        {CAP_FEEDERENABLED, TWTY_BOOL, (data[0] & 1) != 0 ? 1u : 0u},
    };
    kv::test::RunTwainBatch(rig.entry, caps, 4);
#else
    (void)data;
    (void)size;
#endif
    return 0;
}
