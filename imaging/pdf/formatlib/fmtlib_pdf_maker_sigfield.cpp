// The maker's side of a signature field: the AcroForm, the widget on its
// page and, with an appearance image, the four form XObjects that show it
// upright and centred in the field's rectangle.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "imaging/pdf/formatlib/fmtlib_pdf_maker.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"
#include "imaging/pdf/pdf_text.h"

namespace {

// Writes the objects of a signature field: the AcroForm, the widget with its two arrays, and an
// optional appearance made of one image and four nested forms. FmtLibPdfMakerSetSigParam checks
// and stores the request first. The appearance is built from the inside out, image and blank layer
// before N2's parents, since a later object names earlier ones by the numbers kept in m->sig: the
// second level names n0 and n2, the top names the second, the widget names the top. Rectangles use
// the size and rotation stored when the signed page was written. A result of 5 asks for another
// call with more room.
constexpr int32_t kAppeaPiece = 1024;

// Opens a form XObject whose stream follows; the image status marks it as
// being written so that the image trailer can close it.
int32_t open_form(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    // Resets the page and image state, including the image table, so a form may be opened only
    // when the current page is finished. It also clears the hex flag, which keeps the trailer from
    // adding an end mark to the form's content.
    FmtLibPdfMakerPageParam(m);
    int32_t n = FmtLibPdfMakerOpenObject(m, pbuf, 0, true);
    if (n < 0) {
        return n;
    }
    m->image.status = 1;
    m->image.objno = n;
    // A declared length of 0 makes the trailer write the measured length as a separate object, the
    // one the form's dictionary points to, and skips the comparison with an announced size.
    m->image.declared = 0;
    return n;
}

// What every form of the appearance begins with: the arguments, an
// appearance to show, and the room its object takes. 1 when the form is to
// be written now, else the step's answer (0 without an appearance).
int form_ready(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const char* who) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("%s() Data error(pparam, pbuf).\n", who);
        return -3;
    }
    if (!m->appea_on) {
        return 0;
    }
    // A form is written whole in one call and has no way to resume, so twice the usual headroom is
    // asked for up front. On 5 nothing has been written yet.
    return FmtLibPdfMakerRoom(pbuf) < 2 * kFmtLibPdfHeadroom ? 5 : 1;
}

// A form XObject: opened (its number into `objno`), its dictionary up to
// "stream" written by `dictionary` (which may name the length object, the
// next number), its content stream, and its end with the length.
template <class Dictionary>
int write_form(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t& objno, Dictionary dictionary,
               const char* content) {
    int32_t n = open_form(m, pbuf);
    if (n < 0) {
        return int(n);
    }
    objno = n;
    // The dictionary is a callback and not a ready text because it names last_obj + 1 as its
    // length object, and that number is right only once the form itself has been opened.
    if (int r = dictionary(); r < 0) {
        return r;
    }
    // The start is taken after the dictionary has written "stream", so the measured length covers
    // the content alone. Status 2 stands in for a data call, which the trailer would otherwise
    // require.
    m->image.stream_start = m->position;
    m->image.status = 2;
    if (FmtLibPdfMakerPutWordMain(m, pbuf, content, n, 3, 1, 1) < 0) {
        return -4;
    }
    return FmtLibPdfMakerImageTrailer(m, pbuf);
}

// The field's rectangle in points, for the forms and the widget.
int field_rect(FMTLIBPdfMakerParam* m, double rect[4], const char* who) {
    // The size and rotation were stored by FmtLibPdfMakerPagePage when it wrote the signed page,
    // so that page must exist before a rectangle is asked for.
    const double media[2] = {m->sig.media_w, m->sig.media_h};
    if (FmtLibPdfMakerCnvRectangle(rect, &m->sig.rect, m->sig.rotate, media) < 0) {
        FmtLibPdfTrace("%s() FmtLibPdfMakerCnvRectangle() err.\n", who);
        return -3;
    }
    return 0;
}

