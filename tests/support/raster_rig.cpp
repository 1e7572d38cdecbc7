/*
 * Moves rasters between netpbm files, memory and reader nodes, and supplies scripted sources and
 * generated pages to feed them. Raster is the common currency: read_pnm and the generators make
 * one, raster_reader or ScriptedLines turns it into a node, and drain collects a node's lines into
 * a Raster again for write_pnm. Nodes are pulled line by line, and a read of 0 or less ends the
 * pull. StatusRecorder stands apart: it swaps itself in as the status context's observer and puts
 * the earlier one back when it goes.
 */
#include "tests/support/raster_rig.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/rle_line.h"

namespace kv::test {

// The color type follows from the shape: 3 samples give RGB and 4 give CMYK whatever the depth,
// then 1 bit gives gray-reverse, and the rest, 2 samples at 8 bits included, gray. The members are
// initialized in the order they are declared, so line_bytes is ready when bytes is sized from it;
// the bytes start as 0.
Raster::Raster(int width, int height, int bits, int samples)
    : header(width, height, bits, samples,
             samples == 3   ? rst_color_type_rgb()
             : samples == 4 ? rst_color_type_cmyk()
             : bits == 1    ? rst_color_type_gray_reverse()
                            : rst_color_type_gray()),
      line_bytes(int(rst_raw_line_bytes(width, bits, samples))),
      bytes(size_t(line_bytes) * size_t(height)) {}

// --- netpbm files ----------------------------------------------------------------

namespace {

// Takes exactly one whitespace character after the token. That matters for the last header field,
// because the raster starts right behind it and its first byte may itself look like whitespace. An
// empty result means the input ended.
std::string next_token(std::istream& in) {
    std::string token;
    int c;
    while ((c = in.get()) != EOF) {
        if (c == '#') {
            while ((c = in.get()) != EOF && c != '\n') {
            }
            continue;
        }
        if (std::isspace(c)) {
            if (!token.empty()) {
                break;
            }
            continue;
        }
        token.push_back(char(c));
    }
    return token;
}

// Digits only, so "-5" and a missing token both throw. A 0 passes here and is left to the range
// check in read_pnm.
int number(std::istream& in, const std::string& path) {
    const std::string token = next_token(in);
    if (token.empty() || token.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("bad netpbm header in " + path);
    }
    return std::stoi(token);
}

} // namespace

Raster read_pnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    const std::string magic = next_token(in);
    int width = 0, height = 0, samples = 1, bits = 8, maxval = 255;
    std::string tupltype;
    if (magic == "P4" || magic == "P5" || magic == "P6") {
        width = number(in, path);
        height = number(in, path);
        // P4 has no maxval field; its preset of 255 carries it through the check below.
        if (magic == "P4") {
            bits = 1;
        } else {
            maxval = number(in, path);
        }
        samples = magic == "P6" ? 3 : 1;
    } else if (magic == "P7") {
        for (std::string key = next_token(in); key != "ENDHDR"; key = next_token(in)) {
            // At the end of input next_token keeps giving "", so without this a header lacking
            // ENDHDR would loop forever.
            if (key.empty()) {
                throw std::runtime_error("bad PAM header in " + path);
            }
            if (key == "WIDTH") {
                width = number(in, path);
            } else if (key == "HEIGHT") {
                height = number(in, path);
            } else if (key == "DEPTH") {
                samples = number(in, path);
            } else if (key == "MAXVAL") {
                maxval = number(in, path);
            } else if (key == "TUPLTYPE") {
                tupltype = next_token(in);
            }
        }
    } else {
        throw std::runtime_error("not a netpbm file: " + path);
    }
    // Width and height start at 0, so a PAM header that leaves one out is refused here, while a
    // missing DEPTH counts as 1 and a missing MAXVAL as 255.
    if (maxval != 255 || width <= 0 || height <= 0 || samples < 1 || samples > 4) {
        throw std::runtime_error("unsupported netpbm raster in " + path);
    }
    Raster raster(width, height, bits, samples);
    // The constructor takes 4 samples for CMYK; without that tuple type, as with RGB_ALPHA, the
    // color type is set to none.
    if (samples == 4 && tupltype != "CMYK") {
        raster.header.color_type = rst_color_type_none();
    }
    in.read(reinterpret_cast<char*>(raster.bytes.data()), std::streamsize(raster.bytes.size()));
    // Too few bytes is an error, but bytes after the raster are left unread and go unnoticed.
    if (size_t(in.gcount()) != raster.bytes.size()) {
        throw std::runtime_error("short netpbm raster in " + path);
    }
    return raster;
}

