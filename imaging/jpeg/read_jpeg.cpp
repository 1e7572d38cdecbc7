/*
 * Builds JPEG reader nodes over the engine's line decoder. RstReadJPEG23 turns its option into
 * decoder arguments and, when the option has tables, loads them into a separate table engine that
 * is made once and kept until destruction. RstReadJPEG::create() is a thinner entry that widens a
 * plain option and delegates. The bridge first drains a process of coded bytes into a storage,
 * then opens a reader on the result and ties the input storage's lifetime to the returned node.
 */
#include "imaging/jpeg/read_jpeg.h"

#include <memory>
#include <new>
#include <vector>

#include "imaging/color/ycbcr_rgb_kernels.h"
#include "imaging/core/create.h"
#include "imaging/core/read_decorator.h"
#include "imaging/core/status.h"
#include "imaging/core/tamvir.h"
#include "imaging/jpeg/jpeg_line_decoder.h"
#include "imaging/jpeg/read_jpeg_header.h"

// ---- RstReadJPEG23 ---------------------------------------------------------------

RstReadJPEG23::RstReadJPEG23(InputStorage* storage, const RstReadJPEG23Option& option)
    : RstReadRasterTamvir(storage), option_(option) {
    scale_ = option.scale_denominator;
    const RstColorType* request = option.output_request;
    // Colour types are compared by address, so the request must be one of the two shared gray
    // objects; an equal but separate type would not select luminance.
    luminance_only_ =
        request && (request == rst_color_type_gray() || request == rst_color_type_gray_reverse());
}

RstReadJPEG23::~RstReadJPEG23() {
    // The decoder copied the tables when it was made.
    int r = end_instance();
    // Nothing can be returned from a destructor, so a failed end is recorded as a status instead.
    if (r < 1) {
        rst_record_status(r);
    }
    rst_jpeg_dec_destroy(tables_);
}

RstRoot* RstReadJPEG23::create(InputStorage* storage, const RstPrivateHeader*,
                               const RstReadJPEG23Option* option) {
    if (!storage) {
        rst_report(RST_E_INVALID, "RstReadJPEG23::create()");
        return nullptr;
    }
    RstReadJPEG23Option defaults;
    RstNodePtr holder(new (std::nothrow) RstReadJPEG23(storage, option ? *option : defaults));
    return rst_create_end<RstReadJPEG23>(holder);
}

bool RstReadJPEG23::initiate() {
    // create_instance() passes this length to the decoder, so it is set before the base class
    // starts.
    data_length_ = window().size();
    return RstReadRasterTamvir::initiate();
}

// Flattens each table into 16 counts, one per code length, followed by the symbols in order of
// length. Counts 0, 2, 1 with groups {}, {a, b}, {c} give the values a, b, c. A null entry is
// skipped without shifting the others, because the array index is also the engine's slot number. A
// symbol space of 256 selects the AC tables, 16 the DC ones.
bool RstReadJPEG23::create_huffman_info(RstJPEGEngine* engine, const RstHuffmanTableArray& array,
                                        int symbol_space) {
    for (int i = 0; i < array.size(); ++i) {
        const RstCountedPtr<RstHuffmanTable>& t = array[i];
        if (!t) {
            continue;
        }
        std::vector<uint8_t> counts(16, 0), values;
        try {
            for (int l = 0; l < 16 && l < int(t->counts().size()); ++l) {
                counts[l] = t->counts()[l];
                if (l < int(t->symbol_groups().size())) {
                    const auto& g = t->symbol_groups()[l];
                    values.insert(values.end(), g.begin(), g.end());
                }
            }
        } catch (const std::bad_alloc&) {
            rst_report(RST_E_NOMEM, "RstReadJPEG23::create_huffman_info()");
            return false;
        }
        int total = 0;
        for (uint8_t c : counts) {
            total += c;
        }
        // The engine call below gets no length for the values, so the counts must describe them
        // exactly. A count of 3 with a group of 2 symbols is refused here.
        if (int(values.size()) != total) {
            rst_report(RST_E_HEADER, "RstReadJPEG23::create_huffman_info()");
            return false;
        }
        int r = rst_jpeg_table_holder_set_huffman(engine, symbol_space == 256, i, counts.data(),
                                                  values.data());
        if (r < 1) {
            rst_report(r, "RstReadJPEG23::create_huffman_info()");
            return false;
        }
    }
    return true;
}