// A form of the second or top level: one layer or two, identity placement.
int level_form(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const char* who, bool top) {
    if (int r = form_ready(m, pbuf, who); r != 1) {
        return r;
    }
    double rect[4];
    if (int r = field_rect(m, rect, who); r < 0) {
        return r;
    }
    auto dictionary = [&] {
        int r = FmtLibPdfMakerPutText(m, pbuf,
                                      "/Type /XObject\n/Subtype /Form\n/Length %d 0 R\n"
                                      "/Resources <<\n/XObject <<\n",
                                      m->last_obj + 1);
        // The top form draws the second level under the name /FRM, and the second level draws /n0
        // and /n2. These names have to match the ones used in the content texts below.
        if (r == 0 && top) {
            r = FmtLibPdfMakerPutText(m, pbuf, "/FRM %d 0 R\n", m->sig.second_objno);
        } else if (r == 0) {
            r = FmtLibPdfMakerPutText(m, pbuf, "/n0 %d 0 R\n/n2 %d 0 R\n", m->sig.n0_objno,
                                      m->sig.n2_objno);
        }
        RstPDFText t;
        t.add(">>\n/ProcSet [ /PDF ]\n>>\n"
              "/Matrix [ 1.00 0.00 0.00 1.00 0.00 0.00 ]\n"
              "/BBox [ 0.00 0.00 ");
        // The box starts at the origin and has just the size of the field. The widget's rectangle
        // has the same size, so a viewer shows the form without scaling it.
        t.fixed(rect[2] - rect[0], 0, 2).add(' ').fixed(rect[3] - rect[1], 0, 2);
        t.add(" ]\n/FormType 1\n>>\nstream\n");
        return r < 0 ? r : FmtLibPdfMakerPutText(m, pbuf, "%s", t.str().c_str());
    };
    // On the second level n0 is drawn first and n2 over it. The chosen reference also receives the
    // new object's number, which the next level up, or the widget, will name.
    return write_form(m, pbuf, top ? m->sig.top_objno : m->sig.second_objno, dictionary,
                      top ? "q\n1.00 0 0 1.00 0.00 0.00 cm\n/FRM Do\nQ\n"
                          : "q\n1.00 0 0 1.00 0.00 0.00 cm\n/n0 Do\nQ\n"
                            "q\n1.00 0 0 1.00 0.00 0.00 cm\n/n2 Do\nQ\n");
}

// An object whose dictionary the signer makes (the AcroForm, the widget),
// written over calls as the room allows: `open` writes its start when the
// maker is between images (0, or 5 while the room is short), `read` runs
// the signer's dictionary into the free room (the signer's result), and
// the object is closed. 5 while more is to come, 0 once it is written.
template <class Open, class Read>
int signer_object(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const char* who, const char* read_who,
                  Open open, Read read) {
    // read_status keeps the place between calls: 0 before the object is opened, 1 while the
    // signer's dictionary is being read, 2 when just the closing is left. The AcroForm and the
    // widget share it, so one must be finished before the other is begun.
    if (m->sig.read_status == 0) {
        if (m->image.status == 1 || m->image.status == 2) {
            FmtLibPdfTrace("%s() Sequence(Image status = %d).\n", who, m->image.status);
            return -2;
        }
        // When `open` answers 5 the status stays 0 and it runs again from its start. It therefore
        // must not write anything before it has found enough room.
        if (int r = open(); r != 0) {
            return r;
        }
        m->sig.read_status = 1;
    }
    if (m->sig.read_status == 1) {
        // The signer writes straight into the free part of the buffer, and FmtLibPdfMakerTakeRoom
        // then accounts for the n bytes. A nonzero answer leaves the status at 1, so the next call
        // carries on reading without opening the object again.
        FMTLIBPdfRoom room = FmtLibPdfMakerFreeRoom(pbuf);
        int32_t n = 0;
        int r = read(&room, &n);
        if (r < 0) {
            FmtLibPdfTrace("%s() %s err.\n", who, read_who);
            return r;
        }
        if (r = FmtLibPdfMakerTakeRoom(m, pbuf, r, n); r != 0) {
            return r;
        }
        m->sig.read_status = 2;
    }
    if (m->sig.read_status != 2) {
        FmtLibPdfTrace("%s() Unknown Dic Read Status(status = %d).\n", who, m->sig.read_status);
        return -2;
    }
    // Status 2 is already set, so after a 5 here the next call goes directly to the closing text.
    if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
        return 5;
    }
    m->sig.read_status = 0;
    return FmtLibPdfMakerPutText(m, pbuf, ">>\nendobj\n");
}

} // namespace

