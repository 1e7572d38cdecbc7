/*
 * Destroying the writer frees the canvas and nulls the pointer.
 */
#include "imaging/mrc/write_mrc.h"

RstWriteMRC::~RstWriteMRC() {
    delete canvas;
    canvas = nullptr;
}
