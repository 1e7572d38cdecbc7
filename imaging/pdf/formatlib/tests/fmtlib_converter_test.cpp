// The converter driven as its caller drives it: the state machine's
// sequence rules, the IMS parser's chunk handling and refusals, and the
// objects of the files it makes.
#include <gtest/gtest.h>

#include <regex>

#include "imaging/pdf/formatlib/fmtlib_pdf_converter.h"
#include "imaging/pdf/formatlib/tests/fmtlib_test_support.h"
#include "platform/crypto/crypto_services.h"
#include "tests/support/temp_dir.h"

using namespace fmtlib_test;

namespace {

// Stand-ins for coded data: the converter never looks inside a JPEG or fax
// stream.
std::vector<uint8_t> fake_data(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> d(n);
    // A linear congruential sequence, so the same length and seed give the same bytes in each run
    // and two files made from them can be compared byte for byte.
    uint32_t s = seed;
    for (uint8_t& b : d) {
        b = uint8_t((s = s * 1103515245u + 12345) >> 16);
    }
    return d;
}

Page fake_jpeg_page(int width, int height, int res, size_t bytes = 5000) {
    return jpeg_page(fake_data(bytes), width, height, 3, res);
}

// Object numbers in the order the file holds them.
std::vector<int> object_order(const std::string& pdf) {
    // Group 1 of the pattern ties the number to the start of a line, so "7 0 R" or digits inside a
    // line do not count as an object; group 2 is the object number.
    std::vector<int> order;
    std::regex obj("(^|\n)(\\d+) 0 obj\n");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), obj); it != std::sregex_iterator();
         ++it) {
        order.push_back(std::stoi((*it)[2]));
    }
    return order;
}

// An open task in status 6 with one JPEG page.
struct OpenTask {
    FMTLIBPdfParam* task = nullptr;
    FileParams params;
    uint8_t* data = nullptr;
    int32_t size = 0, inbuf = 0;
    OpenTask(const std::string& work) {
        // The init structure carries the address of the member task, through which the new task
        // comes back. The checks are EXPECT, since a fatal gtest assertion returns from its
        // function and cannot stand in a constructor.
        FMTLIBPdfTaskInitParam init{&task, 10};
        EXPECT_EQ(FmtLibPdfTaskInit(1, &init), 0u);
        EXPECT_EQ(FmtLibPdfTaskInit2(1, task, work.c_str()), 0u);
    }
    // Runs as well when an ASSERT leaves the test early, so a task stopped in the middle of a file
    // is still ended.
    ~OpenTask() { FmtLibPdfTaskEnd(1, task); }
};

class Converter : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so the spill files of one test are not seen by
    // another.
    kv::test::TempDir work_{"kvfmtwork"};
};