// Takes over the signature request: hands it to the signer, then stores page and rectangle, and
// the appearance image if there is one. Without an appearance the result is 0 and the form steps
// later do nothing. Both `file` and its sig_param must be set, as they are read without a test.
int FmtLibPdfMakerSetSigParam(FMTLIBPdfMakerParam* m, const FMTLIBPdfFileParam* file) {
    const FMTLIBPdfSigParam* sig = file->sig_param;
    int r = FmtLibPdfSigInitInfo(m->sig.hdl, sig, file->tib, file->time);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerSetSigParam() FmtLibPdfSigInitInfo error.\n");
        return r;
    }
    m->sign_on = true;
    // Pages count from 1. This compares with the largest number of pages the maker accepts;
    // whether the page was really written is tested when the widget is opened.
    if (sig->Page < 1 || sig->Page > m->max_pages) {
        FmtLibPdfTrace("FmtLibPdfMakerSetSigParam() Page error(sig_param->Page = %d).\n",
                       sig->Page);
        FmtLibPdfTrace("FmtLibPdfMakerSetSigParam() Page error(max_pages = %d).\n", m->max_pages);
        return -3;
    }
    m->sig.pageNum = sig->Page;
    m->sig.rect = sig->rect;
    const FMTLIBPdfAppea* a = sig->Appea;
    if (!a) {
        return 0;
    }
    m->appea_on = true;
    if (!a->filename) {
        FmtLibPdfTrace(
            "FmtLibPdfMakerSetSigParam() Data error(fileparam->sig_param->Appea->filename).\n");
        return -3;
    }
    if (a->rotate != 0) {
        FmtLibPdfTrace(
            "FmtLibPdfMakerSetSigParam() Data error(fileparam->sig_param->Appea.rotate).\n");
        return -3;
    }
    const FMTLIBPdfAppeaImage* im = a->image;
    // Compression 7 is the one accepted here, and it is passed on below as 32, which the image
    // header writes as /DCTDecode. The appearance file must therefore hold JPEG data, which is
    // copied without being decoded.
    if (!im || im->compression != 7) {
        FmtLibPdfTrace("FmtLibPdfMakerSetSigParam() compression = %d.\n",
                       im ? im->compression : -1);
        return -3;
    }
    if (im->BitsPerComponent != 8) {
        FmtLibPdfTrace("FmtLibPdfMakerSetSigParam() BitsPerComponent = %d.\n",
                       im->BitsPerComponent);
        return -3;
    }
    // Translates the request's colour numbers into the maker's: one component becomes 18, written
    // as /DeviceGray, and three become 39, written as /DeviceRGB. A colour number that does not
    // fit its component count is refused.
    int cs = 0;
    if (im->ColorSpace == 1 && im->ComponentsPerPixel == 1) {
        cs = 18;
    } else if (im->ColorSpace == 2 && im->ComponentsPerPixel == 3) {
        cs = 39;
    } else {
        FmtLibPdfTrace("FmtLibPdfMakerSetSigParam() ColorSpace = %d.\n", im->ColorSpace);
        FmtLibPdfTrace("FmtLibPdfMakerSetSigParam() ComponentsPerPixel = %d.\n",
                       im->ComponentsPerPixel);
        return -3;
    }
    m->sig.appea_file = a->filename;
    FMTLIBPdfImageParam& p = m->sig.appea_image;
    p = {};
    p.kind = 1;
    p.width = im->width;
    p.height = im->height;
    p.bits = 8;
    p.compression = 32;
    p.color_space = uint8_t(cs);
    // With 255 in these bytes, the image header finds no white point to write for either colour
    // code.
    std::memset(p.white, 255, 3);
    p.place_width = im->width;
    p.place_height = im->height;
    // A nonzero size is announced in the image's dictionary, and the trailer compares it with the
    // bytes actually read from the file. If the file has a different length, the image step ends
    // with -3.
    p.length = im->size;
    return 0;
}

