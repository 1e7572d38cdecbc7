/*
 * Converts colours by interpolating in a table of output values on a regular grid over the input
 * channels. create() checks the arguments and then takes one of two roads: the engine's node when
 * the number of grid cells is a power of two and there are at least two channels, otherwise a
 * CtMDLUTLinear inside the generic colour node. The roads want opposite axis orders: CtMDLUTLinear
 * has the first channel varying fastest, the engine the last. rst_mdlut_reorder_table() converts
 * between them as needed.
 */
#include "imaging/color/transform_color_mdlut_linear.h"

#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/header_tamvir.h"
#include "imaging/core/status.h"

// Finds the grid cell of each pixel and walks from its base node towards the far corner, one axis
// at a time, largest fraction first. That reads at most M + 1 nodes instead of all 2^M corners.
// work_ is scratch kept outside the call, so one object must not serve two threads at once.
template <class In, class Out, int M>
void CtMDLUTLinear<In, Out, M>::transform(InPtr in, OutPtr out, uint32_t n) {
    const int outputs = this->output_channels_;
    const int g = this->grid_points_;
    const Stored* t = this->grid_->data();
    // Distance between grid points in input units. For 8-bit input and 18 points it is 255 / 17 =
    // 15, so v = 50 gives tk = 3.33: node 3 and fraction 0.33.
    const double step = double(In::max_value) / double(g - 1);
    for (uint32_t p = 0; p < n; ++p, in += M, out += outputs) {
        double f[M];
        size_t stride[M];
        size_t base = 0, axis_stride = size_t(outputs);
        for (int k = 0; k < M; ++k, axis_stride *= size_t(g)) {
            int v = in[k];
            double tk = v * (1.0 / step);
            int i = int(tk);
            if (i > g - 1) {
                i = g - 1;
            }
            // A value exactly on a node, or at the last node, gets fraction 0 and stride 0. The
            // walk then skips that axis, which also keeps it from reading beyond the end of the
            // grid.
            if (double(v) != step * i && i < g - 1) {
                f[k] = tk - i;
                stride[k] = axis_stride;
            } else {
                f[k] = 0.0;
                stride[k] = 0;
            }
            base += size_t(i) * axis_stride;
        }
        // Axes by descending fraction; equal fractions keep the lower axis first.
        int order[M];
        for (int k = 0; k < M; ++k) {
            order[k] = k;
        }
        // Insertion sort, cheap for at most four axes. Fractions 0.5, 0.2, 0.7 give the order 2,
        // 0, 1.
        for (int a = 1; a < M; ++a) {
            int v = order[a], b = a - 1;
            while (b >= 0 && f[order[b]] < f[v]) {
                order[b + 1] = order[b];
                --b;
            }
            order[b + 1] = v;
        }
        for (int c = 0; c < outputs; ++c) {
            work_[c] = t[base + c];
        }
        size_t at = base;
        // Each step adds the change along one edge, scaled by that axis's fraction. With fractions
        // 0.7 and 0.2 over nodes A, B, C the sum is A + 0.7(B - A) + 0.2(C - B) = 0.3A + 0.5B +
        // 0.2C. The weights are never negative and add up to 1 only because the fractions descend.
        for (int j = 0; j < M; ++j) {
            int k = order[j];
            if (stride[k] == 0) {
                continue;
            }
            for (int c = 0; c < outputs; ++c) {
                work_[c] += f[k] * (double(t[at + stride[k] + c]) - double(t[at + c]));
            }
            at += stride[k];
        }
        for (int c = 0; c < outputs; ++c) {
            // A weighted mean of table entries stays within their range, so adding 0.5 and
            // truncating rounds correctly without a clamp.
            out[c] = Stored(int(work_[c] + 0.5));
        }
    }
}

// transform() is defined in this source file, so other combinations would not link. Keep this list
// in step with the switch in rst_mdlut_linear_transformer().
template class CtMDLUTLinear<UIntNBit<8>, UIntNBit<8>, 1>;
template class CtMDLUTLinear<UIntNBit<8>, UIntNBit<8>, 3>;
template class CtMDLUTLinear<UIntNBit<8>, UIntNBit<8>, 4>;
template class CtMDLUTLinear<UIntNBit<16>, UIntNBit<16>, 1>;
template class CtMDLUTLinear<UIntNBit<16>, UIntNBit<16>, 3>;
template class CtMDLUTLinear<UIntNBit<16>, UIntNBit<16>, 4>;

namespace {
const char* const kPlace = "RstTransformColorMDLUTLinear::create()";
}

// Returns 1 or the error code for the caller to report. At least two grid points are required:
// with one, the step would divide by zero and the halving loop in create() would never end.
int rst_mdlut_linear_check(RstRoot* input, int outputs, int grid_points, const void* table) {
    if (!input || outputs <= 0 || grid_points < 2 || !table) {
        return RST_E_INVALID;
    }
    RstHeader h(*input);
    if (h.bits <= 1 || h.sample_format != RST_SAMPLE_UINT) {
        return RST_E_HEADER;
    }
    return 1;
}

