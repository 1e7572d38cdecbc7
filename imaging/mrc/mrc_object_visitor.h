// The visitor interfaces of the MRC canvas: code that works on canvas objects
// by kind (the PDF object writer, the counters, the canvas modifier) derives
// from them. The canvas and its three object kinds come with the canvas
// itself; until then they are only declared here.
#pragma once

#include <cstdint>

// What a visit answers: 1 done, 0 not handled or a failed rebinding, below 0
// a status code.
struct RstVisitStatus {
    int32_t code = 1;
    RstVisitStatus() = default;
    RstVisitStatus(int32_t c) : code(c) {}
    operator int32_t() const { return code; }
};

class RstMRCCanvas {
public:
    class UnmaskedImage;
    class MaskedImage;
    class MaskedColor;

    class ObjectVisitor {
    public:
        virtual ~ObjectVisitor() = default;
        virtual RstVisitStatus visit(UnmaskedImage& object) = 0;
        virtual RstVisitStatus visit(MaskedImage& object) = 0;
        virtual RstVisitStatus visit(MaskedColor& object) = 0;
    };

    class ConstObjectVisitor {
    public:
        virtual ~ConstObjectVisitor() = default;
        virtual RstVisitStatus visit(const UnmaskedImage& object) = 0;
        virtual RstVisitStatus visit(const MaskedImage& object) = 0;
        virtual RstVisitStatus visit(const MaskedColor& object) = 0;
    };
};
