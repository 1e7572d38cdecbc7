// The JBIG engine's encoder: context templates, typical prediction and the
// arithmetic coder, writing stripe data ended by ESC SDNORM.
#include <cstring>

#include "imaging/bilevel/jbig_engine.h"
#include "imaging/bilevel/jbig_templates.h"

namespace {

// Turns packed pixel lines into arithmetic-coded stripes and passes each byte to the caller's
// callback. A caller optionally writes the header, calls begin, feeds one line per call and then
// calls end; the state field refuses other orders. Each line is masked, compared with the line
// above and, if it differs, coded pixel by pixel. Finished bytes pass from byte_out through emit,
// which holds back zeros. The coder registers live in the plane record between lines and start
// afresh at each stripe.
constexpr uint32_t kDataStates[] = {RST_JBIG_ENC_AFTER_SDNORM, RST_JBIG_ENC_START,
                                    RST_JBIG_ENC_STRIPE};

bool in_data_state(const RstJBIGEngine* e) {
    for (uint32_t s : kDataStates)
        if (e->state == s)
            return true;
    return false;
}

void put(RstJBIGEngine* e, uint8_t byte) {
    e->put_byte(e, byte, e->user);
}

// The output filter: zero bytes are held back until a non-zero byte follows,
// so no stripe's data ends in 0x00; every 0xFF is stuffed with a 0x00.
void emit(RstJBIGEngine* e, RstJBIGPlane& pl, int32_t value) {
    // A negative value is the empty buffer of a fresh stripe, so the first byte_out has nothing to
    // write.
    if (value < 0)
        return;
    if (value == 0) {
        ++pl.zeros;
        return;
    }
    for (; pl.zeros; --pl.zeros)
        put(e, 0);
    put(e, static_cast<uint8_t>(value));
    if (value == 0xFF)
        put(e, 0);
}

// A later carry can still change the newest byte and any 0xFF bytes after it, so they wait in
// buffer and sc. With buffer 0x41, sc 2 and t 0x123, the carry sends 0x42, 0x00, 0x00 and leaves
// 0x23 waiting; with t 0x23 it would send 0x41, 0xFF, 0xFF.
void byte_out(RstJBIGEngine* e, RstJBIGPlane& pl) {
    uint32_t t = pl.c >> 19;
    if (t > 0xFF) {
        if (pl.buffer >= 0)
            emit(e, pl, (pl.buffer + 1) & 0xFF);
        for (; pl.sc; --pl.sc)
            emit(e, pl, 0);
        pl.buffer = static_cast<int32_t>(t & 0xFF);
    } else if (t == 0xFF) {
        ++pl.sc;
    } else {
        emit(e, pl, pl.buffer);
        for (; pl.sc; --pl.sc)
            emit(e, pl, 0xFF);
        pl.buffer = static_cast<int32_t>(t);
    }
    pl.c &= 0x7FFFF;
}

// The coder of one line: A, C and CT live in registers while the line is
// coded and go back to the plane record for BYTEOUT and at the end.
struct Encoder {
    RstJBIGEngine* e;
    RstJBIGPlane* pl;
    uint8_t* contexts;
    uint32_t a, c, ct;

    Encoder(RstJBIGEngine* engine, RstJBIGPlane& plane)
        : e(engine), pl(&plane), contexts(plane.contexts), a(plane.a), c(plane.c), ct(plane.ct) {}
    void finish() {
        pl->a = a;
        pl->c = c;
        pl->ct = ct;
    }

    // The interval is split into A - Qe below and Qe above, and the more probable symbol takes the
    // larger part. With A 0x8100 and Qe 0x5000 the lower part is 0x3100, so the MPS moves up: C
    // grows by 0x3100 and A becomes 0x5000. One doubling then brings A back to 0x8000 or more.
    inline uint32_t operator()(uint32_t cx, uint32_t pix) {
        uint8_t& st = contexts[cx];
        const RstJBIGProbState& ps = rst_jbig_prob_table[st & 0x7F];
        uint32_t mps = st >> 7;
        a -= ps.qe;
        if (pix == mps) {
            if (a >= 0x8000)
                return pix;
            if (a < ps.qe) {
                c += a;
                a = ps.qe;
            }
            st = static_cast<uint8_t>((mps << 7) | ps.nmps);
        } else {
            if (a >= ps.qe) {
                c += a;
                a = ps.qe;
            }
            if (ps.swtch)
                mps ^= 1;
            st = static_cast<uint8_t>((mps << 7) | ps.nlps);
        }
        do {
            a <<= 1;
            c <<= 1;
            if (--ct == 0) {
                // byte_out strips the extracted bits from the plane's copy of C, so C must be
                // stored before the call and reloaded after it.
                pl->c = c;
                byte_out(e, *pl);
                c = pl->c;
                ct = 8;
            }
        } while (a < 0x8000);
        return pix;
    }
};

void flush(RstJBIGEngine* e, RstJBIGPlane& pl) {
    // Picks a value inside the final interval with many trailing zero bits, which emit can then
    // drop. For C 0x12345 and A 0x9000, t is 0x10000, below C, so 0x18000 is used.
    uint32_t t = (pl.a - 1 + pl.c) & 0xFFFF0000u;
    pl.c = t < pl.c ? t + 0x8000 : t;
    pl.c <<= pl.ct;
    if (pl.c >= 0x8000000) {
        if (pl.buffer >= 0)
            emit(e, pl, (pl.buffer + 1) & 0xFF);
        for (; pl.sc; --pl.sc)
            emit(e, pl, 0);
    } else {
        emit(e, pl, pl.buffer);
        for (; pl.sc; --pl.sc)
            emit(e, pl, 0xFF);
    }
    emit(e, pl, (pl.c >> 19) & 0xFF);
    emit(e, pl, (pl.c >> 11) & 0xFF);
}

} // namespace