// Converts a rectangle given in 1/2540 inch, as seen on the displayed page, into PDF points on the
// unrotated page. x and y count from the left and top edges; a negative value counts from the
// right or bottom edge instead. The output is lower left corner, then upper right, and stays
// untouched when the call fails.
int FmtLibPdfMakerCnvRectangle(double pdf[4], const FMTLIBPdfRect* user, int rotate,
                               const double media[2]) {
    if (!pdf) {
        FmtLibPdfTrace("FmtLibPdfMakerCnvRectangle() Data error(pdfRect).\n");
        return -3;
    }
    if (!user) {
        FmtLibPdfTrace("FmtLibPdfMakerCnvRectangle() Data error(userRect).\n");
        return -3;
    }
    if (!media) {
        FmtLibPdfTrace("FmtLibPdfMakerCnvRectangle() Data error(mediasize).\n");
        return -3;
    }
    const double k = 72.0 / 2540;
    // The sign has been used up in choosing the edge, so just the distance is kept. On a page 612
    // points wide, x = -2540 with a width of 5080 gives 612 - 72 - 144 = 396 for the left side.
    const double X = std::fabs(user->x * k), Y = std::fabs(user->y * k);
    const double W = user->width * k, H = user->height * k;
    const double MW = media[0], MH = media[1];
    const bool xp = user->x >= 0, yp = user->y >= 0;
    double x1, x2, y1, y2;
    switch (rotate) {
    // Unrotated, y is turned over because PDF counts from the bottom. With 2540 for x and y, 5080
    // by 1270 in size and media of 612 by 792, the result is 72, 684, 216, 720.
    case 0:
        x1 = xp ? X : MW - X - W;
        y1 = yp ? MH - Y - H : Y;
        x2 = x1 + W;
        y2 = y1 + H;
        break;
    // A quarter turn clockwise brings the page's lower left corner to the top left of the display.
    // Displayed x then runs up the page and displayed y runs across it, so width and height change
    // places. The same rectangle becomes 72, 72, 108, 216.
    case 90:
        x1 = yp ? Y : MW - Y - H;
        y1 = xp ? X : MH - X - W;
        x2 = x1 + H;
        y2 = y1 + W;
        break;
    // Upside down, the displayed top left is the page's lower right corner, so both edges swap
    // while width and height keep their roles.
    case 180:
        x1 = xp ? MW - X - W : X;
        y1 = yp ? Y : MH - Y - H;
        x2 = x1 + W;
        y2 = y1 + H;
        break;
    // Here the displayed top left is the page's upper right corner: displayed x runs down the page
    // and displayed y runs leftwards, again with width and height exchanged.
    case 270:
        x1 = yp ? MW - Y - H : Y;
        y1 = xp ? MH - X - W : X;
        x2 = x1 + H;
        y2 = y1 + W;
        break;
    default:
        FmtLibPdfTrace("FmtLibPdfMakerCnvRectangle() Rotate error(rotate = %d).\n", rotate);
        return -3;
    }
    pdf[0] = x1;
    pdf[1] = y1;
    pdf[2] = x2;
    pdf[3] = y2;
    return 0;
}

