// Reading nodes over line codecs.
#pragma once

#include <cstdint>

#include "imaging/core/header_tamvir.h"
#include "imaging/core/node.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/core/stream_bound.h"
#include "imaging/core/tamvir.h"

// A reader that pulls its lines out of a decoding instance, which a derived
// class supplies. It also offers its own input to a procedural consumer as a
// line-codec record (source()): the consumer's begin gets the input's
// description, its line the input's lines.
class RstReadTamvir : public RstRead {
public:
    RstReadTamvir();
    explicit RstReadTamvir(RstRoot* input);
    // Ends the instance.
    ~RstReadTamvir() override;

    void header(RstHeader& header) const override;
    // One line from the instance; 0 after the header's height. A result
    // other than 1 is reported; 0 and below are failures, and then the line
    // is zero-filled and 0 returned.
    int read(uint8_t* line) override;
    // Not supported here: -5.
    void reset() override;
    int line_bytes() const override;

    RstInstanceTamvir* source() { return &source_.record; }

protected:
    // Calls the instance's begin once and builds the header from its
    // description. False when there is no instance or the description is
    // refused.
    bool load_description() const;
    void set_instance(RstInstanceTamvir* instance) { instance_ = instance; }
    RstInstanceTamvir* instance() const { return instance_; }
    // Ends the instance (if any) and forgets it; returns the end's result.
    int end_instance();
    // The next need of the description calls the (new) instance's begin.
    void reload_description() { loaded_ = load_failed_ = false; }
    const RstHeaderTamvir& tamvir_header() const { return header_; }
    int raw_line_bytes() const;

private:
    // The record handed to consumers; `node` finds the reader from it.
    struct Source {
        RstInstanceTamvir record;
        RstReadTamvir* node;
    };
    static int source_begin(RstInstanceTamvir* record, void* description);
    static int source_line(RstInstanceTamvir* record, void* line);
    static int source_end(RstInstanceTamvir* record);
    void init_source();

    Source source_;
    RstInstanceTamvir* instance_ = nullptr;
    mutable bool loaded_ = false;
    mutable bool load_failed_ = false;
    uint32_t lines_read_ = 0;
    mutable RstHeaderTamvir header_;
    // The input's header whose description a consumer got: it keeps the
    // palette that description points to alive.
    RstHeaderTamvir source_header_;
};

// A reader whose instance decodes a storage through a codec stream: the
// JPEG and LZW readers supply create_instance(). The stream reads a window
// from the storage's position at construction to its end.
class RstReadRasterTamvir : public RstReadTamvir {
public:
    // `storage` must not be null (the derived create functions check it).
    explicit RstReadRasterTamvir(InputStorage* storage);
    // Ends the instance before the stream and the window go.
    ~RstReadRasterTamvir() override;

    bool initiate() override { return init(); }
    // A decoder result above 1 is a warning with the line done. A result of 0
    // or below is reported as the failure it is; that line and every later
    // one come back zero-filled until the height is reached.
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    // Starts the storage and a new instance over again.
    void reset() override { init(); }

    virtual RstInstanceTamvir* create_instance() = 0;

protected:
    // Makes the stream (first time), seeks it to 0, replaces the instance
    // and takes the line count from its description.
    bool init();
    // read() through another line function of the same instance (one that
    // delivers the line in another form): the same count, status and
    // reports. `zero_filled` tells whether the line is the zero-filled line
    // of a failure rather than the function's.
    int read_with(uint8_t* line, int (*line_function)(RstInstanceTamvir*, void*),
                  bool* zero_filled);
    RuvalinStream* stream() const { return stream_; }
    NestedInputStorage& window() { return window_; }

private:
    RuvalinStream* stream_ = nullptr;
    InputStorage* source_ = nullptr;
    uint32_t remaining_ = 0;
    int status_ = 1;
    NestedInputStorage window_;
};