TEST_F(Converter, OneJpegPageHasItsObjectsInFileOrder) {
    FileParams params;
    Result r = make_pdf({fake_jpeg_page(2480, 3508, 300)}, params, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    const std::string pdf = text_of(r.pdf);
    EXPECT_EQ(pdf.rfind("%PDF-1.3\n", 0), 0u);
    // Objects 2 and 3 come last, behind the page's objects 7 to 11. Numbers 4 to 6 are not written
    // in a plain file, yet the cross-reference table still has to account for them, as the loop
    // below checks.
    EXPECT_EQ(object_order(pdf), (std::vector<int>{1, 7, 8, 9, 10, 11, 2, 3}));
    EXPECT_NE(pdf.find("xref\n0 12\n0000000000 65535 f\r\n"), std::string::npos);
    const size_t xref = pdf.find("xref\n");
    for (int n = 4; n <= 6; ++n) {
        // The entries start 10 characters after "xref", behind "xref\n" and "0 12\n", and are 20
        // bytes long, line end included. Entry 4 is therefore at xref + 90. A reader finds entries
        // by this arithmetic, so an unused number needs a full-width free entry.
        EXPECT_EQ(pdf.substr(xref + 10 + 20 * size_t(n), 20), "0000000000 00000 f\r\n") << n;
    }
    EXPECT_EQ(pdf.find("/ID"), std::string::npos);
    // Pixels become points by 72 / resolution: 2480 * 72 / 300 = 595.20 and 3508 * 72 / 300 =
    // 841.92. Without a media size or offsets the image fills the page, so the page box and the
    // image matrix show the same two numbers.
    EXPECT_NE(pdf.find("/MediaBox [ 0.00 0.00 595.20 841.92 ]\n"), std::string::npos);
    EXPECT_NE(pdf.find("595.20 0 0 841.92 0.00 0.00 cm\n"), std::string::npos);
    EXPECT_NE(pdf.find("/Im7 Do\n"), std::string::npos);
    EXPECT_EQ(pdf.find("1.00 0 0 1.00"), std::string::npos) << "no outer translation";
    // The length of a page's coded data is a reference to object 8, which follows image object 7
    // in the file. Objects of an IMS stream, whose records declare their size, carry a direct
    // number instead.
    EXPECT_NE(pdf.find("/Length 8 0 R\n"), std::string::npos);
    EXPECT_NE(pdf.find("%%EOF\n"), std::string::npos);
    ASSERT_EQ(r.page_sizes.size(), 1u);
}

TEST_F(Converter, PageGeometryAndFilters) {
    struct Case {
        const char* name;
        Page page;
        std::vector<std::string> expected;
    };
    Page media = fake_jpeg_page(2480, 3508, 300);
    // Media sizes are in hundredths of a millimetre: 21000 * 72 / 2540 = 595.28 points and 29700 *
    // 72 / 2540 = 841.89. The image is 841.92 points high, so it is moved by 841.89 - 841.92 =
    // -0.03 to keep its top edge on the top of the page.
    media.info.media_width = 21000;
    media.info.media_height = 29700;
    Fax fax;
    fax.coded = fake_data(3000);
    Page offset = fake_jpeg_page(1000, 1000, 100);
    // 2540 hundredths of a millimetre are one inch, 72 points. The vertical offset counts
    // downwards from the top while PDF's y axis points up, hence 72.00 and -72.00 in the expected
    // matrix.
    offset.info.offset_x = 2540;
    offset.info.offset_y = 2540;
    // The texts reach up to the line end or the closing ">>" where an extra entry would matter:
    // the MMR text, for instance, fails if /EndOfLine is written there as it is for MH.
    const Case cases[] = {
        {"media size",
         media,
         {"/MediaBox [ 0.00 0.00 595.28 841.89 ]\n", "q\n1.00 0 0 1.00 0.00 -0.03 cm\n",
          "595.20 0 0 841.92 0.00 0.00 cm\n/Im7 Do\nQ\nQ\n"}},
        {"offsets without media",
         offset,
         {"/MediaBox [ 0.00 0.00 720.00 720.00 ]\n", "q\n1.00 0 0 1.00 72.00 -72.00 cm\n"}},
        {"MH",
         fax_page(fax, 1728, 2200, false),
         {"/Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 1728 /EndOfLine true >>\n",
          "/ImageMask", "/ColorSpace /DeviceGray\n", "/BitsPerComponent 1\n",
          "/ProcSet [ /PDF /ImageB ]\n"}},
        {"MMR",
         fax_page(fax, 1728, 2200, true),
         {"/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 1728 >>\n"}},
        {"grey JPEG",
         jpeg_page(fake_data(100), 10, 10, 1, 72),
         {"/ColorSpace /DeviceGray\n/Filter /DCTDecode\n", "/ProcSet [ /PDF /ImageB ]\n"}},
        {"colour JPEG",
         jpeg_page(fake_data(100), 10, 10, 3, 72),
         {"/ColorSpace /DeviceRGB\n/Filter /DCTDecode\n", "/ProcSet [ /PDF /ImageC ]\n"}},
    };
    for (const Case& c : cases) {
        FileParams params;
        Result r = make_pdf({c.page}, params, work_.path());
        ASSERT_EQ(r.code, 0u) << c.name << " " << r.failed_call;
        const std::string pdf = text_of(r.pdf);
        for (const std::string& e : c.expected) {
            // This one entry is inverted: the text must be absent, because a fax page is an
            // ordinary one-bit DeviceGray image and not a stencil mask.
            if (e == "/ImageMask") {
                EXPECT_EQ(pdf.find(e), std::string::npos) << c.name;
            } else {
                EXPECT_NE(pdf.find(e), std::string::npos) << c.name << ": " << e;
            }
        }
    }
}

// Walks one task through a page by hand, trying wrong calls between the right ones. A refused call
// must leave the state as it was, since the next right call is still expected to succeed.
TEST_F(Converter, SequenceRules) {
    OpenTask t(work_.path());
    const FMTLIBPdfFileParam* file = t.params.get();
    ASSERT_EQ(FmtLibPdfFileInit(1, t.task, file), 0u);
    EXPECT_EQ(FmtLibPdfFileEnd(1, t.task, &t.data, &t.size), FMTLIB_PDF_ERR_SEQUENCE)
        << "no page yet";
    // The call is out of sequence here too, yet the argument failure is the one reported: pointers
    // are checked before the state.
    EXPECT_EQ(FmtLibPdfFileEnd(1, t.task, nullptr, &t.size), FMTLIB_PDF_ERR_ARGUMENT)
        << "a data location it does not fill must still be given";
    Page page = fake_jpeg_page(100, 100, 100, 3000);
    ASSERT_EQ(FmtLibPdfPageInit(1, t.task, &page.info, &t.inbuf, &t.data, &t.size), 0u);
    // The input buffer size handed back is the limit for one put, which is why 30901 bytes are
    // refused further down.
    EXPECT_EQ(t.inbuf, 30900);
    EXPECT_EQ(FmtLibPdfBufferEnd(1, t.task, &t.data, &t.size), FMTLIB_PDF_ERR_SEQUENCE);
    ASSERT_EQ(FmtLibPdfGetProcessData(1, t.task, &t.inbuf, &t.data, &t.size), FMTLIB_PDF_CONVERT);
    // The header and Info wait in the buffer for the page's first output.
    ASSERT_EQ(FmtLibPdfConvertData(1, t.task, &t.inbuf, &t.data, &t.size), FMTLIB_PDF_OUTPUT);
    const std::string first(reinterpret_cast<char*>(t.data), size_t(t.size));
    EXPECT_EQ(first.rfind("%PDF-1.3\n1 0 obj\n<<\n/Creator(", 0), 0u) << first;
    // Converting does not consume the output. The bytes stay in place until
    // FmtLibPdfGetProcessData is called, which is what moves the task on.
    ASSERT_EQ(FmtLibPdfConvertData(1, t.task, &t.inbuf, &t.data, &t.size), FMTLIB_PDF_OUTPUT);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.data), size_t(t.size)), first)
        << "converting twice hands out the same bytes";
    ASSERT_EQ(FmtLibPdfGetProcessData(1, t.task, &t.inbuf, &t.data, &t.size), FMTLIB_PDF_CONVERT);
    // With the waiting output taken, the same call now has nothing to hand out and asks for the
    // page's data.
    EXPECT_EQ(FmtLibPdfConvertData(1, t.task, &t.inbuf, &t.data, &t.size), FMTLIB_PDF_NEED_INPUT);
    EXPECT_EQ(FmtLibPdfBufferEnd(1, t.task, &t.data, &t.size), FMTLIB_PDF_ERR_SEQUENCE)
        << "no image header yet";
    // The two bad lengths fail differently: zero is an invalid argument, while one byte more than
    // the input buffer holds is a parameter failure.
    EXPECT_EQ(FmtLibPdfPutOriginalData(1, t.task, page.data.data(), 0, &t.data, &t.size),
              FMTLIB_PDF_ERR_ARGUMENT);
    EXPECT_EQ(FmtLibPdfPutOriginalData(1, t.task, page.data.data(), 30901, &t.data, &t.size),
              FMTLIB_PDF_ERR_PARAMETER);
    EXPECT_EQ(FmtLibPdfCancel(1, t.task), 0u);
    // After a cancel and after a complete file the task takes a new file.
    FileParams params;
    // make_pdf is not given t.task, so a complete file is made while the cancelled task is still
    // open; the FileInit after it shows that the cancel brought that task back to its start.
    Result r = make_pdf({page}, params, work_.path());
    ASSERT_EQ(r.code, 0u);
    ASSERT_EQ(FmtLibPdfFileInit(1, t.task, file), 0u);
}

