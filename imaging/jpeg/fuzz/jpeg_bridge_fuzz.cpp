// Fuzz target of the read-process bridge: a process delivering the bytes as
// code lines (the Vmz writer's JPEG-coded input) goes through the bridge,
// which collects them and decodes them as JPEG; every line of the decoded
// page is read. The first two bytes pick the length of the process's lines
// (they are not passed on).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/create.h"
#include "imaging/core/node.h"
#include "imaging/core/read_code.h"
#include "imaging/core/read_decorator.h"
#include "imaging/core/status.h"
#include "imaging/jpeg/read_jpeg_header.h"
#include "imaging/jpeg/read_process_bridge_default.h"

namespace {

struct Quiet : RstObserver {
    int notify(void*, int* code, const std::string&) override { return *code; }
};

// A process over the code reader, as a pipeline stage hands it on.
class CodeProcess : public RstReadDecorator {
public:
    explicit CodeProcess(RstRoot* input) : RstReadDecorator(input) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        delete rst_status_context()->replace_observer(new Quiet);
        return true;
    }();
    (void)quiet;
    if (size < 2 || size > (1 << 20)) {
        return 0;
    }
    const int chunk = 1 + ((data[0] << 8 | data[1]) % 16384);
    data += 2;
    size -= 2;
    // Pages too large to decode quickly are left to the JPEG reader's own target.
    {
        ByteArrayInputStorage storage(data, int(size));
        RstReadJPEGHeader plain(&storage, false);
        if (int64_t(plain.frame.width) * plain.frame.height > (int64_t(1) << 22)) {
            return 0;
        }
    }
    ByteArrayInputStorage storage(data, int(size));
    RstRoot* code = RstReadCode::create(&storage, chunk, RstHeader(), false);
    if (!code) {
        return 0;
    }
    RstInputGuard guard(code);
    auto* process = static_cast<RstProcess*>(rst_create_end(new CodeProcess(code), guard));
    if (!process) {
        return 0;
    }
    RstNodePtr node(rst_read_process_bridge_default(process));
    RstRead* r = node.as<RstRead>();
    if (!r) {
        return 0;
    }
    RstHeader h(*r);
    std::vector<uint8_t> line(size_t(r->line_bytes()) + 16);
    for (int y = 0; y < h.height; ++y) {
        if (r->read(line.data()) <= 0) {
            break;
        }
    }
    return 0;
}
