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
    // `list` filled with as many fields as the next one counts.
    auto counted = [&](std::vector<std::string>& list) {
        if (!next(count))
            return false;
        const int n = std::atoi(count.c_str());
        list.assign(size_t(n > 0 ? n : 0), "");
        bool whole = true;
        for (std::string& field : list)
            whole = whole && next(field);
        return whole;
    };
    while (next(s.cwd) && counted(s.argv) && counted(s.env))
        starts.push_back(s);
    return starts;
}

std::string RecordArgvProgram() {
    return std::string(KV_SUPPORT_BINARY_DIR) + "/kv_test_record_argv";
}

} // namespace kv::test
