/*
 * Builds and runs the nodes that turn bilevel lines into MH, MR or MMR bytes. The three formats
 * share one node template, and its Line base does the coding and keeps the line count. Creation
 * checks the input and puts a run-length encoder in front of raw pixels, so the line coder always
 * gets runs. After initiate(), each read codes lines until there are bytes to deliver; skip and
 * reset act on the input and on the line state together, which must stay in step.
 */
#include "imaging/bilevel/encode_mh.h"

#include <new>
#include <type_traits>

#include "imaging/core/create.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"

// A Line type that is neither MH nor MR is taken for MMR, so a fourth format would need its own
// branch here.
template <class Line> int RstEncodeCCITTNode<Line>::encoding_form() const {
    if constexpr (std::is_same_v<Line, RstEncodeMHLine>) {
        return RST_ENCODE_MH;
    } else if constexpr (std::is_same_v<Line, RstEncodeMRLine>) {
        return RST_ENCODE_MR;
    } else {
        return RST_ENCODE_MMR;
    }
}

template <class Line> void RstEncodeCCITTNode<Line>::header(RstHeader& h) const {
    input()->header(h);
    h.encoding_form = encoding_form();
    h.sample_format = RST_SAMPLE_UINT;
}

template <class Line> bool RstEncodeCCITTNode<Line>::initiate() {
    return this->init(input_reader()->line_bytes());
}

template <class Line> int RstEncodeCCITTNode<Line>::read(uint8_t* out) {
    for (;;) {
        // Asked before coding anything, so that the closing output is delivered by a read of its
        // own once it is due.
        if (this->finish_pending()) {
            return this->finish(out);
        }
        int n = this->encode_line(out);
        // MR writes at least its EOL for every line; MH and MMR may leave a
        // line's bits in the unfinished byte, so go on until a byte is out.
        if (n > 0 || this->failed() || this->lines_coded() >= this->height_ ||
            std::is_same_v<Line, RstEncodeMRLine>) {
            // When the loop goes on instead, n was 0 and `out` is still unused, so the next line
            // can write from its start. A 0 after the last line is returned as it is.
            return n;
        }
    }
}

template <class Line> uint32_t RstEncodeCCITTNode<Line>::skip(uint32_t n) {
    uint32_t m = input_reader()->skip(n);
    // The input may skip fewer lines than asked, so the line state advances by m and not by n.
    this->skip_lines(m);
    return m;
}

template <class Line> void RstEncodeCCITTNode<Line>::reset() {
    input_reader()->reset();
    this->reset_lines();
}

struct RstEncodeCCITTMaker {
    template <class Node, class Option>
    static Node* make(RstRoot* input, const Option* option, const Option& fallback,
                      const char* text) {
        // Until disarm(), every early return leaves it to this guard to hand the input back.
        RstInputGuard guard(input);
        if (!rst_require_reader(input, text)) {
            return nullptr;
        }
        RstHeader h(*input);
        // The colour type is tested for null before it is used. What passes is one bit, one
        // sample, reversed gray, and either raw pixels or bilevel runs.
        if (h.bits != 1 || h.samples != 1 || !h.color_type || !h.color_type->is_gray_reverse() ||
            (h.encoding_form != RST_FORM_RAW && h.encoding_form != RST_ENCODE_RLE_BILEVEL) ||
            h.width <= 0) {
            rst_report(RST_E_HEADER, text);
            return nullptr;
        }
        RstRoot* source = input;
        // h was read before this step, so the node is given the header of the caller's input even
        // when its source is the run-length encoder.
        if (h.encoding_form == RST_FORM_RAW) {
            source = RstEncodeRLE::create(input);
            if (!source) {
                return nullptr;
            }
        }
        Node* made = nullptr;
        {
            // The inner guard covers `source` only while the node is made. Its block closes before
            // the failure branch below, so it is gone when source->end() runs.
            RstInputGuard inner(source);
            made = rst_create_end(new (std::nothrow) Node(source, h, option ? *option : fallback),
                                  inner);
        }
        if (!made) {
            if (source != input) {
                // The caller's input stays held until the guard hands it back.
                source->end();
            }
            return nullptr;
        }
        guard.disarm();
        return made;
    }
};

RstEncodeMH* RstEncodeMH::create(RstRoot* input, const RstMHOption* option) {
    // The fallback is a temporary that lives until make() returns, and it is used only when
    // `option` is null.
    return RstEncodeCCITTMaker::make<RstEncodeMH>(input, option, RstMHOption(1, 0, 1, 0, 0),
                                                  "RstEncodeMH::create()");
}

RstEncodeMR* RstEncodeMR::create(RstRoot* input, const RstMROption* option) {
    return RstEncodeCCITTMaker::make<RstEncodeMR>(input, option, RstMROption(1, 0, 0, 0, 4),
                                                  "RstEncodeMR::create()");
}

RstEncodeMMR* RstEncodeMMR::create(RstRoot* input, const RstMMROption* option) {
    return RstEncodeCCITTMaker::make<RstEncodeMMR>(input, option, RstMMROption(1, 0, 0),
                                                   "RstEncodeMMR::create()");
}

// The member functions are defined in this source file, so other files can link only against the
// line types instantiated here.
template class RstEncodeCCITTNode<RstEncodeMHLine>;
template class RstEncodeCCITTNode<RstEncodeMRLine>;
template class RstEncodeCCITTNode<RstEncodeMMRLine>;