TEST_F(Converter, FileInitAgainAfterTheEnd) {
    OpenTask t(work_.path());
    Page page = fake_jpeg_page(100, 100, 100, 3000);
    for (int file = 0; file < 2; ++file) {
        ASSERT_EQ(FmtLibPdfFileInit(1, t.task, t.params.get()), 0u) << file;
        ASSERT_EQ(FmtLibPdfPageInit(1, t.task, &page.info, &t.inbuf, &t.data, &t.size), 0u);
        uint32_t r = FmtLibPdfGetProcessData(1, t.task, &t.inbuf, &t.data, &t.size);
        // The whole page goes in at the first request for input. The next request must be answered
        // with FmtLibPdfBufferEnd, or the page would wait for data without end.
        bool fed = false;
        while (r != FMTLIB_PDF_PAGE_ENDED) {
            // Failure codes lie at 0x10000000 and above. Without this check a failure would fall
            // into the last branches and be answered as if it were a request for input.
            ASSERT_LT(r, 0x10000000u);
            if (r == FMTLIB_PDF_CONVERT) {
                r = FmtLibPdfConvertData(1, t.task, &t.inbuf, &t.data, &t.size);
            } else if (r == FMTLIB_PDF_OUTPUT) {
                r = FmtLibPdfGetProcessData(1, t.task, &t.inbuf, &t.data, &t.size);
            } else if (!fed) {
                fed = true;
                r = FmtLibPdfPutOriginalData(1, t.task, page.data.data(), 3000, &t.data, &t.size);
            } else {
                r = FmtLibPdfBufferEnd(1, t.task, &t.data, &t.size);
            }
        }
        int32_t page_size = 0;
        ASSERT_EQ(FmtLibPdfPageEnd(1, t.task, &t.data, &t.size, &page_size), 0u);
        r = FmtLibPdfFileEnd(1, t.task, &t.data, &t.size);
        // After the file's end the rest of the output is still to be drained, by the same
        // alternation of convert and fetch, until 0 says that the file is complete. A request for
        // input at this stage is an error. Only then may the second round open a new file on the
        // task.
        while (r != 0) {
            ASSERT_TRUE(r == FMTLIB_PDF_CONVERT || r == FMTLIB_PDF_OUTPUT) << std::hex << r;
            r = r == FMTLIB_PDF_CONVERT
                    ? FmtLibPdfConvertData(1, t.task, &t.inbuf, &t.data, &t.size)
                    : FmtLibPdfGetProcessData(1, t.task, &t.inbuf, &t.data, &t.size);
        }
    }
}

