// Helpers of the PackBits and Sun raster decoder tests: a code reader over
// bytes in memory and a fixture that records reports instead of throwing.
#pragma once

#include "imaging/core/create.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/core/tests/quiet_reports.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace codec_test {

using Bytes = std::vector<uint8_t>;

// Delivers `code` in chunks of `chunk` bytes (the last one shorter) under a
// header, as a code reader over a strip does.
class ChunkReader : public RstRead {
public:
    ChunkReader(RstHeader h, Bytes code, int chunk)
        : h_(std::move(h)), code_(std::move(code)), chunk_(chunk) {}
    void header(RstHeader& h) const override { h = h_; }
    int read(uint8_t* line) override {
        size_t n = std::min(code_.size() - pos_, size_t(chunk_));
        if (n > 0) {
            std::memcpy(line, code_.data() + pos_, n);
        }
        pos_ += n;
        ++reads;
        return int(n);
    }
    void reset() override {
        pos_ = 0;
        ++resets;
    }
    int line_bytes() const override { return chunk_; }

    static ChunkReader* create(RstHeader h, Bytes code, int chunk = 8192) {
        RstNodePtr holder(new ChunkReader(std::move(h), std::move(code), chunk));
        return rst_create_end<ChunkReader>(holder);
    }

    int reads = 0;
    int resets = 0;

private:
    RstHeader h_;
    Bytes code_;
    int chunk_;
    size_t pos_ = 0;
};

// Reads every line of a reader into one vector per line.
inline std::vector<Bytes> read_all(RstRead* r, int max_lines = 1 << 20) {
    std::vector<Bytes> lines;
    Bytes line(size_t(std::max(r->line_bytes(), 1)));
    for (int i = 0; i < max_lines; ++i) {
        int n = r->read(line.data());
        if (n == 0) {
            break;
        }
        lines.emplace_back(line.begin(), line.begin() + n);
    }
    return lines;
}

// A private folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kv-codec-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) {
            path_ = buf.data();
        }
    }
    ~TempDir() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// True when `name` is an executable on PATH.
inline bool have_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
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

// Runs a tool with an argument vector; standard input and output go to the
// given files when they are not empty. Returns the exit status, or -1.
inline int run_tool(const std::vector<std::string>& args, const std::string& in = "",
                    const std::string& out = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!in.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    }
    if (!out.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

inline Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

// A PNM file: P4 (1 bit), P5 (8-bit gray) or P6 (8-bit RGB), rows packed.
struct Pnm {
    char kind = 0;
    int width = 0;
    int height = 0;
    Bytes pixels;
    int row_bytes() const {
        return kind == '4' ? (width + 7) / 8 : kind == '5' ? width : width * 3;
    }
};

inline Bytes pnm_bytes(const Pnm& p) {
    std::string head = std::string("P") + p.kind + "\n" + std::to_string(p.width) + " " +
                       std::to_string(p.height) + "\n" + (p.kind == '4' ? "" : "255\n");
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), p.pixels.begin(), p.pixels.end());
    return out;
}

// Parses the binary PNM forms netpbm writes (no comments, maxval 255).
inline bool parse_pnm(const Bytes& b, Pnm& p) {
    size_t i = 0;
    auto number = [&](int& v) {
        while (i < b.size() && isspace(b[i])) {
            ++i;
        }
        if (i >= b.size() || !isdigit(b[i])) {
            return false;
        }
        v = 0;
        while (i < b.size() && isdigit(b[i])) {
            v = v * 10 + (b[i++] - '0');
        }
        return true;
    };
    if (b.size() < 3 || b[0] != 'P') {
        return false;
    }
    p.kind = char(b[1]);
    i = 2;
    int maxval = 1;
    if (!number(p.width) || !number(p.height) || (p.kind != '4' && !number(maxval))) {
        return false;
    }
    ++i; // the single white space before the raster
    size_t need = size_t(p.row_bytes()) * size_t(p.height);
    if (maxval != 255 && p.kind != '4') {
        return false;
    }
    if (b.size() < i + need) {
        return false;
    }
    p.pixels.assign(b.begin() + long(i), b.begin() + long(i + need));
    return true;
}

} // namespace codec_test