RstJPEGEngine* RstReadJPEG23::create_jpeg_tables() {
    if (tables_made_) {
        return tables_;
    }
    // Set before the work starts, so the tables are tried once: after a failure later calls return
    // null without building or reporting again.
    tables_made_ = true;
    const RstJPEGTableSet* set = option_.tables.get();
    if (!set) {
        return nullptr;
    }
    static const char kWhere[] = "RstReadJPEG23::create_jpeg_tables()";
    RstJPEGEngine* e = rst_jpeg_table_holder_create(nullptr);
    if (!e) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    // Destroys the half-filled engine on each early return below. On success release() passes it
    // to tables_, which the destructor frees.
    std::unique_ptr<RstJPEGEngine, int (*)(RstJPEGEngine*)> guard(e, rst_jpeg_dec_destroy);
    for (int i = 0; i < set->qtables.size() && i < 16; ++i) {
        // An entry that is null or has no values is still sent to its slot, as 64 zeros.
        int32_t values[64] = {};
        if (const RstJPEGQTable* q = set->qtables[i].get()) {
            for (int k = 0; k < 64 && q->values(); ++k) {
                values[k] = int32_t(q->values()[k]);
            }
        }
        int r = rst_jpeg_table_holder_set_qtable(e, i, values);
        if (r < 1) {
            rst_report(RST_E_NOMEM, kWhere);
            return nullptr;
        }
    }
    if (!create_huffman_info(e, set->dc_tables, 16) ||
        !create_huffman_info(e, set->ac_tables, 256)) {
        return nullptr;
    }
    tables_ = guard.release();
    return tables_;
}

RstInstanceTamvir* RstReadJPEG23::create_instance() {
    RstJPEGEngine* tables = create_jpeg_tables();
    const RstColorType* type = option_.color_type;
    int code = type ? rst_tamvir_color_code(type) : 40;
    // Asks the decoder for RGB when the request is the shared RGB type, again compared by address.
    int rgb = option_.output_request == rst_color_type_rgb() ? 1 : 0;
    return rst_jpeg_line_decoder_create(stream(), 0, 0, 0x7FFFFFFF, tables, code, 0xFFFF, 0,
                                        luminance_only_, 8, data_length_, rgb, scale_,
                                        option_.strip_lines);
}

int RstReadJPEG23::read_as_rgb(uint8_t* line) {
    // Lines the decoder cannot give in RGB, and the zero-filled line of a
    // failure, are converted here as the node would convert them.
    bool convert = true;
    // With RGB lines available, read_with() gets the address of convert, so the line call can
    // report that no conversion is needed. The plain read() path leaves it true.
    const int n = rst_jpeg_line_decoder_has_rgb_lines(instance())
                      ? read_with(line, rst_jpeg_line_decoder_rgb_line, &convert)
                      : read(line);
    // The conversion runs in place, and n counts bytes while the kernel takes pixels: 300 bytes
    // are 100 pixels. Zero or negative results skip it and go back to the caller unchanged.
    if (convert && n > 0) {
        rst_ycbcr_kernels().interleaved(line, line, size_t(n / 3));
    }
    return n;
}

// ---- RstReadJPEG ---------------------------------------------------------------------

RstRoot* RstReadJPEG::create(InputStorage* storage, const RstPrivateHeader*,
                             const RstJPEGOption* option) {
    if (!storage) {
        rst_report(RST_E_INVALID, "RstReadJPEG::create()");
        return nullptr;
    }
    RstReadJPEG23Option o;
    if (option) {
        // Copies just the base part of the option; the fields that RstReadJPEG23Option adds keep
        // their defaults.
        static_cast<RstJPEGOption&>(o) = *option;
    }
    return RstReadJPEG23::create(storage, nullptr, &o);
}

// ---- The bridge ----------------------------------------------------------------------

RstRoot* RstReadProcessBridge<RstReadJPEG>::create(RstProcess* process,
                                                   const rst_read_jpeg_creator& creator,
                                                   OutputStorage* storage) {
    static const char kWhere[] = "RstReadProcessBridge<Reader>::create()";
    if (!process) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    int n = process->line_bytes();
    n = n < 0 ? 0 : n;
    std::vector<uint8_t> line;
    try {
        // The extra byte keeps the buffer non-empty, so data() can be handed to read() even when
        // the line length is 0.
        line.resize(size_t(n) + 1);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    std::unique_ptr<MemoryOutputStorage> own;
    if (!storage) {
        own.reset(new (std::nothrow) MemoryOutputStorage(8192));
        if (!own) {
            rst_report(RST_E_NOMEM, kWhere);
            return nullptr;
        }
        storage = own.get();
    }
    for (;;) {
        int got = process->read(line.data());
        if (got <= 0) {
            break;
        }
        // Only the bytes actually delivered are stored, so a line may be shorter than
        // line_bytes(). A short write would cut the coded stream, so it ends the call.
        if (storage->write(line.data(), got) != got) {
            rst_report(RST_E_IO, kWhere);
            return nullptr;
        }
    }
    std::unique_ptr<InputStorage> input(storage->create_input_storage());
    if (!input) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    // From here on the process is ended whatever happens.
    struct EndProcess {
        RstProcess* p;
        ~EndProcess() { p->end(); }
    } end_process{process};
    RstRoot* reader = creator(input.get());
    if (!reader) {
        rst_report(RST_E_NOMEM, "rst_create_end()");
        return nullptr;
    }
    // The node takes over the input storage only if wrapping succeeds. Until then the unique_ptr
    // owns it and frees it on failure, hence the release() after the test.
    RstRoot* node = rst_wrap_owning_read<RstReadJPEG>(reader, input.get());
    if (node) {
        input.release();
    }
    return node;
}