// --- IMS streams ---------------------------------------------------------------

ImsBuilder::Object jpeg_object(size_t bytes, int x = 0, int y = 0) {
    ImsBuilder::Object o;
    o.w = 64;
    o.h = 48;
    o.x = x;
    o.y = y;
    // The seed follows the length, so objects of 100 and 113 bytes differ in content too and a
    // mix-up between them would show in the output.
    o.data = fake_data(bytes, uint8_t(bytes));
    return o;
}

TEST_F(Converter, ImsRecordsCutByChunkEndsAreCompletedFromTheNextChunk) {
    ImsBuilder ims(640, 480);
    for (int i = 0; i < 5; ++i) {
        // The lengths are 100, 113, 126, 139 and 152, so the padding up to a multiple of four is
        // 0, 3, 2, 1 and 0 bytes and each possible amount is met.
        ims.add(jpeg_object(100 + size_t(i) * 13, i * 64, i * 48));
    }
    const std::vector<uint8_t> stream = ims.finish();
    FileParams whole_params;
    Result whole = make_pdf({ims_page(stream)}, whole_params, work_.path());
    ASSERT_EQ(whole.code, 0u) << whole.failed_call;
    // Every chunk size cuts some record or page end somewhere; a chunk of a
    // record's size or more always completes a cut one.
    for (size_t chunk : {68u, 72u, 100u, 132u, 256u, 1000u}) {
        FileParams params;
        Result r = make_pdf({ims_page(stream, chunk)}, params, work_.path());
        ASSERT_EQ(r.code, 0u) << chunk << " " << r.failed_call;
        // Where the chunks end must leave no mark on the file, so the comparison is with the whole
        // PDF and not with selected objects.
        EXPECT_EQ(r.pdf, whole.pdf) << chunk;
    }
    const std::string pdf = text_of(whole.pdf);
    EXPECT_NE(pdf.find("/Length 100\n"), std::string::npos) << "declared lengths are direct";
    // This is the second object, at x = 64, y = 48, with 0.24 points to a pixel. Its left edge is
    // 64 * 0.24 = 15.36. The page is 480 * 0.24 = 115.20 high, so its lower edge is 115.20 - 11.52
    // - 11.52 = 92.16.
    EXPECT_NE(pdf.find("15.36 0 0 11.52 15.36 92.16 cm\n"), std::string::npos)
        << "placed by its offsets from the top-left";
}

TEST_F(Converter, AShortNextChunkFailsWithItsThreeLines) {
    ImsBuilder ims(640, 480);
    ims.add(jpeg_object(40)).add(jpeg_object(40));
    std::vector<uint8_t> stream = ims.finish();
    // The first chunk ends 8 bytes into the second record; the next chunk
    // holds only 40 of the 60 bytes it lacks.
    const size_t cut = 28 + 68 + 40 + 8;
    // The stream is cut to 184 bytes and handed over in chunks of 144, which leaves exactly 40 for
    // the second. A record may span two chunks but not three: the parser fails at once instead of
    // asking for more.
    Page page = ims_page(std::vector<uint8_t>(stream.begin(), stream.begin() + cut + 40));
    page.chunk = cut;
    FileParams params;
    testing::internal::CaptureStderr();
    Result r = make_pdf({page}, params, work_.path());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code, FMTLIB_PDF_ERR_PARAMETER);
    // The three lines are searched as one text, so their order and the absence of other messages
    // between them are checked as well.
    EXPECT_NE(err.find("<$FMTL_PDF$>FmtLibPdfParserImsGetParamTmpbuf() inbuf.fill < need_size!\n"
                       "<$FMTL_PDF$>FmtLibPdfParserImsGetParamTmpbuf() inbuf.fill = 40.\n"
                       "<$FMTL_PDF$>FmtLibPdfParserImsGetParamTmpbuf() need_size = 60.\n"),
              std::string::npos)
        << err;
}

