/*
 * Turns CCITT run and mode codes, written as strings of 0s and 1s, into encoding tables, and
 * builds decoding tables with a look-up from those. The table constructors parse the strings in a
 * fixed order, so position in an array decides the value a code gets. The getters build a table
 * when its slot is empty, with one mutex guarding all six slots. A decoding getter calls the
 * matching encoding getter while it builds, so the same thread takes the mutex a second time and
 * the mutex has to allow that.
 */
#include "imaging/bilevel/ccitt_bw_tables.h"

#include <new>

#include "imaging/core/status.h"

namespace {

// Run codes as bit strings, most significant bit first.
const char* const kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};

// 64, 128, ..., 1728.
const char* const kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};

// The index is the run length: a black run of 2 is 11, a run of 3 is 10 and an empty run is
// 0000110111.
const char* const kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};

// Entry i stands for a run of 64 * (i + 1). The 13-bit codes here are the longest black ones and
// set the width of the black look-up.
const char* const kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};

// 1792, 1856, ..., 2560: the same for both colours.
const char* const kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

// VL3, VL2, VL1, V0, VR1, VR2, VR3, horizontal, pass.
const char* const kModes[9] = {"0000010", "000010",  "010", "1",   "011",
                               "000011",  "0000011", "001", "0001"};

// Parses one code string. The length is counted apart from the number because leading zeros vanish
// in it: 000111 and 0111 both give code 7, but with lengths 6 and 4.
void add_bits(RstHuffmanTable& table, int32_t value, const char* bits) {
    int32_t code = 0;
    int32_t length = 0;
    for (const char* p = bits; *p; ++p) {
        code = code << 1 | (*p == '1' ? 1 : 0);
        ++length;
    }
    table.add(value, code, length);
}

// Adds the codes by rising run length, 64 + 27 + 13 of them, and then EOL, which makes 105 entries
// for either colour.
void fill_runs(RstHuffmanTable& table, const char* const* terminating, const char* const* make_up) {
    for (int i = 0; i < 64; ++i) {
        add_bits(table, i, terminating[i]);
    }
    for (int i = 0; i < 27; ++i) {
        // The last step, i = 26, gives 1728, so the extended codes go on at 1792 without a gap.
        add_bits(table, 64 * (i + 1), make_up[i]);
    }
    for (int i = 0; i < 13; ++i) {
        add_bits(table, 1792 + 64 * i, kExtendedMakeUp[i]);
    }
    // The value is negative, so a decoder cannot mistake it for a run length.
    add_bits(table, RST_CCITT_EOL, "000000000001");
}

// The static initialiser runs once even when several threads arrive together. The handle is never
// deleted, so the mutex can still be used while static objects are being destroyed at exit.
RstHandle& table_mutex() {
    static RstHandle* handle = [] {
        auto* h = new RstHandle;
        h->create_mutex();
        return h;
    }();
    return *handle;
}
// Makes the mutex during static initialisation instead of leaving it to the first getter call.
[[maybe_unused]] const bool table_mutex_made_early = (table_mutex(), true);

// Fills the slot if it is empty and returns a reference to the slot itself, not a copy. The make
// step runs with the mutex held, so two threads cannot build the same table. After a failure the
// slot stays null, the caller gets that null pointer, and the next call tries again.
template <class T, class Make>
const RstCountedPtr<T>& get_table(RstCountedPtr<T>& slot, const char* text, Make make) {
    RstHandle& mutex = table_mutex();
    mutex.lock();
    RstMutexLock lock(mutex);
    if (slot.is_null()) {
        T* table = make();
        if (table) {
            slot = RstCountedPtr<T>(table);
        }
        if (slot.is_null()) {
            delete table;
            rst_report(RST_E_NOMEM, text);
        }
    }
    return slot;
}

// These slots are written only through get_table(), under the mutex.
RstCountedPtr<RstHuffmanTable> g_mode;
RstCountedPtr<RstHuffmanTable> g_black;
RstCountedPtr<RstHuffmanTable> g_white;
RstCountedPtr<RstDecodeHuffmanTable> g_decode_mode;
RstCountedPtr<RstDecodeHuffmanTable> g_decode_black;
RstCountedPtr<RstDecodeHuffmanTable> g_decode_white;

// A decode table whose look-up table could not be made counts as not built.
RstDecodeHuffmanTable* make_decode(const RstCountedPtr<RstHuffmanTable>& source, int bits,
                                   int32_t unmatched) {
    // The encoding getter has already reported this failure; returning null makes get_table()
    // report once more under the decoding getter's name.
    if (source.is_null()) {
        return nullptr;
    }
    auto* table = new (std::nothrow) RstDecodeHuffmanTable(*source, bits, unmatched);
    // The constructor drops the result of create_lut(), so a missing look-up table is the only
    // sign that it failed.
    if (table && !table->lut()) {
        delete table;
        return nullptr;
    }
    return table;
}

} // namespace

RstMHWhiteTable::RstMHWhiteTable() {
    fill_runs(*this, kWhiteTerminating, kWhiteMakeUp);
    entry_count_ = int32_t(entries().size());
}

