/*
 * Builds small PDF files as strings, with byte offsets computed while the text grows, and runs the
 * reader's stages over them. The page builders assemble numbered object bodies and hand them to
 * classic_pdf, which alone turns them into a whole file; incremental_update then extends such a
 * file. The decode, lex and parse helpers share one session wrapper that turns a thrown PdfFailure
 * into a code, while run_reader collects the codes that the reader's entry points return. Both
 * routes lock the reader's mutex before opening and copy results out before closing.
 */
#include "imaging/pdfread/tests/pdfread_test_support.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "imaging/core/file_storage.h"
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
    // Locals are destroyed in reverse order: the storage goes first, then the lock guard, and the
    // scratch directory last, so the file outlives its reader.
    kv::test::TempDir dir("kvpdfread");
    const std::string path = dir.file("in.pdf");
    kv::test::write_text(path, bytes);
    RstHandle& m = pdf_reader_mutex();
    m.lock();
    RstMutexLock unlock(m);
    FileInputStorage file;
    file.open(path);
    int code = pdf_reader_open(&file);
    // A failed open skips the work but still reaches the close below. The result of that close is
    // dropped, so the returned code is that of the open or of the work.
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
    // The comment line of bytes above 0x7F marks the file as binary for tools that would otherwise
    // treat it as text.
    std::string out = header + "\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Taken before the object is appended, so the offset points at the first digit of its
        // number. The position in the list gives the number, which is why bodies[0] must be the
        // catalogue named by Root.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // Entry 0 is the head of the free list, so the table has one entry more than there are bodies.
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes, space and newline included, because readers may
        // find entry n by multiplication.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " +
           trailer_extra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string pages_pdf(int count, int width, const std::string& box, bool image_per_page) {
    // The second body is a placeholder that keeps the page tree at object 2; its text needs the
    // page numbers worked out next.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    const int per_page = image_per_page ? 2 : 1;
    std::string kids;
    for (int i = 0; i < count; ++i) {
        kids += std::to_string(3 + per_page * i) + " 0 R ";
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
    // This is the first number after the per-page objects. For three pages with their own images,
    // pages are 3, 5, 7, images 4, 6, 8 and the content 9. With a shared image, pages are 3, 4, 5,
    // the image 6 and the content 7. The push order below must match these numbers.
    const int shared_image = 3 + per_page * count;
    const int content = image_per_page ? shared_image : shared_image + 1;
    const std::string image_entries = "/Type /XObject /Subtype /Image /Width " +
                                      std::to_string(width) +
                                      " /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray";
    for (int i = 0; i < count; ++i) {
        const int image = image_per_page ? 4 + 2 * i : shared_image;
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box +
                         "] /Resources << /XObject << /Im0 " + std::to_string(image) +
                         " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
        if (image_per_page) {
            bodies.push_back(
                stream_body(image_entries, std::string(size_t(width), char('a' + i % 26))));
        }
    }
    if (!image_per_page) {
        bodies.push_back(stream_body(image_entries, std::string(size_t(width), '\x10')));
    }
    // The box is split at its first space to scale the unit square of the image to the page: "612
    // 792" gives "q 612 0 0 792 0 0 cm /Im0 Do Q".
    bodies.push_back(stream_body("", "q " + box.substr(0, box.find(' ')) + " 0 0 " +
                                         box.substr(box.find(' ') + 1) + " 0 0 cm /Im0 Do Q"));
    return classic_pdf(bodies);
}

void settle(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // The later of the two times counts, since a change of metadata moves ctime without moving
    // mtime.
    const int64_t stamp = std::max(ns(st.st_mtim), ns(st.st_ctim));
    // The deadline only ends a hang: the clock moves on within milliseconds.
    for (int i = 0; i < 10000; ++i) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // The coarse clock advances in ticks, so an equal value means the file's tick may still be
        // running; only a strictly later one will do.
        if (ns(now) > stamp) {
            return;
        }
        // Sleeping at least 1 ms per round, the loop gives up after ten seconds or more.
        usleep(1000);
    }
    throw std::runtime_error("the file clock did not pass the times of " + path);
}

// Scans the "name: number" pairs of the proc file until syscr. Reading that file is itself a read
// call of this thread, so the difference of two results includes the helper's own reading.
long long thread_read_calls() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") {
            return value;
        }
    }
    throw std::runtime_error("no read count in /proc/thread-self/io");
}

