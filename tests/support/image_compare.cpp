/*
 * Measures how far two images are apart, either in memory or through Python scripts run as child
 * processes. The scripts take paths and options as arguments and answer on stdout and stderr. A
 * run that is not ok comes back as a value: error text from pillow_read, -1 from pillow_psnr.
 */
#include "tests/support/image_compare.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tests/support/run_tool.h"

namespace kv::test {

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    double mse = se / double(a.size());
    // Equal inputs would divide by zero, hence the fixed 99. One sample off by 10 among 100 gives
    // an mse of 1, about 48.1 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string python() {
    return have_tool("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

bool have_python_modules(const std::vector<std::string>& modules) {
    std::string script;
    for (const std::string& m : modules) {
        script += "import " + m + "\n";
    }
    return run_tool({python(), "-c", script}).ok();
}

PillowPage pillow_read(const std::string& path, int page) {
    // The description on the first line of stderr, the pixels on stdout.
    static const char* script = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
pages = getattr(im, 'n_frames', 1)
im.seek(int(sys.argv[2]))
dpi = im.info.get('dpi', (0, 0))
sys.stderr.write('%s %d %d %d %d %d\n' % (im.mode, im.size[0], im.size[1],
                 round(dpi[0]), round(dpi[1]), pages))
sys.stdout.buffer.write(im.tobytes())
)";
    PillowPage out;
    ToolResult r = run_tool({python(), "-c", script, path, std::to_string(page)});
    if (!r.ok()) {
        out.error = r.err;
        return out;
    }
    // Only the first line is parsed, so whatever Python adds to stderr after it is ignored.
    std::istringstream line(r.err.substr(0, r.err.find('\n')));
    line >> out.mode >> out.width >> out.height >> out.x_dpi >> out.y_dpi >> out.pages;
    out.bytes.assign(r.out.begin(), r.out.end());
    out.ok = bool(line) || line.eof();
    return out;
}

double pillow_psnr(const std::string& a, const std::string& b, bool bilevel) {
    // Bits are scaled to 0 and 255 so that the same peak applies: one wrong pixel in 100 gives an
    // mse of 650.25, that is 20 dB. Unequal shapes print -1 with exit code 0, the same value a
    // failed run gets below.
    static const char* script = R"(import sys
import numpy
from PIL import Image
mode = '1' if sys.argv[3] == '1' else 'RGB'
x = numpy.asarray(Image.open(sys.argv[1]).convert(mode), dtype=numpy.float64)
y = numpy.asarray(Image.open(sys.argv[2]).convert(mode), dtype=numpy.float64)
if x.shape != y.shape:
    print(-1)
    sys.exit(0)
if mode == '1':
    x, y = x * 255, y * 255
mse = numpy.mean((x - y) ** 2)
print(99 if mse == 0 else 10 * numpy.log10(255.0 * 255.0 / mse))
)";
    ToolResult r = run_tool({python(), "-c", script, a, b, bilevel ? "1" : "0"});
    if (!r.ok()) {
        return -1;
    }
    return std::strtod(r.out.c_str(), nullptr);
}

} // namespace kv::test