TEST_F(Converter, ObjectDataPaddingAndLengths) {
    // NumBytes 5: five bytes of data, three of padding, then the next record.
    ImsBuilder ims(640, 480);
    ImsBuilder::Object five = jpeg_object(5);
    // The second object shows that the parser skipped the right number of padding bytes: off by
    // one, it would read this record from the wrong place.
    ims.add(five).add(jpeg_object(16));
    FileParams params;
    Result r = make_pdf({ims_page(ims.finish())}, params, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    const std::string pdf = text_of(r.pdf);
    const std::string five_bytes(five.data.begin(), five.data.end());
    // The length and the stream hold the five data bytes alone; the padding belongs to the IMS
    // stream and must not reach the PDF.
    EXPECT_NE(pdf.find("/Length 5\n>>\nstream\n" + five_bytes + "\nendstream\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Length 16\n"), std::string::npos);

    // A stream cut right after an object's data, short of its padding: the
    // skip stops at the chunk's end and the object is complete.
    ImsBuilder cut(640, 480);
    cut.add(five);
    // The bytes are taken without finish(), so this stream has no trailer either, and the page
    // still has to convert.
    std::vector<uint8_t> bytes = cut.bytes();
    bytes.resize(bytes.size() - 3);
    FileParams params2;
    Result c = make_pdf({ims_page(bytes)}, params2, work_.path());
    ASSERT_EQ(c.code, 0u) << c.failed_call;
    EXPECT_NE(text_of(c.pdf).find("/Length 5\n>>\nstream\n" + five_bytes + "\nendstream\n"),
              std::string::npos);
}

TEST_F(Converter, ImsRefusals) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t code;
        const char* line;
    };
    // Builds a valid stream of one object with a single property changed, so that a refusal can be
    // put down to that change.
    auto with = [](auto change) {
        ImsBuilder ims(640, 480);
        ImsBuilder::Object o = jpeg_object(40);
        change(o);
        ims.add(o);
        return ims.finish();
    };
    ImsBuilder plain(640, 480);
    plain.add(jpeg_object(40));
    // 20 of the 28 header bytes are five whole words; the read of the sixth finds nothing, and the
    // trace gives the fill as 20.
    std::vector<uint8_t> short_header(plain.bytes().begin(), plain.bytes().begin() + 20);
    ImsBuilder imt(640, 480);
    // The four characters are the bytes 2E 69 6D 74; read as a little-endian word they make the
    // 0x746d692e of the expected message.
    imt.bytes()[0] = '.', imt.bytes()[1] = 'i', imt.bytes()[2] = 'm', imt.bytes()[3] = 't';
    imt.add(jpeg_object(40));
    // Values are set just past a limit where there is one, such as 63 bytes for a row of 64
    // pixels. The row-length case reports the same Compression(1) line as an unsupported
    // compression would, and the empty object has a different code because the conversion step
    // refuses it, not the parser.
    const Case cases[] = {
        {"count equal to the objects", plain.finish(1), FMTLIB_PDF_ERR_IMS_COUNT,
         "FmtLibPdfParserImsGetTrailer() NumObjects = 1 ImageCntNum = 1.\n"},
        {"type 4", with([](auto& o) { o.type = 4; }), FMTLIB_PDF_ERR_IMS_OBJECT,
         "FmtLibPdfParserImsGetParam() Object_type = 4.\n"},
        {"type 7", with([](auto& o) { o.type = 7; }), FMTLIB_PDF_ERR_IMS_OBJECT,
         "FmtLibPdfParserImsGetParam() Object_type = 7.\n"},
        {"compression 16", with([](auto& o) { o.compression = 16; }), FMTLIB_PDF_ERR_IMS_OBJECT,
         "FmtLibPdfParserImsGetParameters() Compression(16).\n"},
        {"compression 33", with([](auto& o) { o.compression = 33; }), FMTLIB_PDF_ERR_IMS_OBJECT,
         "FmtLibPdfParserImsGetParameters() Compression(33).\n"},
        {"uncompressed rows shorter than W",
         with([](auto& o) { o.compression = 1, o.row_bytes = 63; }), FMTLIB_PDF_ERR_IMS_OBJECT,
         "FmtLibPdfParserImsGetParameters() Compression(1).\n"},
        {"colour space 1", with([](auto& o) { o.color_space = 1; }), FMTLIB_PDF_ERR_IMS_OBJECT,
         "FmtLibPdfParserImsGetParameters() Color_space(1).\n"},
        {"colour space 2", with([](auto& o) { o.color_space = 2; }), FMTLIB_PDF_ERR_IMS_OBJECT,
         "FmtLibPdfParserImsGetParameters() Color_space(2).\n"},
        {"W 10301", with([](auto& o) { o.w = 10301; }), FMTLIB_PDF_ERR_IMS_OBJECT,
         "FmtLibPdfParserImsGetParameters() W = 10301.\n"},
        {"Sep 256", with([](auto& o) { o.sep[1] = 256; }), FMTLIB_PDF_ERR_IMS_OBJECT,
         "FmtLibPdfParserImsGetParameters() Sep[1] = 256.\n"},
        {"NumBytes 0", with([](auto& o) { o.data.clear(); }), FMTLIB_PDF_ERR_PARAMETER,
         "FmtLibPdfCvtBusy() Image size error(size = 0).\n"},
        {"header cut", short_header, FMTLIB_PDF_ERR_IMS_WORD,
         "FmtLibPdfParserImsGet4Byte() fill = 20.\n"},
        {"IMT stream", imt.finish(), FMTLIB_PDF_ERR_IMS_HEADER,
         "FmtLibPdfParserImsGetHeader() Magic_Number(0x746d692e).\n"},
    };
    for (const Case& c : cases) {
        FileParams params;
        testing::internal::CaptureStderr();
        Result r = make_pdf({ims_page(c.stream)}, params, work_.path());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.code, c.code) << c.name << std::hex << " " << r.code;
        // The message is looked for anywhere in the captured text, since callers further up may
        // trace the same failure again.
        EXPECT_NE(err.find(std::string("<$FMTL_PDF$>") + c.line), std::string::npos)
            << c.name << ": " << err;
    }
}

