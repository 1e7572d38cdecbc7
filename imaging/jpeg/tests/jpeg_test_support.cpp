#include "imaging/jpeg/tests/jpeg_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace jpegtest {

namespace {

int mem_put_byte(void* user, int byte) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->pos >= s->fail_after) {
        return 0;
    }
    if (s->pos == s->bytes.size()) {
        s->bytes.push_back(static_cast<uint8_t>(byte));
    } else {
        s->bytes[s->pos] = static_cast<uint8_t>(byte);
    }
    ++s->pos;
    return 1;
}

int32_t mem_write(void* user, const void* buffer, int32_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    for (int32_t i = 0; i < n; ++i) {
        if (!mem_put_byte(user, b[i])) {
            return i;
        }
    }
    return n;
}

int32_t mem_tell(void* user) {
    return static_cast<int32_t>(static_cast<MemoryStream*>(user)->pos);
}

int mem_seek(void* user, int32_t p) {
    auto* s = static_cast<MemoryStream*>(user);
    if (p < 0 || static_cast<size_t>(p) > s->bytes.size()) {
        return -1;
    }
    s->pos = static_cast<size_t>(p);
    return 0;
}

} // namespace

RstJPEGEngineIO MemoryStream::io() const {
    return RstJPEGEngineIO{mem_put_byte, mem_write, mem_tell, mem_seek, nullptr, nullptr};
}

int encode(const EncodeParams& p, const std::vector<uint8_t>& pixels, MemoryStream& out) {
    RstJPEGEngineIO io = out.io();
    int status = 0;
    int declared = p.declared_height < 0 ? p.height : p.declared_height;
    RstJPEGEngine* e = rst_jpeg_enc_create(
        &io, nullptr, p.hook, &out, static_cast<uint16_t>(p.width), static_cast<uint16_t>(declared),
        200, 200, p.components, p.kind, p.quality, p.rgb, nullptr, nullptr, &status);
    if (!e) {
        return status;
    }
    int r = rst_jpeg_enc_start(e);
    int lines = p.lines < 0 ? p.height : p.lines;
    size_t stride = static_cast<size_t>(p.width) * p.components;
    for (int y = 0; r == 1 && y < lines; ++y) {
        r = rst_jpeg_enc_put_line(e, pixels.data() + stride * y);
    }
    int d = rst_jpeg_enc_destroy(e);
    return r != 1 ? r : d;
}

std::vector<uint8_t> make_page(int width, int height, int components, uint32_t seed) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * components);
    uint32_t s = seed * 2654435761u + 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            s = s * 1103515245u + 12345;
            int noise = static_cast<int>((s >> 16) & 7) - 3;
            bool stroke = ((x / 3) % 17 == 0 && (y / 40) % 3 == 0) || ((y / 2) % 31 == 0);
            for (int c = 0; c < components; ++c) {
                double v =
                    128 + 90 * std::sin((x + 40 * c) * 0.013) * std::cos((y - 25 * c) * 0.009);
                if (x > width / 2 && y > height / 2) {
                    v = 230 - 60 * c;
                }
                int iv = stroke ? 20 + 30 * c : static_cast<int>(v) + noise;
                px[(static_cast<size_t>(y) * width + x) * components + c] =
                    static_cast<uint8_t>(iv < 0     ? 0
                                         : iv > 255 ? 255
                                                    : iv);
            }
        }
    }
    return px;
}

long find_bytes(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle, size_t from) {
    if (needle.empty() || hay.size() < needle.size()) {
        return -1;
    }
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/jpegtest-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) {
        path_ = buf.data();
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) {
        std::filesystem::remove_all(path_, ec);
    }
}

int run(const std::vector<std::string>& argv, const std::string& out_file,
        const std::string& err_file) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.empty() ? "/dev/null" : out_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err_file.empty() ? "/dev/null" : err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir =
            p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void write_pnm(const std::string& path, int width, int height, int components,
               const std::vector<uint8_t>& pixels) {
    std::string head = std::string(components == 3 ? "P6" : "P5") + "\n" + std::to_string(width) +
                       " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    write_file(path, bytes);
}

std::vector<uint8_t> read_pnm(const std::string& path, int* width, int* height, int* components) {
    std::vector<uint8_t> b = read_file(path);
    *width = *height = *components = 0;
    if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) {
        return {};
    }
    *components = b[1] == '6' ? 3 : 1;
    size_t i = 2;
    int values[3];
    for (int k = 0; k < 3; ++k) {
        while (i < b.size() && (std::isspace(b[i]) || b[i] == '#')) {
            if (b[i] == '#') {
                while (i < b.size() && b[i] != '\n') {
                    ++i;
                }
            } else {
                ++i;
            }
        }
        int v = 0;
        while (i < b.size() && std::isdigit(b[i])) {
            v = v * 10 + (b[i++] - '0');
        }
        values[k] = v;
    }
    ++i;
    *width = values[0];
    *height = values[1];
    return std::vector<uint8_t>(b.begin() + static_cast<long>(i), b.end());
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    double mse = se / a.size();
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace jpegtest
