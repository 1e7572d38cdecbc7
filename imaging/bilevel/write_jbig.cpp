/*
 * Turns raster lines into T.85 or T.43 streams, either pushed by the caller or pulled from an
 * input node. A push writer's create checks storage and header, settles the options and builds the
 * object; the base class then obtains a codec from make_instance and starts it through
 * begin_instance with the stored header record. The node versions share one template, which checks
 * the input, creates the push writer from the input's header and joins the two with a bridge.
 * Failures come back as null.
 */
#include "imaging/bilevel/write_jbig.h"

#include <new>

#include "imaging/bilevel/jbig_codec.h"
#include "imaging/core/create.h"
#include "imaging/core/push_pull_bridge.h"
#include "imaging/core/read_code.h"
#include "imaging/core/status.h"

// The parameter goes into the codec's header record: 0 for T.85, the resolution for T.43.
RstPushWriteJBIG::RstPushWriteJBIG(OutputStorage* storage, const RstHeader& header, int bit_reverse,
                                   int parameter, int encoding_form)
    : RstPushWriteTamvir(storage, header, bit_reverse), tamvir_header_(header, parameter),
      encoding_form_(encoding_form) {}

// The form is set after the copy, which would otherwise overwrite it with the input's raw form.
void RstPushWriteJBIG::header(RstHeader& header) const {
    header = header_;
    header.encoding_form = encoding_form_;
}

bool RstPushWriteJBIG::initiate() {
    // Without its header record the codec has nothing to begin with; the
    // record's construction has reported why.
    return tamvir_header_.data() && RstPushWriteTamvir::initiate();
}

// The codec dereferences nothing of ours but this record, so initiate must have found its data
// present before this runs.
int RstPushWriteJBIG::begin_instance() {
    return instance()->begin(instance(), tamvir_header_.data());
}

RstPushWriteT85::RstPushWriteT85(OutputStorage* storage, const RstHeader& header, int bit_reverse,
                                 const RstEncodeJBIGT85Option& option)
    : RstPushWriteJBIG(storage, header, bit_reverse, 0, RST_ENCODE_JBIG_T85), option_(option) {}

RstInstanceTamvir* RstPushWriteT85::make_instance() {
    RuvalinStream* s = stream();
    if (!s) {
        return nullptr;
    }
    // Options are handed over unchecked: stripe lines of 0 go in as 0 and appear as 128 in the
    // BIH. The casts keep just the low eight bits of mx and the flags.
    return rst_jbig_t85_encoder_create(s, uint32_t(option_.stripe_lines), uint8_t(option_.mx),
                                       uint8_t(option_.option_flags));
}

RstPushWriteT85* RstPushWriteT85::create(OutputStorage* storage, const RstHeader* header,
                                         const RstEncodeJBIGT85Option* option, int bit_reverse) {
    // The tests compare this text exactly, single colon included.
    const char* where = "RstPushWriteT85:create()";
    if (!storage || storage->fail() || !header) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (header->bits != 1 || header->samples != 1 || header->encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // The option is copied, so the caller's object need not outlive this call.
    RstEncodeJBIGT85Option o = option ? *option : rst_default_jbig_t85_option();
    RstPushWritePtr holder(new (std::nothrow) RstPushWriteT85(storage, *header, bit_reverse, o));
    return rst_create_end<RstPushWriteT85>(holder);
}

// The resolution is read from the argument because the base is constructed before option_ exists.
RstPushWriteT43::RstPushWriteT43(OutputStorage* storage, const RstHeader& header, int bit_reverse,
                                 const RstEncodeJBIGT43Option& option)
    : RstPushWriteJBIG(storage, header, bit_reverse, option.resolution, RST_ENCODE_JBIG_T43),
      option_(option) {}

RstInstanceTamvir* RstPushWriteT43::make_instance() {
    RuvalinStream* s = stream();
    if (!s) {
        return nullptr;
    }
    return rst_jbig_t43_encoder_create(s, uint32_t(option_.stripe_lines), uint8_t(option_.mx),
                                       uint8_t(option_.option_flags));
}

RstPushWriteT43* RstPushWriteT43::create(OutputStorage* storage, const RstHeader* header,
                                         const RstEncodeJBIGT43Option* option, int bit_reverse) {
    const char* where = "RstPushWriteT43::create()";
    if (!storage || storage->fail() || !header) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    const RstColorType* t = header->color_type;
    int bpp = header->bits * header->samples;
    // Colour types are compared by address, and t is tested for null before is_gray is called on
    // it. Only the product of bits and samples counts: RGB of 1 bit by 3 samples gives 3 and
    // passes, while 8 by 3 gives 24 and is refused.
    bool ok =
        header->encoding_form == RST_FORM_RAW && t &&
        ((t == rst_color_type_rgb() && bpp == 3) ||
         (t == rst_color_type_cmyk() && (bpp == 3 || bpp == 4)) ||
         (t == rst_color_type_itulab() && (bpp == 8 || bpp == 24)) || (t->is_gray() && bpp == 8));
    if (!ok) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstEncodeJBIGT43Option o = option ? *option : rst_default_jbig_t43_option();
    RstPushWritePtr holder(new (std::nothrow) RstPushWriteT43(storage, *header, bit_reverse, o));
    return rst_create_end<RstPushWriteT43>(holder);
}

namespace {

template <class PushWriter, class Option>
RstWrite* create_writer(RstRoot* input, OutputStorage* storage, const Option* option,
                        int bit_reverse, const char* where) {
    RstInputGuard guard(input);
    // The cast of a null input gives null, so that case falls through to the next check. A coded
    // input is reported as unsupported even if the storage is bad too.
    if (dynamic_cast<RstCodedDataReader*>(input)) {
        rst_report(RST_E_UNSUPPORTED, where);
        return nullptr;
    }
    if (!input || !storage || storage->fail()) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    RstHeader h(*input);
    PushWriter* push = PushWriter::create(storage, &h, option, bit_reverse);
    if (!push) {
        return nullptr;
    }
    RstPushPullWriteBridge* node = RstPushPullWriteBridge::create(input, push, storage);
    if (!node) {
        // Without a bridge nothing else holds the push writer, so it has to be ended here.
        push->end();
        return nullptr;
    }
    return rst_create_end(node, guard);
}

} // namespace

// This name is used for a bad input or storage; a header of the wrong format is reported under the
// push writer's name instead.
RstWrite* RstWriteJBIGT85::create(RstRoot* input, OutputStorage* storage,
                                  const RstEncodeJBIGT85Option* option, int bit_reverse) {
    return create_writer<RstPushWriteT85>(input, storage, option, bit_reverse,
                                          "RstWriteJBIGT85::create()");
}

// The pixel formats T.43 accepts are checked in the push writer's create, not here.
RstWrite* RstWriteJBIGT43::create(RstRoot* input, OutputStorage* storage,
                                  const RstEncodeJBIGT43Option* option, int bit_reverse) {
    return create_writer<RstPushWriteT43>(input, storage, option, bit_reverse,
                                          "RstWriteJBIGT43::create()");
}