TEST_F(Converter, UncompressedObjectsGoAsHexDigits) {
    ImsBuilder ims(64, 2);
    ImsBuilder::Object o;
    o.w = 4;
    o.h = 2;
    // Four pixels of three bytes make a row of 12, and two rows make the 24 bytes of data below.
    o.row_bytes = 12;
    o.compression = 1;
    o.color_space = 33;
    // The first row holds 28, 29, 5C and 0A, the parentheses, backslash and line feed: as
    // hexadecimal digits they need no escaping.
    o.data = {0x00, 0x1F, 0xA0, 0xFF, 0x28, 0x29, 0x5C, 0x0A, 1,  2,  3,  4,
              5,    6,    7,    8,    9,    10,   11,   12,   13, 14, 15, 16};
    ims.add(o);
    FileParams params;
    Result r = make_pdf({ims_page(ims.finish())}, params, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    const std::string pdf = text_of(r.pdf);
    // The length counts the encoded form: 24 bytes give 48 digits, and the closing ">" that ends
    // ASCIIHexDecode data makes 49.
    EXPECT_NE(pdf.find("/Filter /ASCIIHexDecode\n/Length 49\n>>\nstream\n"
                       "001FA0FF28295C0A0102030405060708090A0B0C0D0E0F10>\nendstream\n"),
              std::string::npos)
        << pdf;
}

TEST_F(Converter, TwentyFivePagesBreakTheKidsLine) {
    std::vector<Page> pages(25, fake_jpeg_page(100, 100, 100, 300));
    FileParams params;
    Result r = make_pdf(pages, params, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    const std::string pdf = text_of(r.pdf);
    const size_t kids = pdf.find("/Kids [ ");
    ASSERT_NE(kids, std::string::npos);
    // The list is cut off before its closing bracket, so the loop below splits nothing but the
    // references.
    const std::string list = pdf.substr(kids, pdf.find("]\n", kids) - kids);
    std::vector<std::string> lines;
    for (size_t at = 0, nl; at < list.size(); at = nl + 1) {
        // The last line has no line feed. Its end is then npos, which substr takes as "up to the
        // end", and the break keeps nl + 1 from wrapping round to 0 and starting over.
        nl = list.find('\n', at);
        lines.push_back(list.substr(at, nl == std::string::npos ? nl : nl - at));
        if (nl == std::string::npos) {
            break;
        }
    }
    ASSERT_EQ(lines.size(), 3u) << list;
    EXPECT_EQ(lines[0].rfind("/Kids [ 11 0 R ", 0), 0u) << lines[0];
    // A reference such as "11 0 R" holds one capital R and "/Kids" none, so counting the letter
    // counts the pages: 10, 10 and 5.
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), 'R'), 10);
    EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), 'R'), 10);
    EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), 'R'), 5);
    EXPECT_NE(pdf.find("/Count 25\n"), std::string::npos);
}

