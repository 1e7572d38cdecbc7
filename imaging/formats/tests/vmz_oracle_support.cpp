/*
 * Runs the Python reader as a child process and turns its printed key=value lines into a Result.
 * The read and lzh_decode calls only build argument lists; run_script does the work, and the tests
 * then query values through num and str. A failed run is reported in ok and error, not as a test
 * failure, so callers check ok first.
 */
#include "imaging/formats/tests/vmz_oracle_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"

namespace vmz_oracle {

Result run_script(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {kv::test::python(),
                               std::string(KV_SOURCE_DIR) + "/imaging/formats/tests/" + name});
    kv::test::ToolResult r = kv::test::run_tool(args);
    Result out;
    out.ok = r.ok();
    out.error = r.err;
    if (!r.started) {
        out.error = "python could not be started";
    }
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The split is at the first equals sign, so a value may contain more of them. Lines
        // without one are skipped, and a repeated key keeps its last value.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            out.values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return out;
}

namespace {

Result run(std::vector<std::string> args) {
    return run_script("vmz_reader.py", std::move(args));
}

} // namespace

int64_t Result::num(const std::string& key) const {
    auto it = values.find(key);
    EXPECT_NE(it, values.end()) << "the reader gave no " << key;
    // The missing key is already recorded as a failure, so 0 only lets the test go on. A value
    // that is not a number makes stoll throw.
    return it == values.end() ? 0 : std::stoll(it->second);
}

std::string Result::str(const std::string& key) const {
    auto it = values.find(key);
    EXPECT_NE(it, values.end()) << "the reader gave no " << key;
    return it == values.end() ? std::string() : it->second;
}

Result read(const std::string& path, const std::string& extract_dir) {
    if (extract_dir.empty()) {
        return run({"read", path});
    }
    return run({"read", path, "--extract", extract_dir});
}

Result lzh_decode(const std::string& in_path, const std::string& out_path, size_t size) {
    return run({"lzh-decode", in_path, out_path, std::to_string(size)});
}

// The strip offset is 8 + 2 + 12 * 9 + 4 = 122, so a tenth tag would need the 9 changed.
const char* const kWrapG4Script = R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
w, h = int(sys.argv[3]), int(sys.argv[4])
tags = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 4), (262, 3, 0),
        (273, 4, 8 + 2 + 12 * 9 + 4), (277, 3, 1), (278, 4, h), (279, 4, len(data))]
out = b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', len(tags))
for tag, kind, value in tags:
    out += struct.pack('<HHI', tag, kind, 1) + (struct.pack('<HH', value, 0) if kind == 3 else struct.pack('<I', value))
out += struct.pack('<I', 0) + data
open(sys.argv[2], 'wb').write(out)
)";

} // namespace vmz_oracle