uint32_t rst_jbig_enc_write_header(RstJBIGEngine* e) {
    if (e->error)
        return e->error;
    if (e->state != RST_JBIG_ENC_INIT)
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    if (uint32_t err = rst_jbig_validate(e))
        return rst_jbig_set_error(e, err);
    uint8_t bih[RST_JBIG_BIH_SIZE];
    rst_jbig_make_bih(e, bih);
    for (uint8_t b : bih)
        put(e, b);
    e->state = RST_JBIG_ENC_HEADER;
    return e->error;
}

uint32_t rst_jbig_enc_begin(RstJBIGEngine* e) {
    if (e->error)
        return e->error;
    // Starting straight from the initial state leaves the header unwritten, so the fields are
    // validated here instead.
    if (e->state == RST_JBIG_ENC_INIT) {
        e->state = RST_JBIG_ENC_HEADER;
        if (uint32_t err = rst_jbig_validate(e))
            return rst_jbig_set_error(e, err);
    }
    if (e->state != RST_JBIG_ENC_HEADER)
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    e->state = RST_JBIG_ENC_START;
    return 0;
}

uint32_t rst_jbig_enc_put_line(RstJBIGEngine* e, const uint8_t* line) {
    if (e->error)
        return e->error;
    if (!in_data_state(e))
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    if (rst_jbig_done(e))
        return 0;
    RstJBIGPlane& pl = e->planes[e->plane];
    if (e->y == 0)
        e->state = RST_JBIG_ENC_START;
    if (e->y % e->l0 == 0) {
        rst_jbig_restart_plane(pl);
        e->state = RST_JBIG_ENC_STRIPE;
        // The registers restart at each stripe, while contexts carry over unless reset_pending is
        // set. Clearing zeros drops those held back at the previous stripe's end.
        pl.a = 0x10000;
        pl.c = 0;
        pl.ct = 11;
        pl.sc = 0;
        pl.buffer = -1;
        pl.zeros = 0;
    }
    uint8_t* cur = rst_jbig_setup_line(e);
    const uint8_t* up = e->lines[pl.above] + RST_JBIG_LINE_MARGIN;
    const uint8_t* up2 = e->lines[pl.above2] + RST_JBIG_LINE_MARGIN;
    bool two_line = e->options & RST_JBIG_LRLTWO;
    // Must follow setup_line, which may change tx through an AT move.
    e->template_kind = rst_jbig_detail::template_kind(e->options, pl.tx);

    uint32_t bytes = (e->xd + 7) / 8;
    std::memcpy(cur, line, bytes);
    // Clears padding bits, which would otherwise upset the comparison with the line above. A width
    // of 13 gives mask 0xF8, keeping five pixels of the second byte.
    if (e->xd & 7)
        cur[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> (e->xd & 7));

    bool code_pixels = true;
    Encoder coder(e, pl);
    if (e->options & RST_JBIG_TPBON) {
        // A line equal to the one above costs a single decision. What is coded is whether ltp
        // stayed the same: 1 if it did, 0 if it changed.
        uint32_t ltp = std::memcmp(cur, up, bytes) != 0 ? 1 : 0;
        uint32_t prev = pl.prev_ltp ? 1 : 0;
        coder(two_line ? 0x195 : 0x0E5, (ltp ^ prev) ^ 1);
        pl.prev_ltp = ltp ? 0x80 : 0;
        code_pixels = ltp != 0;
    }
    if (code_pixels)
        rst_jbig_detail::code_line(coder, e->template_kind, cur, up, up2, e->xd, pl.tx);
    coder.finish();

    uint32_t next = e->y + 1;
    if ((next % e->l0 == 0 || next == e->yd) && e->state == RST_JBIG_ENC_STRIPE) {
        flush(e, pl);
        // The marker bypasses emit, which would stuff a 0x00 after the 0xFF.
        put(e, 0xFF);
        put(e, 0x02);
        // Set before finish_line, which reads the state to decide whether the plane's next stripe
        // starts afresh.
        e->state = RST_JBIG_ENC_AFTER_SDNORM;
    }
    rst_jbig_finish_line(e);
    return e->error;
}

uint32_t rst_jbig_enc_end(RstJBIGEngine* e) {
    if (e->error)
        return e->error;
    if (!in_data_state(e))
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    e->state = RST_JBIG_ENC_ENDED;
    return 0;
}