std::string incremental_update(const std::string& pdf,
                               const std::vector<std::pair<int, std::string>>& objects,
                               const std::string& trailer_entries) {
    // The last startxref is the one in force, so updates can be stacked and each Prev leads to the
    // one before. The 9 skips the keyword, and stoll skips the newline and stops after the digits.
    const size_t prev = pdf.rfind("startxref") + 9;
    const long long prev_offset = std::stoll(pdf.substr(prev));
    std::string out = pdf;
    std::vector<size_t> offsets;
    for (const auto& [number, body] : objects) {
        // The output starts with the old file unchanged, so its own offsets stay valid and the new
        // ones count from the start of the whole.
        offsets.push_back(out.size());
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n";
    for (size_t i = 0; i < objects.size(); ++i) {
        char entry[64];
        // A subsection of its own for each object lets the numbers come in any order and with
        // gaps. Object 4 at offset 900 gives "4 1", then "0000000900 00000 n ".
        std::snprintf(entry, sizeof entry, "%d 1\n%010zu 00000 n \n", objects[i].first, offsets[i]);
        out += entry;
    }
    // Only Prev is added here, so the caller's entries must supply Size and Root.
    out += "trailer\n<< " + trailer_entries + " /Prev " + std::to_string(prev_offset) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Length counts the data alone, not the newline before endstream. The data is written as given, so
// it must already be encoded for any Filter named in the entries.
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

// The leading newline keeps a search for object 3 from matching "13 0 obj", and the +1 steps over
// it. The first match wins, so after an incremental update this still finds the older copy. An
// absent object gives -1.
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
            // The value stays an int until the sign test, so that bytes from 0x80 up are not
            // mistaken for the end. Bytes delivered before a PdfFailure remain in the result
            // beside its code.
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
            // The explicit length keeps tokens that contain zero bytes whole. The end or bad token
            // that stops the loop is recorded too, as the last pair.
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
        // The fields are copied whatever the kind is. If parsing throws PdfFailure, none of this
        // runs and kind stays -1.
        p.kind = o->kind;
        p.integer = o->integer;
        p.real = o->real;
        if (o->bytes) {
            p.bytes.assign(reinterpret_cast<const char*>(o->bytes), size_t(o->length));
        }
        p.count = pdf_count(o);
        // Only the value of the first entry is described, also for a dictionary; without entries
        // the text stays empty.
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
    // Tells an absent text from an empty one, which comes back as "".
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(n)) : "<null>";
}

} // namespace

// Each stage runs only if the one before returned 0. A skipped stage keeps its code of 0, which is
// what lets first_failure name the stage that stopped the run.
PageRun run_reader(const std::string& path, int page, bool rewrite) {
    PageRun r;
    RstHandle& m = pdf_reader_mutex();
    m.lock();
    RstMutexLock unlock(m);
    FileInputStorage file;
    file.open(path);
    r.open = pdf_reader_open(&file);
    if (r.open == 0) {
        pdf_document_info info;
        r.read = pdf_reader_read_document(&info);
        if (r.read == 0) {
            r.page_count = info.page_count;
            r.version = info.version;
            // This order must match the indexes of info.lengths, as both are read with the same i.
            const uint8_t* texts[8] = {info.title,         info.author,   info.subject,
                                       info.keywords,      info.producer, info.creator,
                                       info.creation_date, info.mod_date};
            for (int i = 0; i < 8; ++i) {
                r.texts.push_back(text_of(texts[i], info.lengths[i]));
            }
            // A page of 0 or less ends the run after the document information.
            if (page > 0) {
                PdfImtNode* head = nullptr;
                r.load = pdf_reader_load_page(page, &head);
                if (r.load == 0 && rewrite) {
                    PdfImtGeometry g;
                    // Runs before the walk below, so with rewrite the copied words are those the
                    // nodes hold afterwards.
                    r.rewrite_status = pdf_imt_rewrite(head, g);
                    r.page_width = g.page_width;
                    r.page_height = g.page_height;
                    r.left = g.left;
                    r.top = g.top;
                    r.rotate = g.rotate;
                    r.stream = pdf_imt_stream(head);
                }
                // Nodes are told apart by place and size: the head is the header, a node of
                // kImtObjectWords words is an object, and any other fills end, replacing what an
                // earlier one left there.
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
    // Runs even after a failed open, and its code is kept apart from first_failure.
    r.close = pdf_reader_close();
    return r;
}

PageRun run_bytes(const std::string& pdf, int page, bool rewrite) {
    // The directory must live until run_reader returns, since the reader opens the file by its
    // path.
    kv::test::TempDir dir("kvpdfread");
    const std::string path = dir.file("in.pdf");
    kv::test::write_text(path, pdf);
    return run_reader(path, page, rewrite);
}

float as_float(uint32_t word) {
    float f;
    // Reinterprets the bits rather than converting the number: 0x3F800000 becomes 1.0.
    std::memcpy(&f, &word, sizeof f);
    return f;
}

} // namespace pdfread_test