// Writes the AcroForm over as many calls as the room demands, or returns 0 at once when nothing is
// to be signed. The dictionary's text comes from the signer.
int FmtLibPdfMakerFileForm(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerFileForm() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (!m->sign_on) {
        return 0;
    }
    auto open = [&]() -> int {
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            return 5;
        }
        int32_t n = FmtLibPdfMakerOpenObject(m, pbuf, 0, true);
        if (n < 0) {
            return int(n);
        }
        m->sig.acroform_objno = n;
        return 0;
    };
    FMTLIBPdfEncHdl* enc = m->encrypt_on ? m->enc : nullptr;
    // Object 4 is the array that FmtLibPdfMakerFileAnnot writes under this fixed number, so the
    // form can name it whichever of the two is written first.
    const FMTLIBPdfObjInfo fields{4, 0};
    return signer_object(m, pbuf, "FmtLibPdfMakerFileForm", "FmtLibPdfSigReadFieldDic", open,
                         [&](FMTLIBPdfRoom* room, int32_t* n) {
                             // Built inside the callback because the object's number is known only
                             // after `open` has run. It is kept in m->sig so that a later call,
                             // which does not open again, still finds it.
                             const FMTLIBPdfObjInfo self{m->sig.acroform_objno, 0};
                             return FmtLibPdfSigReadFieldDic(m->sig.hdl, room, n, enc, &fields,
                                                             &self);
                         });
}

// Copies the appearance image from disk into an image object, continuing where it stopped after
// each 5. The image status serves as its memory: 0 means the file is still to be opened, 1 or 2
// that copying is under way. Once it has returned 0 it must not be called again, as status 3 would
// start the image anew.
int FmtLibPdfMakerFileAppeaData(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerFileAppeaData() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (!m->appea_on) {
        return 0;
    }
    // Status 3 is what the last page image left behind. Resetting it makes this call begin with
    // the header instead of reading from a file that is not open.
    if (m->image.status == 3) {
        FmtLibPdfMakerPageParam(m);
    }
    if (m->image.status == 0) {
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            return 5;
        }
        int r = FmtLibPdfDiskOpen(m->appea_disk, m->sig.appea_file);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerFileAppeaData() DiskOpen err\n");
            return r;
        }
        r = FmtLibPdfMakerImageHeader(m, pbuf, &m->sig.appea_image);
        if (r < 0) {
            return r;
        }
        // Kept outside the image state because opening the next form clears that state, and N2
        // needs the number to name the image.
        m->sig.im0_objno = m->image.objno;
        return 5;
    }
    uint8_t piece[kAppeaPiece];
    for (;;) {
        // Room for a full piece is required before reading. The file is read in sequence, so bytes
        // already taken from it could not be fetched again if they did not fit.
        if (FmtLibPdfMakerImageDataFits(m, pbuf, kAppeaPiece) < kAppeaPiece) {
            return 5;
        }
        int n = FmtLibPdfDiskRead(m->appea_disk, piece, kAppeaPiece);
        if (n < 0) {
            return n;
        }
        if (n == 0) {
            break;
        }
        int r = FmtLibPdfMakerImageData(m, pbuf, piece, n);
        if (r < 0) {
            return r;
        }
    }
    if (m->image.status == 1) {
        // An empty file: the trailer's length check refuses it.
        m->image.status = 2;
    }
    int r = FmtLibPdfMakerImageTrailer(m, pbuf);
    FmtLibPdfDiskClose(m->appea_disk);
    return r;
}

// Writes the bottom layer, which paints nothing: a percent sign starts a comment in a content
// stream. Its box is a fixed 100 by 100 and does not depend on the field's rectangle.
int FmtLibPdfMakerFileN0(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (int r = form_ready(m, pbuf, "FmtLibPdfMakerFileN0"); r != 1) {
        return r;
    }
    auto dictionary = [&] {
        return FmtLibPdfMakerPutText(
            m, pbuf,
            "/Type /XObject\n/Subtype /Form\n/Length %d 0 R\n/Resources <<\n"
            "/ProcSet [ /PDF ]\n>>\n"
            "/Matrix [ 1.00 0.00 0.00 1.00 0.00 0.00 ]\n"
            "/BBox [ 0.00 0.00 100.00 100.00 ]\n/FormType 1\n>>\nstream\n",
            m->last_obj + 1);
    };
    return write_form(m, pbuf, m->sig.n0_objno, dictionary, "% DSBlank\n");
}