TEST_F(Converter, ManyObjectsWithoutAWorkFolderFailAtTheFirstSpill) {
    ImsBuilder ims(2480, 3508);
    for (int i = 0; i < 258; ++i) {
        ims.add(jpeg_object(8, (i % 20) * 100, (i / 20) * 100));
    }
    // 30 pages of 258 images make 7740 image objects, more than the cross-reference data kept in
    // memory can take. The rest has to go to a temporary file, and the empty work folder given
    // below makes that write fail.
    std::vector<Page> pages(30, ims_page(ims.finish()));
    FileParams params;
    testing::internal::CaptureStderr();
    Result r = make_pdf(pages, params, "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code, FMTLIB_PDF_ERR_OUTPUT) << r.failed_call;
    EXPECT_NE(err.find("<$FMTL_PDF$>FmtLibPdfDiskWrite() No HDD Error!!!\n"
                       "<$FMTL_PDF$>FmtLibPdfMakerSetXref() HDD Error\n"),
              std::string::npos)
        << err;
    // A page of 259 images is refused.
    ims.add(jpeg_object(8));
    // This time a work folder is given, so the same failure code cannot come from a missing place
    // to spill to.
    FileParams params2;
    r = make_pdf({ims_page(ims.finish())}, params2, work_.path());
    EXPECT_EQ(r.code, FMTLIB_PDF_ERR_OUTPUT);
}

TEST_F(Converter, CreatorIsEscapedAndNonAsciiGoesAsUtf16) {
    FileParams params;
    // The six bytes above 0x7F are the UTF-8 form of U+65E5 and U+672C. One such character is
    // enough to turn the whole string, its ASCII part included, into UTF-16.
    params.creator = "a(b\\c \xE6\x97\xA5\xE6\x9C\xAC)";
    Result r = make_pdf({fake_jpeg_page(100, 100, 100)}, params, work_.path());
    ASSERT_EQ(r.code, 0u);
    const std::string pdf = text_of(r.pdf);
    const std::string utf16 =
        std::string("\xFE\xFF\0a\0\\(\0b\0\\\\\0c\0 \x65\xE5\x67\x2C\0\\)", 23);
    EXPECT_NE(pdf.find("/Creator(" + utf16 + ")/Producer(" + utf16 + ")>>\n"), std::string::npos);
    FileParams ascii;
    // Pure ASCII stays at one byte a character, without a byte order mark, and just the
    // parentheses and the backslash get a backslash in front.
    ascii.creator = "x(y)z\\";
    r = make_pdf({fake_jpeg_page(100, 100, 100)}, ascii, work_.path());
    EXPECT_NE(text_of(r.pdf).find("/Creator(x\\(y\\)z\\\\)/Producer(x\\(y\\)z\\\\)>>\n"),
              std::string::npos);
}

TEST_F(Converter, AFailingDigestEndsFileInitBeforeAnyByte) {
    kv::crypto::FailingCryptoBackend failing(kv::crypto::FailingCryptoBackend::kDigestOpen);
    kv::crypto::ScopedCryptoBackend scoped(failing);
    OpenTask t(work_.path());
    // Protection is switched on because a plain file gets no ID; without it the digest would not
    // be opened here and the failing backend would go unnoticed.
    t.params.password(3, "user", "owner");
    testing::internal::CaptureStderr();
    const uint32_t r = FmtLibPdfFileInit(1, t.task, t.params.get());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, FMTLIB_PDF_ERR_SIGNING);
    // The whole captured text is compared, so one failure gives exactly these two lines, the inner
    // function's first and its caller's after it.
    EXPECT_EQ(err, "<$FMTL_PDF$>FmtLibPdfEncSetFileID: secLib err (startHash)\n"
                   "<$FMTL_PDF$>FmtLibPdfMakerSetParam() set file ID err(-21).\n");
    // Nothing may wait in the output buffer, or the start of a file that was never opened could be
    // handed out later.
    EXPECT_EQ(t.task->pbuf.used, 0);
    // The failed call must not count as an opened file, so starting a page is still out of
    // sequence.
    Page page = fake_jpeg_page(100, 100, 100);
    EXPECT_EQ(FmtLibPdfPageInit(1, t.task, &page.info, &t.inbuf, &t.data, &t.size),
              FMTLIB_PDF_ERR_SEQUENCE);
}

