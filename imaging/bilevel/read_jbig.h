// The JBIG readers: header records filled by opening a line decoder on a
// storage, and the reader nodes that deliver the decoded lines. T.85 data
// comes as 1-bit reversed-gray lines (1 = black); T.43 data as RGB, CMY,
// CMYK, L*, ITU Lab or palette lines.
#pragma once

#include <cstdint>

#include "imaging/bilevel/jbig_option.h"
#include "imaging/core/node.h"
#include "imaging/core/tamvir.h"

class InputStorage;

// The header of a T.85 stream; it owns the line decoder opened on the way
// until a reader node takes it over. The storage stands after the BIH.
class RstReadJBIGT85Header : public RstJBIGT85Header {
public:
    explicit RstReadJBIGT85Header(InputStorage* storage);
    ~RstReadJBIGT85Header() override;
    RstReadJBIGT85Header(const RstReadJBIGT85Header&) = delete;
    RstReadJBIGT85Header& operator=(const RstReadJBIGT85Header&) = delete;

    RstInstanceTamvir* take_instance();

private:
    RstInstanceTamvir* instance_ = nullptr;
};

class RstReadJBIGT43Header : public RstJBIGT43Header {
public:
    explicit RstReadJBIGT43Header(InputStorage* storage);
    ~RstReadJBIGT43Header() override;
    RstReadJBIGT43Header(const RstReadJBIGT43Header&) = delete;
    RstReadJBIGT43Header& operator=(const RstReadJBIGT43Header&) = delete;

    RstInstanceTamvir* take_instance();

private:
    int32_t reserved_ = 0;
    RstInstanceTamvir* instance_ = nullptr;
};

// What the two reader nodes share: the header they deliver, its line size,
// the storage and the line decoder.
class RstReadJBIG : public RstRead {
public:
    void header(RstHeader& h) const override { h = header_; }
    // One line from the decoder: the line bytes, or 0 at the end (also when
    // a NEWLEN ended the image early) or after a failure, which is reported.
    int read(uint8_t* line) override;
    int line_bytes() const override { return line_bytes_; }
    ~RstReadJBIG() override;

protected:
    RstReadJBIG(InputStorage* storage, const RstHeader& header, RstInstanceTamvir* instance,
                const char* read_text);
    // Moves the storage to its beginning and replaces the decoder with the
    // one given (which may be a failed one); false when it failed.
    bool restart(RstInstanceTamvir* instance);
    InputStorage* storage() const { return storage_; }

private:
    void end_instance();

    int line_bytes_;
    InputStorage* storage_;
    RstHeader header_;
    RstInstanceTamvir* instance_;
    const char* read_text_;
    bool failed_ = false;
};

class RstReadJBIGT85 : public RstReadJBIG {
public:
    // The header of the stream at the storage's position, or null: no or a
    // failed storage -2, no memory -1, a failed read its status (reported
    // unless it is -12). A header with a warning is reported and returned.
    static RstReadJBIGT85Header* private_header(InputStorage* storage);
    // A reader node over the storage; with a header it takes over the
    // header's decoder, without one it reads the header first (none: -12).
    static RstReadJBIGT85* create(InputStorage* storage, RstReadJBIGT85Header* header);
    // Rereads the BIH and decodes from the first stripe again; a stream that
    // cannot be reopened is reported (0) and delivers no more lines.
    void reset() override;

private:
    using RstReadJBIG::RstReadJBIG;
};

class RstReadJBIGT43 : public RstReadJBIG {
public:
    static RstReadJBIGT43Header* private_header(InputStorage* storage);
    static RstReadJBIGT43* create(InputStorage* storage, RstReadJBIGT43Header* header);
    void reset() override;

private:
    using RstReadJBIG::RstReadJBIG;
};