// Writes the layer that shows the image. The content draws it at its pixel size, and the form's
// matrix scales, turns and moves it into the field. The image must already have been written,
// since its object number is used here.
int FmtLibPdfMakerFileN2(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (int r = form_ready(m, pbuf, "FmtLibPdfMakerFileN2"); r != 1) {
        return r;
    }
    double rect[4];
    if (int r = field_rect(m, rect, "FmtLibPdfMakerFileN2"); r < 0) {
        return r;
    }
    // The fit: the image keeps its aspect, turns against the page's rotation
    // so that it stands upright as displayed, and sits in the middle.
    const double RW = rect[2] - rect[0], RH = rect[3] - rect[1];
    const double w = m->sig.appea_image.width, h = m->sig.appea_image.height;
    const int rot = ((m->sig.rotate % 360) + 360) % 360;
    // Cosine and sine of the page's rotation, written out because just the four quarter turns
    // occur. This keeps them exact, where computed values would leave tiny remainders in the
    // matrix.
    const double c = rot == 0 ? 1 : rot == 180 ? -1 : 0;
    const double s = rot == 90 ? 1 : rot == 270 ? -1 : 0;
    // A and B are the width and height of the image after turning, so for 90 and 270 they are
    // swapped. The smaller ratio fits both ways: a 200 by 100 image in a field of 144 by 36 gets
    // min(0.72, 0.36) = 0.36, and tx is (144 - 72) / 2 = 36.
    const double A = std::fabs(c) * w + std::fabs(s) * h;
    const double B = std::fabs(s) * w + std::fabs(c) * h;
    double k = RW / A < RH / B ? RW / A : RH / B;
    k = k > 1000 ? 1000 : k < 0.0001 ? 0.0001 : k;
    double tx = (RW - A * k) / 2, ty = (RH - B * k) / 2;
    // Turning about the origin swings the image out to the left or below, and these shifts bring
    // it back into the field. For the same field at 90 degrees the box is 36 by 144, and tx grows
    // from 0 to 100 * 0.36 = 36 while ty stays 36. The image then covers 0 to 36 across and 36 to
    // 108 up.
    if (rot < 90) {
        tx += s * h * k;
    } else if (rot < 180) {
        tx += (s * h - c * w) * k;
        ty -= c * h * k;
    } else if (rot < 270) {
        tx -= c * w * k;
        ty -= (c * h + s * w) * k;
    } else {
        ty -= s * w * k;
    }
    // + 0.0 turns a negative zero into zero.
    const double a = k * c + 0.0, b = k * s + 0.0, cc = -k * s + 0.0, d = k * c + 0.0;
    const bool color = m->sig.appea_image.color_space == 39;
    auto dictionary = [&] {
        int r = FmtLibPdfMakerPutText(m, pbuf,
                                      "/Type /XObject\n/Subtype /Form\n/Length %d 0 R\n/Name /FRM\n"
                                      "/Resources <<\n/XObject <<\n/Im0 %d 0 R\n>>\n%s>>\n",
                                      m->last_obj + 1, m->sig.im0_objno,
                                      color ? "/ProcSet [ /PDF /ImageC ]\n"
                                            : "/ProcSet [ /PDF /ImageB ]\n");
        if (r < 0) {
            return r;
        }
        RstPDFText t;
        t.add("/Matrix [ ");
        for (double v : {a, b, cc, d, tx + 0.0, ty + 0.0}) {
            t.fixed(v, 4, 6).add(' ');
        }
        // The box is given in the form's own units, before the matrix applies, so it is the
        // image's pixel size and not the size of the field.
        t.add("]\n/BBox [ 0.00 0.00 ").number(int(w)).add(".00 ").number(int(h));
        t.add(".00 ]\n/FormType 1\n>>\nstream\n");
        return FmtLibPdfMakerPutText(m, pbuf, "%s", t.str().c_str());
    };
    char content[96];
    // PDF draws an image into a unit square, so this scales it to its pixel size and fills the
    // form's box exactly.
    std::snprintf(content, sizeof content, "q\n%d.00 0 0 %d.00 0.00 0.00 cm\n/Im0 Do\nQ\n", int(w),
                  int(h));
    return write_form(m, pbuf, m->sig.n2_objno, dictionary, content);
}

