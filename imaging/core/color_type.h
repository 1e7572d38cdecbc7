// Colour-type descriptors: process-wide singletons compared by address or
// asked through their predicates.
#pragma once

class RstColorType {
public:
    virtual ~RstColorType() = default;
    virtual bool is_gray() const { return false; }
    virtual bool is_gray_reverse() const { return false; }
    virtual bool is_rgb() const { return false; }
    virtual bool is_cmy() const { return false; }
    virtual bool is_cmyk() const { return false; }
    virtual bool is_lab() const { return false; }
    virtual bool is_ycbcr() const { return false; }
    virtual bool is_hsl() const { return false; }
    virtual bool is_lstar() const { return false; }
    virtual int channels() const { return 0; }
};

// Black is zero.
class RstGrayColorType : public RstColorType {
public:
    bool is_gray() const override { return true; }
    int channels() const override { return 1; }
};

// White is zero; deliberately not is_gray().
class RstGrayReverseColorType : public RstColorType {
public:
    bool is_gray_reverse() const override { return true; }
    int channels() const override { return 1; }
};

// CIE L* lightness: a gray that is also is_lstar().
class RstLstarColorType : public RstColorType {
public:
    bool is_gray() const override { return true; }
    bool is_lstar() const override { return true; }
    int channels() const override { return 1; }
};

class RstRGBColorType : public RstColorType {
public:
    bool is_rgb() const override { return true; }
    int channels() const override { return 3; }
};

class RstCMYColorType : public RstColorType {
public:
    bool is_cmy() const override { return true; }
    int channels() const override { return 3; }
};

class RstCMYKColorType : public RstColorType {
public:
    bool is_cmyk() const override { return true; }
    int channels() const override { return 4; }
};

// One class for both L*a*b* encodings; ICC Lab and ITU Lab are two objects of
// it, told apart by address only.
class RstLABColorType : public RstColorType {
public:
    bool is_lab() const override { return true; }
    int channels() const override { return 3; }
};

class RstYCbCrColorType : public RstColorType {
public:
    bool is_ycbcr() const override { return true; }
    int channels() const override { return 3; }
};

class RstHSLColorType : public RstColorType {
public:
    bool is_hsl() const override { return true; }
    int channels() const override { return 3; }
    static const RstHSLColorType* instance();
};

const RstColorType* rst_color_type_none();
const RstColorType* rst_color_type_gray();
const RstColorType* rst_color_type_gray_reverse();
const RstColorType* rst_color_type_lstar();
const RstColorType* rst_color_type_rgb();
const RstColorType* rst_color_type_cmy();
const RstColorType* rst_color_type_cmyk();
const RstColorType* rst_color_type_ycbcr();
const RstColorType* rst_color_type_hsl(); // the same object as RstHSLColorType::instance()
// L*a*b* with a* and b* stored with an offset (TIFF photometric 8 and 9).
const RstColorType* rst_color_type_icclab();
// ITU L*a*b* of colour fax (TIFF photometric 10).
const RstColorType* rst_color_type_itulab();
