#include "imaging/pdfread/tests/pdfread_test_support.h"

#include <cstring>
#include <stdexcept>

#include "imaging/core/status.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/pdf_imt_rewrite.h"
#include "imaging/pdfread/pdf_lexer.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_parser.h"
#include "imaging/pdfread/pdf_pool.h"
#include "imaging/pdfread/pdf_stream.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace pdfread_test {

namespace {

// Runs work inside an open reader over a scratch file holding bytes.
template <class F> int session(const std::string& bytes, F&& work) {
    kv::test::TempDir dir("kvpdfread");
    const std::string path = dir.file("in.pdf");
    kv::test::write_text(path, bytes);
    RstHandle& m = pdf_reader_mutex();
    m.lock();
    RstMutexLock unlock(m);
    int code = pdf_reader_open(path.c_str());
    if (code == 0) {
        try {
            pdf_push_arena();
            work();
        } catch (const PdfFailure& f) {
            code = f.code;
        }
    }
    pdf_reader_close();
    return code;
}

} // namespace

std::string classic_pdf(const std::vector<std::string>& bodies, const std::string& trailer_extra,
                        const std::string& header) {
    std::string out = header + "\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " +
           trailer_extra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string stream_body(const std::string& dict_entries, const std::string& data) {
    return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream";
}

std::string one_page_pdf(const std::string& content, const std::string& resources,
                         const std::vector<std::string>& more, const std::string& page_extra) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R " + page_extra + " /Resources " + resources +
            " /Contents 4 0 R >>",
        stream_body("", content),
    };
    bodies.insert(bodies.end(), more.begin(), more.end());
    return classic_pdf(bodies);
}

int64_t object_offset(const std::string& pdf, int number) {
    const std::string key = "\n" + std::to_string(number) + " 0 obj";
    const size_t at = pdf.find(key);
    return at == std::string::npos ? -1 : int64_t(at + 1);
}

Decoded decode(const std::string& dict_entries, const std::string& data) {
    Decoded d;
    const std::string file = stream_body(dict_entries, data) + "\n";
    d.code = session(file, [&] {
        PdfStream* s = pdf_stream_create(0, -1);
        PdfObject* o = pdf_read_object(s);
        if (o->kind != PDF_STREAM_OBJECT) {
            throw std::runtime_error("not a stream");
        }
        for (;;) {
            const int c = pdf_stream_read(o->stream);
            if (c < 0) {
                break;
            }
            d.bytes.push_back(char(c));
        }
        pdf_stream_close(o->stream);
    });
    return d;
}

Lexed lex(const std::string& text) {
    Lexed l;
    l.code = session(text, [&] {
        PdfStream* s = pdf_stream_create(0, -1);
        for (;;) {
            const int kind = pdf_next_token(s);
            l.tokens.emplace_back(kind, std::string(reinterpret_cast<const char*>(pdf_token_text()),
                                                    size_t(pdf_token_length())));
            if (kind == PDF_TOKEN_END || kind == PDF_TOKEN_BAD) {
                break;
            }
        }
    });
    return l;
}

Parsed parse(const std::string& text) {
    Parsed p;
    p.code = session(text, [&] {
        PdfStream* s = pdf_stream_create(0, -1);
        PdfObject* o = pdf_parse_object(s);
        p.kind = o->kind;
        p.integer = o->integer;
        p.real = o->real;
        if (o->bytes) {
            p.bytes.assign(reinterpret_cast<const char*>(o->bytes), size_t(o->length));
        }
        p.count = pdf_count(o);
        if (o->entries) {
            const PdfObject* e = o->entries->value;
            if (e->kind == PDF_REFERENCE) {
                p.first_kind =
                    "ref " + std::to_string(e->integer) + " " + std::to_string(e->generation);
            } else if (e->kind == PDF_INTEGER) {
                p.first_kind = "int " + std::to_string(e->integer);
            } else {
                p.first_kind = "kind " + std::to_string(e->kind);
            }
        }
    });
    return p;
}

namespace {

std::string text_of(const uint8_t* t, int32_t n) {
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(n)) : "<null>";
}

} // namespace

PageRun run_reader(const std::string& path, int page, bool rewrite) {
    PageRun r;
    RstHandle& m = pdf_reader_mutex();
    m.lock();
    RstMutexLock unlock(m);
    r.open = pdf_reader_open(path.c_str());
    if (r.open == 0) {
        pdf_document_info info;
        r.read = pdf_reader_read_document(&info);
        if (r.read == 0) {
            r.page_count = info.page_count;
            r.version = info.version;
            const uint8_t* texts[8] = {info.title,         info.author,   info.subject,
                                       info.keywords,      info.producer, info.creator,
                                       info.creation_date, info.mod_date};
            for (int i = 0; i < 8; ++i) {
                r.texts.push_back(text_of(texts[i], info.lengths[i]));
            }
            if (page > 0) {
                PdfImtNode* head = nullptr;
                r.load = pdf_reader_load_page(page, &head);
                if (r.load == 0 && rewrite) {
                    PdfImtGeometry g;
                    r.rewrite_status = pdf_imt_rewrite(head, g);
                    r.page_width = g.page_width;
                    r.page_height = g.page_height;
                    r.left = g.left;
                    r.top = g.top;
                    r.rotate = g.rotate;
                    r.stream = pdf_imt_stream(head);
                }
                for (PdfImtNode* n = r.load == 0 ? head : nullptr; n; n = n->next) {
                    if (n == head) {
                        r.header.assign(n->words, n->words + n->word_count);
                    } else if (n->word_count == kImtObjectWords) {
                        std::array<uint32_t, 24> w;
                        std::memcpy(w.data(), n->words, sizeof n->words);
                        r.objects.push_back(w);
                    } else {
                        r.end.assign(n->words, n->words + n->word_count);
                    }
                }
            }
        }
    }
    r.close = pdf_reader_close();
    return r;
}

PageRun run_bytes(const std::string& pdf, int page, bool rewrite) {
    kv::test::TempDir dir("kvpdfread");
    const std::string path = dir.file("in.pdf");
    kv::test::write_text(path, pdf);
    return run_reader(path, page, rewrite);
}

float as_float(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

} // namespace pdfread_test