// Needs the numbers of n0 and n2, so both layers have to be written before it.
int FmtLibPdfMakerFileSecondLv(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    return level_form(m, pbuf, "FmtLibPdfMakerFileSecondLv", false);
}

// Comes after the second level, which it names. Its own number is the one the widget uses as the
// appearance.
int FmtLibPdfMakerFileTopLv(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    return level_form(m, pbuf, "FmtLibPdfMakerFileTopLv", true);
}

// Writes the field's and the widget's arrays and then the widget itself, over several calls if the
// room is short. It has to follow the signed page and, with an appearance, the top form.
int FmtLibPdfMakerFileAnnot(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerFileAnnot() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (!m->sign_on) {
        return 0;
    }
    // The field's array (4) and the widget's (5) name the widget, which
    // follows them.
    auto open = [&]() -> int {
        if (m->sig.pageNum > m->page_num) {
            FmtLibPdfTrace("FmtLibPdfMakerFileAnnot() Page error(sig.pageNum = %d).\n",
                           m->sig.pageNum);
            FmtLibPdfTrace("FmtLibPdfMakerFileAnnot() Page error(page.num = %d).\n", m->page_num);
            return -3;
        }
        // This test stands before the arrays, so a retry after 5 cannot write objects 4 and 5
        // twice.
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            return 5;
        }
        int32_t r = 0;
        for (int32_t fixed : {4, 5}) {
            r = r < 0 ? r : FmtLibPdfMakerOpenObject(m, pbuf, fixed, false);
            // The fixed numbers 4 and 5 do not move last_obj, so both arrays name the same next
            // number. The widget gets that number because it is the next object opened without a
            // fixed one.
            r = r < 0 ? r : FmtLibPdfMakerPutText(m, pbuf, "[ %d 0 R ]\nendobj\n", m->last_obj + 1);
        }
        int32_t n = r < 0 ? r : FmtLibPdfMakerOpenObject(m, pbuf, 0, true);
        if (n < 0) {
            return int(n);
        }
        m->sig.widget_objno = n;
        return 0;
    };
    auto read = [&](FMTLIBPdfRoom* room, int32_t* n) {
        double rect[4];
        if (field_rect(m, rect, "FmtLibPdfMakerFileAnnot") < 0) {
            return -3;
        }
        FMTLIBPdfEncHdl* enc = m->encrypt_on ? m->enc : nullptr;
        // The page table starts at 0 and pageNum at 1, hence the subtraction. Object 6 is passed
        // as the value under its fixed number, and an appearance number of 0 stands for having
        // none.
        const FMTLIBPdfObjInfo page{m->page_objno_tbl[m->sig.pageNum - 1], 0}, value{6, 0},
            appea{m->appea_on ? m->sig.top_objno : 0, 0}, self{m->sig.widget_objno, 0};
        return FmtLibPdfSigReadAnnotDic(m->sig.hdl, room, n, enc, &page, &value, &appea, rect,
                                        &self);
    };
    return signer_object(m, pbuf, "FmtLibPdfMakerFileAnnot", "FmtLibPdfSigReadAnnotDic", open,
                         read);
}
