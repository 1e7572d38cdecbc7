// Multi-dimensional table nodes: M input channels to N output channels
// through a regular grid of G points per axis, interpolated between the
// nodes. Grids of 2^n + 1 points over several channels go to the integer
// engine; every other case to a transformer that interpolates in doubles.
//
// Grid orders: transformer order has input channel 0 varying fastest, engine
// order has it varying slowest. Each node holds N samples as wide as an
// input sample (16-bit samples in the machine's byte order).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/color/color_attributes.h"
#include "imaging/color/color_transformer.h"
#include "imaging/color/mdlut_engine.h"
#include "imaging/color/transform_color.h"
#include "imaging/core/read_tamvir.h"
#include "imaging/core/status.h"

class RstTransformColorMDLUTLinear : public RstTransformColor {
public:
    // An output type of null keeps the input's. -2 no input, no outputs,
    // fewer than 2 grid points or no table; -3 input of fewer than 2 bits or
    // not unsigned; -50 (transformer path) depths other than 8 and 16 or
    // channel counts other than 1, 3 and 4.
    static RstRoot* create(RstRoot* input, int outputs, int grid_points, const void* table,
                           const RstColorType* output_type, bool engine_order);

    using RstTransformColor::RstTransformColor;
};

int rst_mdlut_linear_check(RstRoot* input, int outputs, int grid_points, const void* table);
// A new (malloc'd) copy with the order of the axes reversed, or null (inputs
// other than 3 and 4, no memory). Reversing twice gives the first order.
uint8_t* rst_mdlut_reorder_table(int bits, int outputs, int grid_points, int inputs,
                                 const void* table);
ColorTransformer* rst_mdlut_linear_transformer(const RstColorAttributes& attributes, int outputs,
                                               int grid_points, const void* table);

template <class In, class Out> class CtMDLUT : public CtColorTransformerMToN<In, Out> {
public:
    using Base = CtColorTransformerMToN<In, Out>;
    using Stored = typename Base::OutTraits::stored_type;
    CtMDLUT(int inputs, int outputs, int grid_points, const void* table)
        : Base(inputs, outputs), grid_points_(grid_points) {
        size_t nodes = 1;
        for (int k = 0; k < inputs; ++k) {
            nodes *= size_t(grid_points);
        }
        auto* grid = new std::vector<Stored>(nodes * size_t(outputs), Stored(0));
        if (table) {
            const Stored* t = static_cast<const Stored*>(table);
            std::copy(t, t + grid->size(), grid->begin());
        }
        grid_ = RstCountedPtr<std::vector<Stored>>(grid);
    }
    bool is_valid() const override { return true; }
    CtInverseResult make_inverse() const override {
        return CtInverseResult(nullptr, CtInverseResult::NO_INVERSE);
    }
    int grid_points() const { return grid_points_; }

protected:
    int grid_points_;
    RstCountedPtr<std::vector<Stored>> grid_; // shared by clones
};

template <class In, class Out, int M> class CtMDLUTLinear : public CtMDLUT<In, Out> {
public:
    using Base = CtMDLUT<In, Out>;
    using typename Base::Stored;
    using InPtr = typename Base::InPtr;
    using OutPtr = typename Base::OutPtr;

    CtMDLUTLinear(int outputs, int grid_points, const void* table)
        : Base(M, outputs, grid_points, table), work_(size_t(outputs)) {}
    CtMDLUTLinear(const CtMDLUTLinear& o) : Base(o), work_(o.work_.size()) {}
    ColorTransformer* clone() const override { return new CtMDLUTLinear(*this); }

    void transform(InPtr in, OutPtr out, uint32_t n) override;

private:
    std::vector<double> work_;
};

// The reading node of the engine path.
struct MDLUTLinearArg_ {
    uint8_t* owned_table = nullptr; // reordered copy, freed with the node
    mdlut_params params{};
    uint32_t color_code = 0;
};

struct MDLUTLinearCreator_ {
    RstInstanceTamvir* operator()(RstInstanceTamvir* source, const MDLUTLinearArg_& arg) const {
        return mdlut_create(source, &arg.params, uint16_t(arg.color_code));
    }
};

template <class Creator, class Arg> class RstReadTamvirCreator : public RstReadTamvir {
public:
    RstReadTamvirCreator(RstRoot* input, const Arg& arg) : RstReadTamvir(input), arg_(arg) {}
    ~RstReadTamvirCreator() override {
        if (instance()) {
            int r = end_instance();
            if (r < 1) {
                rst_record_status(r);
            }
        }
        std::free(arg_.owned_table);
    }
    bool initiate() override {
        set_instance(creator_(source(), arg_));
        return instance() != nullptr;
    }
    void reset() override {
        end_instance();
        if (RstRead* in = dynamic_cast<RstRead*>(inputs().empty() ? nullptr : inputs().front())) {
            in->reset();
        }
        set_instance(creator_(source(), arg_));
    }

private:
    Creator creator_;
    Arg arg_;
};

extern template class CtMDLUTLinear<UIntNBit<8>, UIntNBit<8>, 1>;
extern template class CtMDLUTLinear<UIntNBit<8>, UIntNBit<8>, 3>;
extern template class CtMDLUTLinear<UIntNBit<8>, UIntNBit<8>, 4>;
extern template class CtMDLUTLinear<UIntNBit<16>, UIntNBit<16>, 1>;
extern template class CtMDLUTLinear<UIntNBit<16>, UIntNBit<16>, 3>;
extern template class CtMDLUTLinear<UIntNBit<16>, UIntNBit<16>, 4>;
