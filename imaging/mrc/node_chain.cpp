/*
 * Puts a splitter over a chain and fills holders with its readers.
 */
#include "imaging/mrc/node_chain.h"

#include "imaging/geometry/divide.h"

RstDivide* rst_split(RstNodePtr& input, int mode, int n,
                     std::initializer_list<RstNodePtr*> readers) {
    auto* splitter = static_cast<RstDivide*>(RstDivide::create(input.get(), mode, n));
    if (!splitter) {
        return nullptr;
    }
    // The splitter owns the input from here; keeping it in the holder too would end it twice.
    input.release();
    // Ends the splitter (and the input) while no reader keeps it.
    RstNodePtr held(splitter);
    for (RstNodePtr* reader : readers) {
        if (!rst_split_reader(splitter, *reader)) {
            return nullptr;
        }
    }
    // The readers now keep the splitter alive.
    held.release();
    return splitter;
}

bool rst_split_reader(RstDivide* splitter, RstNodePtr& reader) {
    reader.reset(splitter->create_reader());
    return bool(reader);
}
