// The SANE source's reader of what its backend host answers: an option
// descriptor as the host sends it, whose strings and lists come from the
// backend. Whatever the bytes, the reader refuses what does not hold
// together, and a descriptor it takes is sent and taken again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/twain/sources/sane_host_wire.h"

namespace {

bool Same(const char* a, const char* b) {
    return (a == nullptr) == (b == nullptr) && (a == nullptr || std::strcmp(a, b) == 0);
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::twain::SaneWireReader r(data, size);
    kv::twain::SaneWireDescriptor d;
    if (!kv::twain::SaneWireTakeDescriptor(r, &d))
        return 0;
    kv::twain::SaneWireWriter w;
    kv::twain::SaneWirePutDescriptor(w, d.d);
    const std::vector<uint8_t>& again = w.Finish();
    kv::twain::SaneWireReader r2(again.data() + 4, again.size() - 4);
    kv::twain::SaneWireDescriptor e;
    Check(kv::twain::SaneWireTakeDescriptor(r2, &e) && r2.AtEnd());
    Check(Same(d.d.name, e.d.name) && Same(d.d.title, e.d.title) && Same(d.d.desc, e.d.desc));
    Check(d.d.type == e.d.type && d.d.unit == e.d.unit && d.d.size == e.d.size &&
          d.d.cap == e.d.cap && d.d.constraint_type == e.d.constraint_type);
    switch (d.d.constraint_type) {
    case SANE_CONSTRAINT_RANGE:
        Check(std::memcmp(d.d.constraint.range, e.d.constraint.range, sizeof(SANE_Range)) == 0);
        break;
    case SANE_CONSTRAINT_WORD_LIST:
        Check(d.words == e.words);
        break;
    case SANE_CONSTRAINT_STRING_LIST:
        Check(d.strings == e.strings);
        for (size_t i = 0; i < d.strings.size(); ++i)
            Check(std::strcmp(e.d.constraint.string_list[i], d.strings[i].c_str()) == 0);
        Check(e.d.constraint.string_list[d.strings.size()] == nullptr);
        break;
    default:
        break;
    }
    return 0;
}