TEST_F(Converter, IdsVectorsAndSeedsComeFromTheSecureGenerator) {
    using kv::crypto::FailingCryptoBackend;
    struct Case {
        const char* name;
        int skip;
        int security, encrypt;
        const char* line;
    };
    // The file ID takes the first draw, an AES vector the next one (the
    // creator is the file's first string), the public-key seed the next.
    const Case cases[] = {
        {"file ID", 0, 1, 3, "FmtLibPdfEncSetFileID: secLib err (random)\n"},
        {"AES vector", 1, 1, 3, "FmtLibPdfEncEncryptStart: SecFmtStartEncryption err(-1)\n"},
        {"public-key seed", 1, 2, 3, "secLib err (random)\n"},
    };
    for (const Case& c : cases) {
        // The skip count is the number of draws that succeed before one fails. With 1 the file ID
        // gets its random bytes, and the failure lands on the vector or, with public-key
        // protection, on the seed.
        FailingCryptoBackend failing(FailingCryptoBackend::kRandom, c.skip);
        kv::crypto::ScopedCryptoBackend scoped(failing);
        FileParams params;
        if (c.security == 1) {
            params.password(c.encrypt, "u", "o");
        } else {
            params.public_key(c.encrypt, {fake_data(100)});
        }
        testing::internal::CaptureStderr();
        Result r = make_pdf({fake_jpeg_page(10, 10, 72)}, params, work_.path());
        const std::string err = testing::internal::GetCapturedStderr();
        // The vector fails in FileInit too, as the creator is already encrypted there and not when
        // the first page comes.
        EXPECT_EQ(r.failed_call, "FmtLibPdfFileInit") << c.name;
        EXPECT_NE(err.find(std::string("<$FMTL_PDF$>") + c.line), std::string::npos)
            << c.name << ": " << err;
    }
    // Two files of the same input: different IDs.
    FileParams a, b;
    a.password(3, "u", "o");
    b.password(3, "u", "o");
    Result ra = make_pdf({fake_jpeg_page(10, 10, 72)}, a, work_.path());
    Result rb = make_pdf({fake_jpeg_page(10, 10, 72)}, b, work_.path());
    const std::string ta = text_of(ra.pdf), tb = text_of(rb.pdf);
    ASSERT_NE(ta.find("/ID [<"), std::string::npos);
    // Of the 40 characters compared, the first six are the common "/ID [<", so a difference has to
    // come from the ID itself.
    EXPECT_NE(ta.substr(ta.find("/ID [<"), 40), tb.substr(tb.find("/ID [<"), 40));
}

TEST_F(Converter, InvalidArgumentsNameTheirFunction) {
    FMTLIBPdfParam* task = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(FmtLibPdfTaskInit(1, nullptr), FMTLIB_PDF_ERR_ARGUMENT);
    // The page limit is checked from both sides: 0 and 8192 are refused, and 8191 at the end of
    // the test is the highest value accepted.
    FMTLIBPdfTaskInitParam zero{&task, 0};
    EXPECT_EQ(FmtLibPdfTaskInit(1, &zero), FMTLIB_PDF_ERR_PARAMETER);
    FMTLIBPdfTaskInitParam too_many{&task, 8192};
    EXPECT_EQ(FmtLibPdfTaskInit(1, &too_many), FMTLIB_PDF_ERR_PARAMETER);
    EXPECT_EQ(FmtLibPdfCancel(1, nullptr), FMTLIB_PDF_ERR_ARGUMENT);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("<$FMTL_PDF$>FmtLibPdfTaskInit() Invalid argument.\n"), std::string::npos);
    EXPECT_NE(err.find("<$FMTL_PDF$>FmtLibPdfMakerInit() Data error(max_pages = 8192).\n"),
              std::string::npos);
    EXPECT_NE(err.find("<$FMTL_PDF$>FmtLibPdfCancel() Invalid argument.\n"), std::string::npos);
    FMTLIBPdfTaskInitParam most{&task, 8191};
    // The refused calls above need no clean-up here; this one succeeds and fills task, so it is
    // paired with FmtLibPdfTaskEnd.
    ASSERT_EQ(FmtLibPdfTaskInit(1, &most), 0u);
    EXPECT_EQ(FmtLibPdfTaskEnd(1, task), 0u);
}

} // namespace