// The header text is built before the file is opened, so a raster without a netpbm form throws and
// leaves an existing file as it was. The lines go out just as they lie in memory.
void write_pnm(const std::string& path, const Raster& raster) {
    const RstHeader& h = raster.header;
    std::ostringstream head;
    if (h.bits == 1 && h.samples == 1) {
        head << "P4\n" << h.width << " " << h.height << "\n";
    } else if (h.bits == 8 && h.samples == 1) {
        head << "P5\n" << h.width << " " << h.height << "\n255\n";
    } else if (h.bits == 8 && h.samples == 3) {
        head << "P6\n" << h.width << " " << h.height << "\n255\n";
    } else if (h.bits == 8) {
        // 8-bit rasters of 2 or 4 samples usually end up here. The CMYK tuple type lets read_pnm
        // restore the color type.
        head << "P7\nWIDTH " << h.width << "\nHEIGHT " << h.height << "\nDEPTH " << h.samples
             << "\nMAXVAL 255\n"
             << (h.color_type == rst_color_type_cmyk() ? "TUPLTYPE CMYK\n" : "") << "ENDHDR\n";
    } else {
        throw std::runtime_error("no netpbm form for this raster: " + path);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string text = head.str();
    out.write(text.data(), std::streamsize(text.size()));
    out.write(reinterpret_cast<const char*>(raster.bytes.data()),
              std::streamsize(raster.bytes.size()));
    // A failed open or an earlier failed write leaves the stream in a failed state, so this one
    // check covers them as well.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

// --- nodes -----------------------------------------------------------------------

RstRoot* raster_reader(const Raster& raster) {
    return RstReadRawFromByteArray::create(raster.bytes.data(), raster.header, raster.line_bytes,
                                           false, false);
}

// Stops at the header's height or at the first read of 0 or less, whichever comes first, so a
// source that ends early gives fewer lines and no error. A height of 0 sets no limit. Each line is
// copied out because the buffer is used again for the next.
std::vector<std::vector<uint8_t>> drain_lines(RstRoot* node) {
    auto* reader = dynamic_cast<RstRead*>(node);
    if (!reader) {
        throw std::runtime_error("drain_lines: not a reader");
    }
    RstHeader h(*node);
    std::vector<std::vector<uint8_t>> lines;
    std::vector<uint8_t> buffer(size_t(std::max(reader->line_bytes(), 1)));
    for (int y = 0; h.height == 0 || y < h.height; ++y) {
        const int count = reader->read(buffer.data());
        if (count <= 0) {
            break;
        }
        lines.emplace_back(buffer.begin(), buffer.begin() + count);
    }
    return lines;
}

// The height is the number of lines that came, not the one announced: a node that promises 100
// lines and gives 60 yields a raster of height 60. The other header fields are the node's own,
// which keeps its color type.
Raster drain(RstRoot* node) {
    RstHeader h(*node);
    std::vector<std::vector<uint8_t>> lines = drain_lines(node);
    Raster raster(h.width, int(lines.size()), h.bits, h.samples);
    raster.header = h;
    raster.header.height = int(lines.size());
    for (size_t y = 0; y < lines.size(); ++y) {
        // The copy below relies on each line filling its row exactly, so run-length lines of
        // varying size belong in drain_lines.
        if (lines[y].size() != size_t(raster.line_bytes)) {
            throw std::runtime_error("drain: line " + std::to_string(y) + " has " +
                                     std::to_string(lines[y].size()) + " bytes, not " +
                                     std::to_string(raster.line_bytes));
        }
        std::memcpy(raster.line(int(y)), lines[y].data(), lines[y].size());
    }
    return raster;
}

void save_pnm(RstRoot* node, const std::string& path) {
    // Taking ownership first means the node is ended even when drain or write_pnm throws.
    RstNodePtr owner(node);
    write_pnm(path, drain(node));
}

// --- run-length lines ------------------------------------------------------------

std::vector<uint8_t> runs_line(const std::vector<std::pair<int, int>>& runs) {
    std::vector<RstRun> words;
    for (const auto& [first, last] : runs) {
        words.push_back({first, last});
    }
    // An empty list still gives a line, made of the end pair alone.
    words.push_back({RST_RUN_END, RST_RUN_END});
    std::vector<uint8_t> bytes(words.size() * sizeof(RstRun));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Stops at the end pair or when fewer than 8 bytes are left: of 20 bytes, only the runs at 0 and 8
// are looked at. The copy into run avoids reading through a pointer that may not be aligned.
std::string dump_runs(const uint8_t* line, int bytes) {
    std::string text;
    for (int at = 0; at + 8 <= bytes; at += 8) {
        RstRun run;
        std::memcpy(&run, line + at, sizeof run);
        if (rst_run_is_end(run)) {
            break;
        }
        text += (text.empty() ? "{" : ",{") + std::to_string(run.first) + "," +
                std::to_string(run.last) + "}";
    }
    return text;
}

// --- scripted source -------------------------------------------------------------

ScriptedLines::ScriptedLines(const RstHeader& header, std::vector<std::vector<uint8_t>> lines,
                             std::shared_ptr<SourceLog> log, bool can_skip)
    : header_(header), lines_(std::move(lines)), log_(std::move(log)), can_skip_(can_skip) {
    // line_bytes() has to cover the longest line, since read copies each one whole into the
    // caller's buffer. A raw source reports at least its header's line size, even if the scripted
    // lines are shorter.
    int64_t longest = header_.encoding_form == RST_FORM_RAW ? header_.raw_line_bytes() : 0;
    for (const auto& line : lines_) {
        longest = std::max<int64_t>(longest, int64_t(line.size()));
    }
    line_bytes_ = int(longest);
}

ScriptedLines* ScriptedLines::create(const RstHeader& header,
                                     std::vector<std::vector<uint8_t>> lines,
                                     std::shared_ptr<SourceLog> log, bool can_skip) {
    RstNodePtr holder(new ScriptedLines(header, std::move(lines), std::move(log), can_skip));
    return rst_create_end<ScriptedLines>(holder);
}

// Copies the lines, so unlike with raster_reader the raster may go away before the node does.
ScriptedLines* ScriptedLines::create(const Raster& raster, std::shared_ptr<SourceLog> log) {
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < raster.header.height; ++y) {
        lines.emplace_back(raster.line(y), raster.line(y) + raster.line_bytes);
    }
    return create(raster.header, std::move(lines), std::move(log));
}

// The log is shared with the test, which can thus still see the flag after the node is gone. A
// null log is allowed and records nothing.
ScriptedLines::~ScriptedLines() {
    if (log_) {
        log_->deleted = true;
    }
}

int ScriptedLines::read(uint8_t* line) {
    if (next_ >= lines_.size()) {
        if (log_ && log_->scribble_at_end) {
            std::memset(line, 0xEE, size_t(line_bytes_));
        }
        return 0;
    }
    const std::vector<uint8_t>& src = lines_[next_];
    std::memcpy(line, src.data(), src.size());
    if (log_) {
        ++log_->reads;
        // Line numbers count from 0, and after a reset they appear again in the log.
        log_->lines.push_back(int(next_));
    }
    ++next_;
    return int(src.size());
}

uint32_t ScriptedLines::skip(uint32_t n) {
    // The generic skip reads and drops lines, so the log shows reads and leaves skips at 0.
    if (!can_skip_) {
        return RstRead::skip(n);
    }
    // With 10 lines and next_ at 8, a skip of 5 moves on by 2 and returns 2. The log counts it as
    // one skip call and 2 lines; a skip of 0 is not logged.
    const uint32_t done = uint32_t(std::min<size_t>(n, lines_.size() - next_));
    next_ += done;
    if (log_ && n != 0) {
        ++log_->skips;
        log_->skipped += done;
    }
    return done;
}

// Only the position goes back; the counts and line numbers already logged stay.
void ScriptedLines::reset() {
    next_ = 0;
    if (log_) {
        ++log_->resets;
    }
}

// --- status recorder -------------------------------------------------------------

struct StatusRecorder::Observer : RstObserver {
    // Keeps the report and returns its code unchanged.
    int notify(void*, int* code, const std::string& text) override {
        reports.emplace_back(*code, text);
        return *code;
    }
    std::vector<std::pair<int, std::string>> reports;
};

// observer_ is declared before previous_, so it already exists when it is handed to
// replace_observer.
StatusRecorder::StatusRecorder()
    : observer_(new Observer), previous_(rst_status_context()->replace_observer(observer_)) {}

// Deletes whichever observer is in place at this moment, so recorders that overlap must end in the
// reverse order of their making.
StatusRecorder::~StatusRecorder() {
    delete rst_status_context()->replace_observer(previous_);
}

// The reference points into the observer: clear() empties the list behind it, and it must not be
// used once the recorder is gone.
const std::vector<std::pair<int, std::string>>& StatusRecorder::reports() const {
    return observer_->reports;
}

std::pair<int, std::string> StatusRecorder::last() const {
    return observer_->reports.empty() ? std::pair<int, std::string>{1, ""}
                                      : observer_->reports.back();
}

// Both must match exactly; part of a report's text is not enough.
bool StatusRecorder::saw(int code, const std::string& text) const {
    for (const auto& report : observer_->reports) {
        if (report.first == code && report.second == text) {
            return true;
        }
    }
    return false;
}

void StatusRecorder::clear() {
    observer_->reports.clear();
}

// --- generated pages -------------------------------------------------------------

namespace {

// A 32-bit xorshift step: the same start gives the same sequence on every machine, but a state of
// 0 would stay 0.
uint32_t next_random(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace

Raster make_raster_page(int width, int height, int samples, uint32_t seed) {
    Raster page(width, height, 8, samples);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = page.line(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < samples; ++c) {
                // A slow gradient per channel, a band of stripes and a box.
                int v = (x * (64 + 40 * c)) / std::max(width, 1) +
                        (y * (160 - 30 * c)) / std::max(height, 1) + 16;
                // At height 90 the band covers rows 31 to 38, with stripes in columns 0 to 6, 14
                // to 20 and so on.
                if (y > height / 3 && y < height / 3 + height / 10 && (x / 7) % 2 == 0) {
                    v = 230 - 50 * c;
                }
                // On a page 100 wide and 90 high, the box covers columns 51 to 69 and rows 46 to
                // 59.
                if (x > width / 2 && x < width / 2 + width / 5 && y > height / 2 &&
                    y < height / 2 + height / 6) {
                    v = 20 + 60 * c;
                }
                // The gradient can pass 255 from the third channel on: for c = 2 it reaches 143 +
                // 99 + 16 = 258, which would wrap to 2 without the limit.
                row[size_t(x) * size_t(samples) + size_t(c)] = uint8_t(std::min(v, 255));
            }
        }
        (void)next_random(state);
    }
    return page;
}

Raster make_noise(int width, int height, int bits, int samples, uint32_t seed) {
    Raster noise(width, height, bits, samples);
    // The added 7 keeps seed 0 from starting the generator at 0.
    uint32_t state = seed * 2654435761u + 7;
    for (uint8_t& b : noise.bytes) {
        b = uint8_t(next_random(state) >> 11);
    }
    if (bits == 1) {
        // Bits past the line's end stay 0.
        const int used = width * samples % 8;
        // Pixels fill a byte from its high bit. A width of 13 with 1 sample uses 5 bits of the
        // last byte: 0xFF00 >> 5 is 0x7F8, cut to 0xF8, which keeps the top five. A full last byte
        // must be left out, because the mask for 0 would clear it.
        if (used != 0) {
            for (int y = 0; y < height; ++y) {
                noise.line(y)[noise.line_bytes - 1] &= uint8_t(0xFF00 >> used);
            }
        }
    }
    return noise;
}

// KV_SUPPORT_DIR must be defined as a string when this is compiled; whether the script exists is
// not checked here.
std::string scale_model_path() {
    return std::string(KV_SUPPORT_DIR) + "/scale_model.py";
}

} // namespace kv::test
