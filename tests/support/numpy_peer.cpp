/*
 * Runs a numpy script in a child Python over rasters passed as raw files in a temporary folder.
 * The wrapper offers them as inputs and the extra arguments as args, then executes the script,
 * which must leave its array in output. Those bytes come back through out.raw.
 */
#include "tests/support/numpy_peer.h"

#include <fstream>

#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

NumpyResult numpy_eval(const std::string& script, const std::vector<const Raster*>& inputs,
                       const std::vector<std::string>& args) {
    // Each raster takes four numbers from argument 3 on, so with two rasters args starts at 3 + 4
    // * 2 = 11. A 1-bit raster keeps its bytes as stored, one row per line. The result is cast to
    // uint8, where an integer 256 becomes 0.
    static const char* wrapper = R"(import sys
import numpy as np
folder, count = sys.argv[1], int(sys.argv[2])
inputs = []
for i in range(count):
    h, w, s, b = (int(v) for v in sys.argv[3 + 4 * i:7 + 4 * i])
    a = np.fromfile(f"{folder}/in{i}.raw", dtype=np.uint8)
    inputs.append(a.reshape(h, -1) if b == 1 else a.reshape(h, w, s))
args = sys.argv[3 + 4 * count:]
with open(f"{folder}/script.py") as f:
    exec(f.read())
np.ascontiguousarray(output).astype(np.uint8).tofile(f"{folder}/out.raw")
)";
    NumpyResult result;
    TempDir dir("kvnumpy");
    std::vector<std::string> argv{python(), "-c", wrapper, dir.path(),
                                  std::to_string(inputs.size())};
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Raster& r = *inputs[i];
        write_bytes(dir.file("in" + std::to_string(i) + ".raw"), r.bytes);
        for (int v : {r.header.height, r.header.width, r.header.samples, r.header.bits}) {
            argv.push_back(std::to_string(v));
        }
    }
    argv.insert(argv.end(), args.begin(), args.end());
    // The temporary stream closes at the end of this statement, so the script is written out
    // before Python starts.
    std::ofstream(dir.file("script.py")) << script;
    ToolOptions options;
    options.timeout = std::chrono::seconds(300);
    ToolResult r = run_tool(argv, options);
    if (!r.ok()) {
        result.error = r.err.empty() ? "python did not run" : r.err;
        return result;
    }
    result.bytes = read_bytes(dir.file("out.raw"));
    result.ok = true;
    return result;
}

} // namespace kv::test