// Reverses the order of the axes. Reversal is its own inverse, so the same function serves both
// directions. The result comes from malloc and belongs to the caller; null means a failed
// allocation, a missing table, no grid points, or an input count other than 3 or 4.
uint8_t* rst_mdlut_reorder_table(int bits, int outputs, int g, int inputs, const void* table) {
    if ((inputs != 3 && inputs != 4) || g < 1 || !table) {
        return nullptr;
    }
    // Bytes of one grid node, all its outputs together; nodes are moved whole, so the order of
    // outputs inside them is kept.
    const size_t node = (size_t(bits) * size_t(outputs) + 7) / 8;
    size_t nodes = 1;
    for (int k = 0; k < inputs; ++k) {
        nodes *= size_t(g);
    }
    auto* out = static_cast<uint8_t*>(std::malloc(nodes * node));
    if (!out) {
        return nullptr;
    }
    const uint8_t* src = static_cast<const uint8_t*>(table);
    const size_t G = size_t(g);
    size_t n = 0;
    const int l_count = inputs == 4 ? g : 1;
    for (size_t i = 0; i < G; ++i) {
        for (size_t j = 0; j < G; ++j) {
            for (size_t k = 0; k < G; ++k) {
                for (int l = 0; l < l_count; ++l, ++n) {
                    // n counts source nodes with the last axis fastest, while pos makes the first
                    // axis fastest. With G = 2 and three inputs, i = 1, j = 0, k = 0 is source
                    // node 4 and goes to position 1.
                    size_t pos = inputs == 4 ? i + j * G + k * G * G + size_t(l) * G * G * G
                                             : i + j * G + k * G * G;
                    std::memcpy(out + pos * node, src + n * node, node);
                }
            }
        }
    }
    return out;
}

ColorTransformer* rst_mdlut_linear_transformer(const RstColorAttributes& a, int outputs,
                                               int grid_points, const void* table) {
    const int bits = a.output_bits(), m = a.output_channels();
    if (a.output_sample_format() == 0 && (bits == 8 || bits == 16)) {
        using T8 = UIntNBit<8>;
        using T16 = UIntNBit<16>;
        // Channels and depth are folded into one key: 3 channels of 16 bits give 316. Depth is 8
        // or 16 here, so two combinations cannot collide.
        switch (m * 100 + bits) {
        case 108:
            return new (std::nothrow) CtMDLUTLinear<T8, T8, 1>(outputs, grid_points, table);
        case 308:
            return new (std::nothrow) CtMDLUTLinear<T8, T8, 3>(outputs, grid_points, table);
        case 408:
            return new (std::nothrow) CtMDLUTLinear<T8, T8, 4>(outputs, grid_points, table);
        case 116:
            return new (std::nothrow) CtMDLUTLinear<T16, T16, 1>(outputs, grid_points, table);
        case 316:
            return new (std::nothrow) CtMDLUTLinear<T16, T16, 3>(outputs, grid_points, table);
        case 416:
            return new (std::nothrow) CtMDLUTLinear<T16, T16, 4>(outputs, grid_points, table);
        default:
            break;
        }
    }
    rst_report(RST_E_OPTION, kPlace);
    return nullptr;
}

RstRoot* RstTransformColorMDLUTLinear::create(RstRoot* input, int outputs, int grid_points,
                                              const void* table, const RstColorType* output_type,
                                              bool engine_order) {
    RstInputGuard guard(input);
    int status = rst_mdlut_linear_check(input, outputs, grid_points, table);
    if (status != 1) {
        rst_report(status, kPlace);
        return nullptr;
    }
    RstHeader h(*input);
    unsigned cells = unsigned(grid_points - 1);
    // Strips factors of two, leaving 1 exactly for a power of two: 17 points have 16 cells and end
    // at 1, 18 points have 17 and stay at 17.
    while ((cells & 1u) == 0) {
        cells >>= 1;
    }
    if (cells == 1 && h.samples >= 2) {
        RstHeaderTamvir th(h);
        if (output_type) {
            th.set_color_type(output_type);
        }
        MDLUTLinearArg_ arg;
        arg.params.leading = 228;
        arg.params.sample_bits = uint8_t(th.bits);
        arg.params.inputs = uint8_t(th.samples);
        // Counts beyond the byte fields are refused by the engine rather
        // than wrapped to a smaller grid.
        arg.params.outputs = outputs > 255 ? 0 : uint8_t(outputs);
        arg.params.grid_points = grid_points > 255 ? 0 : uint8_t(grid_points);
        // A table already in engine order is used in place, from the caller's memory; otherwise a
        // reordered copy is made and kept in owned_table.
        if (engine_order) {
            arg.params.table = table;
        } else {
            arg.owned_table =
                rst_mdlut_reorder_table(h.bits, outputs, grid_points, h.samples, table);
            if (!arg.owned_table) {
                rst_report(RST_E_NOMEM, kPlace);
                return nullptr;
            }
            arg.params.table = arg.owned_table;
        }
        arg.color_code = uint32_t(th.color_code());
        using Node = RstReadTamvirCreator<MDLUTLinearCreator_, MDLUTLinearArg_>;
        auto* node = new (std::nothrow) Node(input, arg);
        // Without a node, nothing else would free the reordered table.
        if (!node) {
            std::free(arg.owned_table);
        }
        return rst_create_end(static_cast<RstRoot*>(node), guard);
    }
    RstBufferPtr reordered;
    // A single channel has only one axis, so there is nothing to reorder. The copy is freed when
    // create() returns, so the transformer must have taken over the table's contents in its
    // constructor.
    if (h.samples >= 2 && engine_order) {
        reordered.reset(rst_mdlut_reorder_table(h.bits, outputs, grid_points, h.samples, table));
        if (!reordered.get()) {
            rst_report(RST_E_NOMEM, kPlace);
            return nullptr;
        }
        table = reordered.get();
    }
    ColorTransformer* t =
        rst_mdlut_linear_transformer(RstColorAttributes(h), outputs, grid_points, table);
    if (!t) {
        return nullptr;
    }
    auto* node = new (std::nothrow) RstTransformColorMDLUTLinear(input, t, output_type);
    // The node owns the transformer once it exists; if it could not be allocated, the transformer
    // is still ours to delete.
    if (!node) {
        delete t;
    }
    return rst_create_end(static_cast<RstRoot*>(node), guard);
}
