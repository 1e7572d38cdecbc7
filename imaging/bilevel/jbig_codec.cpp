// The engine block and its byte callbacks.
#include "imaging/bilevel/jbig_codec.h"

#include <cstdlib>

#include "imaging/core/status.h"
#include "imaging/core/storage.h"

// The zero fill leaves palette, stream and input null, so rst_jbig_free() can take the block at
// any stage of its setup.
int rst_jbig_context_create(RstJBIGBlock** block) {
    *block = static_cast<RstJBIGBlock*>(std::calloc(1, sizeof(RstJBIGBlock)));
    return *block ? 1 : RST_E_NOMEM;
}

// The stream and the input storage are not released; the block only borrows them.
void rst_jbig_free(RstJBIGBlock* block) {
    if (block) {
        std::free(block->palette);
        std::free(block);
    }
}

// The callback has no result to return, so a refused byte is recorded as an engine error, which
// rst_jbig_engine_status() later turns into a code.
void rst_jbig_put_byte(RstJBIGEngine* e, uint8_t byte, void* user) {
    RuvalinStream* s = static_cast<RstJBIGBlock*>(user)->stream;
    if (s->putc(byte, s->handle) < 0) {
        rst_jbig_set_error(e, RST_JBIG_E_IO);
    }
}

uint8_t rst_jbig_get_byte(RstJBIGEngine* e, void* user) {
    // Kept as an int so that a negative end mark stays distinct from the byte 0xFF.
    int c = static_cast<RstJBIGBlock*>(user)->input->get();
    if (c < 0) {
        rst_jbig_set_error(e, RST_JBIG_E_IO);
        return 0;
    }
    return uint8_t(c);
}

int rst_jbig_engine_status(const RstJBIGEngine* e) {
    int s = rst_jbig_status(rst_jbig_error(e));
    // The engine's 0 for no error becomes the line codecs' 1 for success.
    return s ? s : 1;
}

RstJBIGLineEncoder* rst_jbig_line_encoder_alloc(size_t bytes, RuvalinStream* stream,
                                                const RstInstanceTamvir& ops, uint32_t stripe_lines,
                                                uint8_t mx, uint8_t option_flags) {
    // Taken before anything can fail, so that the failure path can seek back to it.
    const int position = stream->tell(stream->handle);
    auto* c = static_cast<RstJBIGLineEncoder*>(std::calloc(1, bytes));
    RstJBIGBlock* block = nullptr;
    // A null c skips the block's creation, and a failed creation leaves no block, so freeing c is
    // enough.
    if (!c || rst_jbig_context_create(&block) != 1) {
        std::free(c);
        stream->seek(stream->handle, position, 0);
        return nullptr;
    }
    block->stream = stream;
    c->base = ops;
    c->block = block;
    c->stripe_lines = stripe_lines;
    c->mx = mx;
    c->flags = option_flags;
    return c;
}

void rst_jbig_line_encoder_start(RstJBIGLineEncoder* c, int mode, uint32_t width, uint32_t height,
                                 uint32_t planes) {
    RstJBIGEngine* e = &c->block->engine;
    rst_jbig_enc_init(e, mode, RST_JBIG_VERSION_A, RST_JBIG_VERSION_B, sizeof(RstJBIGEngine));
    rst_jbig_set_size(e, width, height);
    rst_jbig_set_planes(e, planes);
    rst_jbig_enc_set_output(e, rst_jbig_put_byte, c->block);
    // Zero stripe lines or MX keep what rst_jbig_enc_init() set up.
    if (c->stripe_lines) {
        rst_jbig_set_stripe_lines(e, c->stripe_lines);
    }
    if (c->mx) {
        rst_jbig_set_mx(e, c->mx);
    }
    // Other flag bits are masked off: 0x49 gives 0x48.
    const uint8_t options = uint8_t(c->flags & 0x68);
    if (options) {
        rst_jbig_set_options(e, options);
    }
}

int rst_jbig_decoder_open(InputStorage* storage, int mode, RstJBIGBlock** block) {
    RstJBIGBlock* b = nullptr;
    if (rst_jbig_context_create(&b) != 1) {
        *block = nullptr;
        return RST_E_NOMEM;
    }
    b->input = storage;
    RstJBIGEngine* e = &b->engine;
    rst_jbig_dec_init(e, mode, RST_JBIG_VERSION_A, RST_JBIG_VERSION_B, sizeof(RstJBIGEngine));
    rst_jbig_dec_set_input(e, rst_jbig_get_byte, b);
    // In T.43 (mode 3) segments precede the BIH, so the caller reads both later.
    if (mode != 3) {
        rst_jbig_dec_read_header(e);
    }
    // One check covers both the engine's setup and the header. The storage is not moved back here;
    // rst_jbig_line_decoder_failed() does that.
    if (int s = rst_jbig_status(rst_jbig_error(e))) {
        rst_jbig_free(b);
        *block = nullptr;
        return s;
    }
    *block = b;
    return 1;
}

RstInstanceTamvir* rst_jbig_line_decoder_failed(InputStorage* storage, int position,
                                                RstJBIGBlock* block, int status) {
    rst_jbig_free(block);
    storage->seek_from_begin(position);
    return rst_tamvir_instance_failed(status);
}
