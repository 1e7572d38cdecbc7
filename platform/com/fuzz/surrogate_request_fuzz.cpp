// The surrogate's request reader: frames from its socket and the requests in
// them, over any bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/com/marshal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("request", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == ssize_t(size) && ::lseek(fd, 0, SEEK_SET) == 0) {
        std::vector<uint8_t> body;
        while (kv::com::read_frame(fd, body)) {
            auto req = kv::com::parse_surrogate_request(body);
            if (req && req->kind == kv::com::kRequestCall) {
                kv::com::WireReader r(req->arguments);
                kv::com::Bstr text;
                while (r.bstr(text)) {
                }
            }
        }
    }
    ::close(fd);
    return 0;
}