RstMHBlackTable::RstMHBlackTable() {
    fill_runs(*this, kBlackTerminating, kBlackMakeUp);
    entry_count_ = int32_t(entries().size());
}

// One loop serves all nine modes because horizontal and pass follow directly on VR3: i = 0 gives
// -3, i = 3 gives 0, i = 7 gives 4 and i = 8 gives 5. Reordering kModes would change what the
// codes mean.
RstMRModeTable::RstMRModeTable() {
    for (int i = 0; i < 9; ++i) {
        add_bits(*this, i - 3, kModes[i]);
    }
    entry_count_ = int32_t(entries().size());
}

// Scans the entries once and widens the range of each one's length. Codes 2 and 3 of length 3, for
// example, leave {2, 3} at index 2. A length without codes keeps -1 in both fields.
RstHuffmanMinMaxCodeTable::RstHuffmanMinMaxCodeTable(const RstHuffmanTable& table) {
    if (table.counts().empty()) {
        return;
    }
    try {
        ranges_.resize(16);
    } catch (const std::bad_alloc&) {
        // After this failure empty() is true, just as for a table without counts.
        rst_report(RST_E_NOMEM, "RstHuffmanMinMaxCodeTable::RstHuffmanMinMaxCodeTable()");
        return;
    }
    for (const RstHuffmanTable::Entry& e : table.entries()) {
        if (e.length < 1 || e.length > 16) {
            continue;
        }
        Range& r = ranges_[size_t(e.length - 1)];
        // A negative minimum marks a length not met before. The maximum needs no such test, since
        // -1 lies below any real code.
        if (r.min_code < 0 || e.code < r.min_code) {
            r.min_code = e.code;
        }
        if (e.code > r.max_code) {
            r.max_code = e.code;
        }
    }
}

// The base part is copied first because create_lut() reads the codes from this object. Failure
// shows only as a null lut().
RstDecodeHuffmanTable::RstDecodeHuffmanTable(const RstHuffmanTable& source, int bits,
                                             int32_t unmatched)
    : RstHuffmanTable(source), min_max_(source) {
    create_lut(bits, unmatched);
}

bool RstDecodeHuffmanTable::create_lut(int bits, int32_t unmatched) {
    if (bits < 1 || bits > 16) {
        rst_report(RST_E_INVALID, "RstDecodeHuffmanTable::create_lut()");
        return false;
    }
    // The old look-up goes before the new one is made, so a failed allocation leaves the table
    // with none and lut_bits() at 0. Bad `bits` return earlier and keep the old one.
    lut_.reset();
    auto* lut = new (std::nothrow) RstDecodeHuffmanLUT(bits, *this, unmatched);
    if (!lut || !lut->valid()) {
        delete lut;
        rst_report(RST_E_NOMEM, "RstDecodeHuffmanTable::create_lut()");
        return false;
    }
    lut_.reset(lut);
    return true;
}

const RstCountedPtr<RstHuffmanTable>& RstCCITTBWTables::mr_mode_table() {
    return get_table(g_mode, "RstCCITTBWTables::mr_mode_table()", [] {
        return static_cast<RstHuffmanTable*>(new (std::nothrow) RstMRModeTable);
    });
}

const RstCountedPtr<RstHuffmanTable>& RstCCITTBWTables::mh_black_table() {
    return get_table(g_black, "RstCCITTBWTables::mh_black_table()", [] {
        return static_cast<RstHuffmanTable*>(new (std::nothrow) RstMHBlackTable);
    });
}

const RstCountedPtr<RstHuffmanTable>& RstCCITTBWTables::mh_white_table() {
    return get_table(g_white, "RstCCITTBWTables::mh_white_table()", [] {
        return static_cast<RstHuffmanTable*>(new (std::nothrow) RstMHWhiteTable);
    });
}

const RstCountedPtr<RstDecodeHuffmanTable>&
RstDecodeCCITTBWTables::mode_huffman_table(int32_t unmatched) {
    // 7 bits hold the longest mode code, such as 0000010, so a single look-up sees any mode code
    // whole.
    return get_table(g_decode_mode, "RstDecodeCCITTBWTables::mode_huffman_table()",
                     [=] { return make_decode(RstCCITTBWTables::mr_mode_table(), 7, unmatched); });
}

const RstCountedPtr<RstDecodeHuffmanTable>&
RstDecodeCCITTBWTables::black_huffman_table(int32_t unmatched) {
    // `unmatched` matters only when this call builds the table; 13 bits cover the longest black
    // make-up codes.
    return get_table(g_decode_black, "RstDecodeCCITTBWTables::black_huffman_table()", [=] {
        return make_decode(RstCCITTBWTables::mh_black_table(), 13, unmatched);
    });
}

const RstCountedPtr<RstDecodeHuffmanTable>&
RstDecodeCCITTBWTables::white_huffman_table(int32_t unmatched) {
    // No white code is longer than the 12 bits of EOL and the longer extended make-up codes.
    return get_table(g_decode_white, "RstDecodeCCITTBWTables::white_huffman_table()", [=] {
        return make_decode(RstCCITTBWTables::mh_white_table(), 12, unmatched);
    });
}
