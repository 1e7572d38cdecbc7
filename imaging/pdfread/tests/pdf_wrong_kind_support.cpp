/*
 * Builds small PDF files in which one object on the reader's way is replaced by something of
 * another kind, together with the codes and the object count the reader must give. Each case
 * supplies the page's own entries and the bodies of the objects from 4 on; the document builder
 * puts the catalogue, the page tree and the page before them. References in the cases are written
 * as fixed numbers, so they hold only as long as the order of the bodies does.
 */
#include "imaging/pdfread/tests/pdf_wrong_kind_support.h"

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"

namespace pdfread_test {

namespace {

// Draws Im0 once, so a page whose contents are followed holds one object, and a page whose
// contents are skipped holds none.
const std::string kDraw = "q 10 0 0 10 0 0 cm /Im0 Do Q";
const std::string kGray = "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray";

// A stream that lost its dictionary: the keyword opens the object's body.
std::string bare_stream(const std::string& data) {
    // No dictionary means no Length either, so nothing tells the reader how much data follows the
    // keyword.
    return "stream\n" + data + "\nendstream";
}

} // namespace

// The entries are pasted into the page's dictionary as they stand, so they have to be complete
// pairs of key and value.
std::string kind_document(const std::string& entries, const std::vector<std::string>& objects) {
    // Position in this list is the object number less one. The Kids entry counts on the page being
    // third.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + entries + " >>"};
    // The first object of a case becomes number 4, the second 5 and the third 6. Leaving one out
    // would move those behind it, and the references in the page entries would then lead
    // elsewhere.
    bodies.insert(bodies.end(), objects.begin(), objects.end());
    return classic_pdf(bodies);
}

// In most cases the contents are object 4 and the image is object 5, and a third object is the one
// that some entry leads to by 6 0 R. In the array [7 4 0 R << /Length 1 >>] the number and the
// dictionary are passed over and 4 0 R is drawn, which gives one node.
std::vector<KindCase> wrong_kind_cases() {
    const std::string images = "/Resources << /XObject << /Im0 5 0 R >> >> ";
    // Two by two pixels of eight-bit gray are four bytes, so the sound image has exactly the data
    // its dictionary calls for.
    const std::string image = stream_body(kGray, std::string(4, '\x80'));
    const std::string content = stream_body("", kDraw);
    // After the objects come the document's code, the page's code and the node count, which is 0
    // when left out. Resources of the wrong kind fail the document, so the page's code in those
    // rows is a filler. A wrong entry inside the resources, such as XObject or ColorSpace, fails
    // only the page. Contents that are no stream are skipped with code 0, but a reference to an
    // object that does not exist gives PDF_E_MISSING. Where the dictionary stands behind a percent
    // sign, the comment runs to the line feed and the stream keyword is the first thing read.
    return {
        {"a page drawn as it should be", images + "/Contents 4 0 R", {content, image}, 0, 0, 1},
        // Contents: the page is read without those that are not streams.
        {"contents that are a bare stream keyword",
         images + "/Contents 4 0 R",
         {bare_stream(kDraw), image},
         0,
         0},
        {"contents whose dictionary is commented out",
         images + "/Contents 4 0 R",
         {"%<< /Length " + std::to_string(kDraw.size()) + " >>\n" + bare_stream(kDraw), image},
         0,
         0},
        {"contents that are a number", images + "/Contents 4 0 R", {"17", image}, 0, 0},
        {"contents that are a dictionary",
         images + "/Contents 4 0 R",
         {"<< /Length 3 >>", image},
         0,
         0},
        {"contents given directly as a name", images + "/Contents /Q", {content, image}, 0, 0},
        {"contents that name a missing object",
         images + "/Contents 9 0 R",
         {content, image},
         0,
         PDF_E_MISSING},
        {"an array with a bare stream keyword before a stream",
         images + "/Contents [6 0 R 4 0 R]",
         {content, image, bare_stream(kDraw)},
         0,
         0,
         1},
        {"an array with a number and a dictionary around a stream",
         images + "/Contents [7 4 0 R << /Length 1 >>]",
         {content, image},
         0,
         0,
         1},
        // XObjects: the named one must be a stream with data.
        {"an image XObject that is a dictionary",
         images + "/Contents 4 0 R",
         {content, "<< " + kGray + " /Length 4 >>"},
         0,
         PDF_E_KIND},
        {"an image XObject that is a bare stream keyword",
         images + "/Contents 4 0 R",
         {content, bare_stream(std::string(4, '\x80'))},
         0,
         PDF_E_KIND},
        {"an XObject that is a number", images + "/Contents 4 0 R", {content, "5"}, 0, PDF_E_KIND},
        // Resources and the dictionaries in them.
        {"resources that are an array",
         "/Resources [5 0 R] /Contents 4 0 R",
         {content, image},
         PDF_E_KIND,
         0},
        {"resources that are a bare stream keyword",
         "/Resources 5 0 R /Contents 4 0 R",
         {content, bare_stream("")},
         PDF_E_KIND,
         0},
        {"an XObject entry that is an array",
         "/Resources << /XObject [5 0 R] >> /Contents 4 0 R",
         {content, image},
         0,
         PDF_E_KIND},
        {"an XObject entry that is a bare stream keyword",
         "/Resources << /XObject 6 0 R >> /Contents 4 0 R",
         {content, image, bare_stream("")},
         0,
         PDF_E_KIND},
        {"a ColorSpace entry that is a number",
         "/Resources << /ColorSpace 7 >> /Contents 4 0 R",
         {stream_body("", "/CS0 cs")},
         0,
         PDF_E_KIND},
        {"a ColorSpace entry that is an array",
         "/Resources << /ColorSpace [/DeviceGray] >> /Contents 4 0 R",
         {stream_body("", "/CS0 cs"), image},
         0,
         PDF_E_KIND},
        {"an ICC profile that is a bare stream keyword",
         images + "/Contents 4 0 R",
         {content,
          stream_body("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                      "/ColorSpace [/ICCBased 6 0 R]",
                      std::string(4, '\x80')),
          bare_stream("/N 1")},
         0,
         PDF_E_SYNTAX},
        // The thumbnail: a reference to a stream with data.
        {"a thumbnail that is a bare stream keyword",
         images + "/Contents 4 0 R /Thumb 6 0 R",
         {content, image, bare_stream(std::string(4, '\x80'))},
         0,
         PDF_E_KIND},
        {"a thumbnail that is a number",
         images + "/Contents 4 0 R /Thumb 6 0 R",
         {content, image, "3"},
         0,
         PDF_E_KIND},
        // What a stream's dictionary leads to.
        {"a Length that is a bare stream keyword",
         images + "/Contents 4 0 R",
         {"<< /Length 6 0 R >>\nstream\n" + kDraw + "\nendstream", image, bare_stream("")},
         0,
         PDF_E_KIND},
        {"DecodeParms that are a number",
         images + "/Contents 4 0 R",
         {"<< /Filter /FlateDecode /DecodeParms 3 /Length 2 >>\nstream\nxx\nendstream", image},
         0,
         PDF_E_KIND},
        {"DecodeParms that are a bare stream keyword",
         images + "/Contents 4 0 R",
         {"<< /Filter /FlateDecode /DecodeParms 6 0 R /Length 2 >>\nstream\nxx\nendstream", image,
          bare_stream("")},
         0,
         PDF_E_KIND},
        {"a Filter that is a dictionary",
         images + "/Contents 4 0 R",
         {"<< /Filter << >> /Length 2 >>\nstream\nxx\nendstream", image},
         0,
         PDF_E_UNSUPPORTED},
    };
}

} // namespace pdfread_test
