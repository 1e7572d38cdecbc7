#include "tests/support/recorded_starts.h"

#include <cstdlib>

#include "tests/support/files.h"

namespace kv::test {

std::vector<RecordedStart> ReadRecordedStarts(const std::string& file) {
    const std::string text = read_text(file);
    size_t at = 0;
    // The next NUL-terminated field; false at the end or in a cut field.
    auto next = [&](std::string& field) {
        const size_t end = text.find('\0', at);
        if (end == std::string::npos)
            return false;
        field = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::vector<RecordedStart> starts;
    RecordedStart s;
    std::string count;
    while (next(s.cwd) && next(count)) {
        const int n = std::atoi(count.c_str());
        s.argv.assign(size_t(n > 0 ? n : 0), "");
        bool whole = true;
        for (std::string& a : s.argv)
            whole = whole && next(a);
        if (!whole)
            break;
        starts.push_back(s);
    }
    return starts;
}

std::string RecordArgvProgram() {
    return std::string(KV_SUPPORT_BINARY_DIR) + "/kv_test_record_argv";
}

} // namespace kv::test
