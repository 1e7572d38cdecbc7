// One page of a Vmz document: its place on the sheet, the facts of its
// image and thumbnail, and the objects that hold them.
#pragma once

#include <cstdint>

class VmzThumb;

// Compression codes inside a Vmz file.
enum VmzCode { VMZ_RAW = 0, VMZ_THUMB = 2, VMZ_JPEG = 5, VMZ_MH = 8, VMZ_MMR = 9, VMZ_IMS = 11 };

struct VmzInfo {
    int64_t size = 0; // data bytes
    int width = 0;
    int height = 0;
    int samples = 0;
    int bits = 0;
    int colour = 0; // 0 bilevel or gray, 1 colour
    int compression = VMZ_RAW;
    float x_resolution = 0;
    float y_resolution = 0;
};

// The page values of DataInit, as the page source gives them: sizes and
// margins in 0.01 mm, scale in percent.
struct VmzPageValues {
    int page_width = 0;
    int page_height = 0;
    int rotation = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    double x_scale = 100;
    double y_scale = 100;
};

// DataInit's block before normalisation: colour 0 to 2, compression
// 0, 3 (MH), 4 (MMR), 7 (JPEG) or 100 (IMS stream).
struct VmzDataBlock {
    VmzPageValues page;
    VmzInfo info;
};

// Normalises the block in place: codes to the file's, resolutions below 7
// (or not a number) to 200, a missing page size from the image, page sizes
// clamped to 3000..50000 with the margins moved to keep the image centred.
// 0, or -1 for a colour or compression that has no meaning.
int vmz_normalise(VmzDataBlock& block);

class VmzPage {
public:
    VmzPage() = default;
    virtual ~VmzPage() = default;

    // Checks the image's facts against what a Vmz image object can carry:
    // 0, or -1.
    static int check_image(const VmzInfo& info);

    // The image's size on paper in 0.01 mm (scale in percent).
    static int32_t paper_size(int pixels, double scale, double resolution);
    // The thumbnail's size on paper in 0.01 mm.
    static int32_t thumb_paper_size(int pixels);

    int number = 0;
    VmzPageValues values;
    VmzInfo image;
    VmzInfo thumb;
    bool has_thumb = false;
    int image_object = -1;
    int32_t image_a = 0;
    int thumb_object = -1;
    int32_t thumb_a = 0;
    int64_t thumb_raw = 0;   // R
    int64_t thumb_coded = 0; // C, 0 when the bitmap is stored raw
    VmzThumb* thumbnail = nullptr;
};
