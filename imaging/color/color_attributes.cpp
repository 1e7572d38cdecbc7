/*
 * Copies three sample-layout numbers out of a header; for a node, a temporary header is filled
 * first.
 */
#include "imaging/color/color_attributes.h"

#include "imaging/core/header.h"
#include "imaging/core/node.h"

RstColorAttributes::RstColorAttributes(const RstHeader& header)
    : bits_(header.bits), channels_(header.samples), sample_format_(header.sample_format) {}

RstColorAttributes::RstColorAttributes(const RstRoot& node) : RstColorAttributes(RstHeader(node)) {}
