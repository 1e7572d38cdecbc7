// Per-channel look-up tables: the table of channel c holds one output sample
// for every input value.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/color/color_transformer.h"

// Transforms samples by table look-up: transform walks interleaved pixels one channel at a time
// and reads that channel's own stretch of a single vector. The classes differ in where the entries
// come from and whether they can be undone. The two plain tables take their entries from the
// caller and report themselves not invertible. The tabulated curve runs a clone of its source over
// a ramp at construction, and inverts by tabulating the source's inverse with the sample types
// exchanged.
template <class In, class Out> class CtUpperBoundLUT : public CtColorTransformer1To1xM<In, Out> {
public:
    using Base = CtColorTransformer1To1xM<In, Out>;
    using typename Base::InPtr;
    using typename Base::OutPtr;
    using Stored = typename Base::OutTraits::stored_type;

    // Channel-major: all entries of channel 0, then channel 1, ...
    CtUpperBoundLUT(int entries, int channels, const Stored* initial = nullptr)
        : Base(channels), table_(size_t(entries) * size_t(channels)), entries_(entries) {
        // The caller's array must hold entries * channels samples in channel-major order. Without
        // one the table stays all zeros until it is written through table().
        if (initial) {
            std::memcpy(table_.data(), initial, table_.size() * sizeof(Stored));
        }
    }

    bool is_valid() const override { return true; }
    CtInverseResult make_inverse() const override {
        return CtInverseResult(nullptr, CtInverseResult::NOT_INVERTIBLE);
    }
    ColorTransformer* clone() const override { return new CtUpperBoundLUT(*this); }

    void transform(InPtr in, OutPtr out, uint32_t n) override {
        const int m = this->channels_;
        // A table shorter than the input range answers its last entry for
        // the values beyond it.
        const int last = entries_ - 1;
        // An empty table has no last entry to answer with, so out is left as it was.
        if (last < 0) {
            return;
        }
        for (int c = 0; c < m; ++c) {
            const Stored* t = table_.data() + size_t(c) * entries_;
            for (uint32_t p = 0; p < n; ++p) {
                int v = in[size_t(p) * m + c];
                out[size_t(p) * m + c] = t[v > last ? last : v];
            }
        }
    }

    int entries() const { return entries_; }
    const Stored* table() const { return table_.data(); }
    Stored* table() { return table_.data(); }

protected:
    std::vector<Stored> table_;
    int entries_;
};

template <class In, class Out> class CtLUT : public CtUpperBoundLUT<In, Out> {
public:
    using CtUpperBoundLUT<In, Out>::CtUpperBoundLUT;
    ColorTransformer* clone() const override { return new CtLUT(*this); }
};

// The table of a curve, computed once over every input value; it keeps a
// clone of the curve to build the table of the inverse curve.
template <class In, class Out> class CtTablizedLUT : public CtLUT<In, Out> {
public:
    explicit CtTablizedLUT(const ColorTransformer& source)
        : CtLUT<In, Out>(In::max_value + 1, source.input_channels()), source_(source.clone()) {
        fill();
    }
    // The base copy brings the finished table, so fill is not run again; the source is cloned
    // because each object owns its own.
    CtTablizedLUT(const CtTablizedLUT& o) : CtLUT<In, Out>(o), source_(o.source_->clone()) {}

    ColorTransformer* clone() const override { return new CtTablizedLUT(*this); }
    CtInverseResult make_inverse() const override {
        CtInverseResult inv = source_->make_inverse();
        // A code of MADE without a transformer would contradict itself, so it becomes NO_INVERSE;
        // other codes pass through.
        if (!inv.transformer) {
            return CtInverseResult(nullptr, inv.code == CtInverseResult::MADE
                                                ? CtInverseResult::NO_INVERSE
                                                : inv.code);
        }
        // The constructor clones its argument, so the new table does not depend on inv. It has one
        // entry per Out value: a curve from 8 to 16 bits has 256 entries, its inverse 65536.
        return CtInverseResult(new CtTablizedLUT<Out, In>(*inv.transformer.get()),
                               CtInverseResult::MADE);
    }
    const ColorTransformer& source() const { return *source_; }

private:
    void fill() {
        using InStored = typename CtSampleTraits<In>::stored_type;
        const int m = this->channels_;
        const int entries = this->entries_;
        std::vector<InStored> ramp(size_t(m) * entries);
        // Pixel v holds the value v in every channel, so one run over the ramp evaluates all
        // channels at once.
        for (int v = 0; v < entries; ++v) {
            for (int c = 0; c < m; ++c) {
                ramp[size_t(v) * m + c] = InStored(v);
            }
        }
        std::vector<typename CtUpperBoundLUT<In, Out>::Stored> out(ramp.size());
        source_->transform_converting(ramp.data(), out.data(), uint32_t(entries));
        // Reorders interleaved pixels to channel-major: with 3 channels and 256 entries, the
        // result for v = 10 in channel 1 moves from out[31] to table_[266].
        for (int c = 0; c < m; ++c) {
            for (int v = 0; v < entries; ++v) {
                this->table_[size_t(c) * entries + v] = out[size_t(v) * m + c];
            }
        }
    }

    std::unique_ptr<ColorTransformer> source_;
};
