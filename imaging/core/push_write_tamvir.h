// The push writer that drives an encoding line codec: the JPEG, JBIG T.85
// and T.43 writers derive from it and supply the codec.
#pragma once

#include <cstdint>

#include "imaging/core/push_write.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/core/tamvir.h"

class RstPushWriteTamvir : public RstPushWrite {
public:
    // Buffers its output in 8192 bytes; bit_reverse 1 reverses the bits of
    // every byte written (TIFF FillOrder 2).
    RstPushWriteTamvir(OutputStorage* output, const RstHeader& header, int bit_reverse);

    // Hands one line to the codec: the line bytes, or 0 once the height is
    // reached or when the codec refuses (a result other than 1 is reported).
    int write(const uint8_t* line) override;
    // Ends the codec (which writes what it still holds), frees the stream
    // and deletes the writer. Never throws.
    void end() override;
    ~RstPushWriteTamvir() override;
    // The output decorators, then the codec: made and begun.
    bool initiate() override;

    // The codec over stream(); never null by the factories' rule, but null
    // is refused with -1.
    virtual RstInstanceTamvir* make_instance() = 0;
    // Calls the codec's begin with the writer's header record.
    virtual int begin_instance() = 0;

    // The codec stream over the writer's output, made on first use; null
    // after reporting -1 when it cannot be made.
    RuvalinStream* stream();
    RstInstanceTamvir* instance() const { return instance_; }
    int line_bytes() const { return line_bytes_; }

private:
    void release() noexcept;

    RstInstanceTamvir* instance_ = nullptr;
    RuvalinStream* stream_ = nullptr;
    int line_bytes_ = 0;
    uint32_t lines_written_ = 0;
    uint32_t height_ = 0;
};
