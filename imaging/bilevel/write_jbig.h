// The JBIG writers: push writers that code pushed lines as T.85 (one bit
// plane) or T.43 (colour, gray and palette images as bit planes) into an
// output storage, and the writer nodes that pull a raster into them.
#pragma once

#include <cstdint>

#include "imaging/bilevel/jbig_option.h"
#include "imaging/core/header_tamvir.h"
#include "imaging/core/node.h"
#include "imaging/core/push_write_tamvir.h"

// What the two push writers share: the Tamvir header their codec begins with
// and the encoding form of the header they hand on.
class RstPushWriteJBIG : public RstPushWriteTamvir {
public:
    RstPushWriteJBIG(OutputStorage* storage, const RstHeader& header, int bit_reverse,
                     int parameter, int encoding_form);
    ~RstPushWriteJBIG() override = default;

    // The input header with the writer's encoding form.
    void header(RstHeader& header) const override;
    bool initiate() override;
    int begin_instance() override;

private:
    RstWriteTamvirHeader tamvir_header_;
    int encoding_form_;
};

class RstPushWriteT85 : public RstPushWriteJBIG {
public:
    // Null after a report "RstPushWriteT85:create()": no or a failed storage
    // -2; input not 1 bit and 1 sample, or coded -3. The BIH is written when
    // a writer is returned. Without an option (128, 0, 0) is used.
    static RstPushWriteT85* create(OutputStorage* storage, const RstHeader* header,
                                   const RstEncodeJBIGT85Option* option, int bit_reverse);
    RstInstanceTamvir* make_instance() override;

private:
    RstPushWriteT85(OutputStorage* storage, const RstHeader& header, int bit_reverse,
                    const RstEncodeJBIGT85Option& option);
    RstEncodeJBIGT85Option option_;
};

class RstPushWriteT43 : public RstPushWriteJBIG {
public:
    // Null after a report "RstPushWriteT43::create()": no or a failed storage
    // -2; a coded input, or one that is not RGB of 3 bits per pixel, CMYK of
    // 3 or 4, ITU Lab of 8 or 24 or gray (L* too) of 8, -3. The stream head
    // and the BIH are written when a writer is returned. Without an option
    // (128, 0, 200, 0) is used.
    static RstPushWriteT43* create(OutputStorage* storage, const RstHeader* header,
                                   const RstEncodeJBIGT43Option* option, int bit_reverse);
    RstInstanceTamvir* make_instance() override;

private:
    RstPushWriteT43(OutputStorage* storage, const RstHeader& header, int bit_reverse,
                    const RstEncodeJBIGT43Option& option);
    RstEncodeJBIGT43Option option_;
};

class RstWriteJBIGT85 {
public:
    // A writer node pulling the input's lines into an RstPushWriteT85; null
    // after a report "RstWriteJBIGT85::create()": a coded input -5, no input
    // or no or a failed storage -2.
    static RstWrite* create(RstRoot* input, OutputStorage* storage,
                            const RstEncodeJBIGT85Option* option, int bit_reverse);
};

class RstWriteJBIGT43 {
public:
    // As RstWriteJBIGT85 over an RstPushWriteT43 ("RstWriteJBIGT43::create()").
    static RstWrite* create(RstRoot* input, OutputStorage* storage,
                            const RstEncodeJBIGT43Option* option, int bit_reverse);
};
