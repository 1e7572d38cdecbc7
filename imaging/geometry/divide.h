// The line splitter: one input raster read by several readers, each with its
// own line counter. The variants differ in how many lines they keep and so in
// how far apart their readers may run before the input has to be read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/core/page_memory.h"

class RstDivideReader;

// One buffered input line.
struct BlockBuffer {
    // Null after reporting -1 "BlockBuffer::BlockBuffer()".
    static std::unique_ptr<BlockBuffer> create(int line_bytes);

    int32_t line = -1; // input line held, -1 for none
    int32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes;
};

class RstDivide : public RstRoot {
public:
    // mode 0 no buffer, 1 one line, 2 the last n lines (n 0 and 1 give modes
    // 0 and 1), 3 every line read, 4 the whole page read at creation (or
    // taken where it lies, when the input holds it in memory). Another mode
    // is refused with -2.
    static RstRoot* create(RstRoot* input, int mode, int n);

    void header(RstHeader& header) const override;
    using RstRoot::end;
    // The readers keep the splitter: while any exists, the creator's end only
    // gives up its own reference.
    void end(RstRoot* other) override;

    // A new reader at line 0, or null after a report.
    virtual RstRoot* create_reader();
    virtual void reset_reader(RstDivideReader* reader);
    virtual int read_for(uint8_t* line, RstDivideReader* reader) = 0;
    virtual uint32_t skip_for(uint32_t n, RstDivideReader* reader);

    int line_bytes() const { return line_bytes_; }
    uint32_t position() const { return position_; }

protected:
    explicit RstDivide(RstRoot* input);
    RstRead* source() const;
    // Brings the input to line `line`; false when it ended first.
    bool reposition(uint32_t line);
    static int32_t& line_of(RstDivideReader* reader);

    uint32_t position_ = 0;
    int line_bytes_ = 0;
};

class RstDivideNoBuffer : public RstDivide {
public:
    static RstDivideNoBuffer* create(RstRoot* input);
    int read_for(uint8_t* line, RstDivideReader* reader) override;

protected:
    using RstDivide::RstDivide;
};

class RstDivideOneBuffer : public RstDivide {
public:
    static RstDivideOneBuffer* create(RstRoot* input);
    bool initiate() override;
    int read_for(uint8_t* line, RstDivideReader* reader) override;

private:
    using RstDivide::RstDivide;
    std::unique_ptr<BlockBuffer> buffer_;
};

class RstDivideNBuffer : public RstDivide {
public:
    static RstDivideNBuffer* create(RstRoot* input, uint32_t n);
    int read_for(uint8_t* line, RstDivideReader* reader) override;

private:
    RstDivideNBuffer(RstRoot* input, uint32_t n) : RstDivide(input), capacity_(n) {}
    uint32_t capacity_;
    std::list<std::unique_ptr<BlockBuffer>> buffers_; // oldest first
};

class RstDivideFullBuffer : public RstDivide {
public:
    static RstDivideFullBuffer* create(RstRoot* input);
    void header(RstHeader& header) const override { header = header_; }
    int read_for(uint8_t* line, RstDivideReader* reader) override;
    uint32_t skip_for(uint32_t n, RstDivideReader* reader) override;

    bool attached() const { return attached_; }
    size_t held_lines() const { return lines_.size(); }

private:
    explicit RstDivideFullBuffer(RstRoot* input);
    // Reads one more input line into a new buffer; false at the input's end
    // (the input is then released) or when no buffer could be made.
    bool hold_one_more(const char* where);
    void release_if_complete();
    void release();

    // Room for one more line in the newest slab; null after reporting -1.
    uint8_t* room_for_line(const char* where);

    struct Held {
        const uint8_t* bytes;
        int32_t length;
    };
    RstHeader header_;
    bool attached_ = true;
    bool raw_ = false;
    std::vector<Held> lines_;
    // The lines' bytes, many lines a slab: a page of thousands of lines
    // costs a few allocations, not two per line.
    std::vector<std::unique_ptr<uint8_t[]>> slabs_;
    size_t slab_used_ = 0;
    size_t slab_size_ = 0;
};

class RstDividePageBuffer : public RstDivide {
public:
    // Raw lines of a known height only: else -3.
    static RstDividePageBuffer* create(RstRoot* input);
    void header(RstHeader& header) const override { header = header_; }
    bool initiate() override;
    int read_for(uint8_t* line, RstDivideReader* reader) override;
    uint32_t skip_for(uint32_t n, RstDivideReader* reader) override;

private:
    explicit RstDividePageBuffer(RstRoot* input);

    struct Entry {
        const uint8_t* line;
        int32_t length;
    };
    RstHeader header_;
    RstPageArray<uint8_t> page_;
    std::vector<Entry> line_table_;
};

class RstDivideReader : public RstRead {
public:
    // A reader of the splitter; -2 without one.
    static RstDivideReader* create(RstDivide* divide);

    void header(RstHeader& header) const override;
    int read(uint8_t* line) override { return divide()->read_for(line, this); }
    uint32_t skip(uint32_t n) override { return divide()->skip_for(n, this); }
    void reset() override { divide()->reset_reader(this); }
    int line_bytes() const override { return divide()->line_bytes(); }

    int32_t line() const { return line_; }
    // The splitter this reader reads, for handing out more readers of it.
    RstDivide* divide() const { return divide_; }

private:
    friend class RstDivide;
    explicit RstDivideReader(RstDivide* divide) : RstRead(divide), divide_(divide) {}

    RstDivide* divide_;
    int32_t line_ = 0;
};
