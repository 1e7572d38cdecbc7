// The marker segments of a JPEG stream as records, and the readers that fill
// them from an input storage placed just after a marker. The header readers
// walk a stream's segments up to its first scan with these; nothing here
// decodes entropy-coded data. Multi-byte values are most significant first.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/counted_ptr.h"
#include "imaging/core/storage.h"
#include "imaging/jpeg/jpeg_table_set.h"

// Marker codes (the 16-bit form).
constexpr uint32_t RST_JPEG_SOF0 = 0xFFC0;
constexpr uint32_t RST_JPEG_SOF2 = 0xFFC2;
constexpr uint32_t RST_JPEG_DHT = 0xFFC4;
constexpr uint32_t RST_JPEG_DAC = 0xFFCC;
constexpr uint32_t RST_JPEG_SOI = 0xFFD8;
constexpr uint32_t RST_JPEG_EOI = 0xFFD9;
constexpr uint32_t RST_JPEG_SOS = 0xFFDA;
constexpr uint32_t RST_JPEG_DQT = 0xFFDB;
constexpr uint32_t RST_JPEG_DNL = 0xFFDC;
constexpr uint32_t RST_JPEG_DRI = 0xFFDD;
constexpr uint32_t RST_JPEG_APP0 = 0xFFE0;
constexpr uint32_t RST_JPEG_APP15 = 0xFFEF;
constexpr uint32_t RST_JPEG_COM = 0xFFFE;

class RstJPEGMarker {
public:
    virtual ~RstJPEGMarker() = default;
    uint32_t marker = 0;
};

class RstJPEGMarkerFrameHeader : public RstJPEGMarker {
public:
    struct FrameComponent {
        uint8_t id = 0;
        uint8_t tq = 0;
        uint8_t sampling = 0; // H * 16 + V
        int h() const { return sampling >> 4; }
        int v() const { return sampling & 15; }
    };

    // The sampling code of the frame (0x11101110 for one component).
    uint32_t sampling_factors() const;

    uint16_t length = 0;
    uint8_t precision = 0;
    uint16_t width = 0;
    uint16_t height = 0; // 0 when a DNL segment gives it
    uint8_t count = 0;
    std::vector<FrameComponent> components;
};

class RstReadJPEGMarkerFrameHeader : public RstJPEGMarkerFrameHeader {
public:
    using ReadFrameComponent = FrameComponent;
    // Precision 8 or 12, 1 to 4 components, a length of 8 + 3 x components
    // and sampling factors 1 to 4; anything else fails.
    bool read(InputStorage& storage, uint32_t marker);
    bool read_done() const { return count != 0; }
};

class RstJPEGMarkerScanHeader : public RstJPEGMarker {
public:
    struct ScanComponent {
        uint8_t selector = 0;
        uint8_t tables = 0; // Td * 16 + Ta
    };
    uint16_t length = 0;
    uint8_t count = 0;
    uint8_t ss = 0, se = 0, approximation = 0; // Ah * 16 + Al
    std::vector<ScanComponent> components;
};

class RstReadJPEGMarkerScanHeader : public RstJPEGMarkerScanHeader {
public:
    using ReadScanComponent = ScanComponent;
    bool read(InputStorage& storage);
};

class RstJPEGMarkerQuantizationTable : public RstJPEGMarker {
public:
    struct QTableData {
        uint8_t pq_tq = 0;
        std::vector<uint8_t> values8;   // zigzag order (Pq 0)
        std::vector<uint16_t> values16; // zigzag order (Pq 1)
        int tq() const { return pq_tq & 15; }
        // A new table in natural order, or null (no values, or no memory).
        RstJPEGQTable* quantization_table() const;
    };
    uint16_t length = 0;
    std::vector<QTableData> tables;
};

class RstReadJPEGMarkerQuantizationTable : public RstJPEGMarkerQuantizationTable {
public:
    struct ReadQTableData {
        static bool read(InputStorage& storage, QTableData& data);
    };
    bool read(InputStorage& storage);
};

class RstReadJPEGMarkerQuantizationTableArray {
public:
    bool read(InputStorage& storage);
    // The tables by Tq (four slots), built on the first call; empty when no
    // segment was read.
    RstCountedPtr<RstJPEGQTableArray> tables();
    const std::vector<RstReadJPEGMarkerQuantizationTable>& segments() const { return segments_; }
    bool empty() const { return segments_.empty(); }

private:
    std::vector<RstReadJPEGMarkerQuantizationTable> segments_;
    RstCountedPtr<RstJPEGQTableArray> tables_;
};

class RstJPEGMarkerHuffmanTable : public RstJPEGMarker {
public:
    struct HuffmanTableData {
        uint8_t tc_th = 0;
        uint8_t counts[16] = {};
        std::vector<std::vector<uint8_t>> groups; // group L: the symbols of length L + 1
        int th() const { return tc_th & 15; }
        bool is_ac() const { return tc_th >= 16; }
        RstHuffmanTable* huffman_table() const;
    };
    uint16_t length = 0;
    std::vector<HuffmanTableData> tables;
};

class RstReadJPEGMarkerHuffmanTable : public RstJPEGMarkerHuffmanTable {
public:
    bool read(InputStorage& storage);
};

class RstReadJPEGMarkerHuffmanTableArray {
public:
    bool read(InputStorage& storage);
    RstCountedPtr<RstHuffmanTableArray> dc_tables();
    RstCountedPtr<RstHuffmanTableArray> ac_tables();
    void make_huffman_tables();
    const std::vector<RstReadJPEGMarkerHuffmanTable>& segments() const { return segments_; }
    bool empty() const { return segments_.empty(); }

private:
    std::vector<RstReadJPEGMarkerHuffmanTable> segments_;
    RstCountedPtr<RstHuffmanTableArray> dc_;
    RstCountedPtr<RstHuffmanTableArray> ac_;
};

class RstJPEGMarkerApplication : public RstJPEGMarker {
public:
    uint16_t length = 0;
    std::vector<uint8_t> data; // length - 2 bytes
    // True when the data begin with the given identifier bytes; data shorter
    // than the identifier never match.
    bool begins_with(const char* id, size_t n) const;
};

class RstReadJPEGMarkerApplicationArray {
public:
    bool read(InputStorage& storage, uint32_t marker);
    const std::vector<RstJPEGMarkerApplication>& segments() const { return segments_; }

private:
    std::vector<RstJPEGMarkerApplication> segments_;
};

class RstReadJPEGMarkerComment : public RstJPEGMarker {
public:
    bool read(InputStorage& storage);
    uint16_t length = 0;
    std::vector<uint8_t> data;
};

class RstJPEGMarkerRestartInterval : public RstJPEGMarker {
public:
    bool read(InputStorage& storage);
    uint16_t length = 0;
    uint16_t interval = 0;
};

class RstJPEGMarkerScanner {
public:
    // The next two bytes must be a marker (0xFFC0..0xFFFE); its code or 0.
    uint32_t expect_marker(InputStorage& storage);
    // The next marker at or after the position (fill bytes, stuffed bytes,
    // TEM and RSTn passed over); its code or 0.
    uint32_t next_marker(InputStorage& storage);

    uint32_t marker = 0;
    // 1 at the start, -11 when the data ended, -13 for a malformed marker,
    // 13 when bytes had to be skipped before a marker.
    int status = 1;
};
