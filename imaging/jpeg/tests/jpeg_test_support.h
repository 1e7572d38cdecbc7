// Helpers shared by the JPEG tests: an in-memory stream for the engine,
// synthetic pages, and a peer-tool runner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/jpeg/jpeg_engine.h"

namespace jpegtest {

// A growable byte stream behind the engine's callbacks. fail_after makes
// writes fail once that many bytes are in.
struct MemoryStream {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    size_t fail_after = SIZE_MAX;
    RstJPEGEngineIO io() const;
};

// Encodes a whole image in one go; returns the creation, start, line or
// destroy result that first failed, or 1.
struct EncodeParams {
    int width = 16;
    int height = 16;
    int components = 1;
    int kind = 0;
    int quality = 75;
    int rgb = 1;
    int lines = -1;           // lines given; -1 = height
    int declared_height = -1; // -1 = height
    RstJPEGMarkerHook hook = nullptr;
};
int encode(const EncodeParams& p, const std::vector<uint8_t>& pixels, MemoryStream& out);

// A smooth page with edges and text-like strokes, deterministic.
std::vector<uint8_t> make_page(int width, int height, int components, uint32_t seed = 1);

// Index of the first occurrence of a byte sequence, or -1.
long find_bytes(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle,
                size_t from = 0);

// Temporary folder removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs a program with an argument vector; stdout and stderr go to the given
// files (empty: discarded). Returns the exit status, or -1.
int run(const std::vector<std::string>& argv, const std::string& out_file = "",
        const std::string& err_file = "");
bool have_tool(const std::string& name);

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// A binary PPM (3 components) or PGM (1 component).
void write_pnm(const std::string& path, int width, int height, int components,
               const std::vector<uint8_t>& pixels);
// Pixels of a binary PNM; width, height and components are returned.
std::vector<uint8_t> read_pnm(const std::string& path, int* width, int* height, int* components);
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

} // namespace jpegtest
