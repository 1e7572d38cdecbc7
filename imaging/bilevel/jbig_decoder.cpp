// The JBIG engine's decoder: the BIH, the marker segments between stripes,
// stripe data with their SDNORM and SDRST ends, typical prediction and the
// arithmetic decoder over the shared context templates.
#include <cstring>

#include "imaging/bilevel/jbig_engine.h"
#include "imaging/bilevel/jbig_templates.h"

namespace {

constexpr uint8_t kEsc = 0xFF;
constexpr uint8_t kStuff = 0x00;
constexpr uint8_t kSdnorm = 0x02;
constexpr uint8_t kSdrst = 0x03;
constexpr uint8_t kAbort = 0x04;
constexpr uint8_t kNewlen = 0x05;
constexpr uint8_t kAtmove = 0x06;
constexpr uint8_t kComment = 0x07;

bool in_data_state(const RstJBIGEngine* e) {
    return e->state == RST_JBIG_DEC_AFTER_SDNORM || e->state == RST_JBIG_DEC_START ||
           e->state == RST_JBIG_DEC_STRIPE;
}

bool data_ended(const RstJBIGEngine* e) {
    return e->state == RST_JBIG_DEC_AFTER_SDNORM || e->state == RST_JBIG_DEC_START;
}

// The next byte: the push-back stack first, then the callback.
inline uint8_t next(RstJBIGEngine* e) {
    if (e->pushback_count)
        return e->pushback[--e->pushback_count];
    return e->get_byte(e, e->user);
}

inline void push_back(RstJBIGEngine* e, uint8_t b) {
    if (e->pushback_count < sizeof(e->pushback))
        e->pushback[e->pushback_count++] = b;
}

uint32_t next32(RstJBIGEngine* e) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | next(e);
    return v;
}

// BYTEIN: only inside a stripe's data; once the data has ended the register
// takes zero bytes, which is how dropped trailing 0x00 bytes come back.
void byte_in(RstJBIGEngine* e, RstJBIGPlane& pl) {
    pl.ct = 8;
    if (e->state != RST_JBIG_DEC_STRIPE)
        return;
    uint8_t b = next(e);
    if (b != kEsc) {
        pl.c += uint32_t(b) << 8;
        return;
    }
    uint8_t m = next(e);
    switch (m) {
    case kStuff:
        pl.c += 0xFFu << 8;
        break;
    case kSdnorm:
        e->state = RST_JBIG_DEC_AFTER_SDNORM;
        break;
    case kSdrst:
        e->state = RST_JBIG_DEC_START;
        break;
    case kAbort:
        rst_jbig_set_error(e, RST_JBIG_E_ABORT);
        break;
    default:
        pl.c += 0xFFu << 8;
        push_back(e, m);
        break;
    }
}

// The decoder of one line: A, C and CT live in registers while the line is
// decoded and go back to the plane record for BYTEIN and at the end.
struct Decoder {
    RstJBIGEngine* e;
    RstJBIGPlane* pl;
    uint8_t* contexts;
    uint32_t a, c, ct;

    Decoder(RstJBIGEngine* engine, RstJBIGPlane& plane)
        : e(engine), pl(&plane), contexts(plane.contexts), a(plane.a), c(plane.c), ct(plane.ct) {}
    void finish() {
        pl->a = a;
        pl->c = c;
        pl->ct = ct;
    }

    inline uint32_t operator()(uint32_t cx, uint32_t = 0) {
        uint8_t& st = contexts[cx];
        const RstJBIGProbState& ps = rst_jbig_prob_table[st & 0x7F];
        uint32_t mps = st >> 7;
        uint32_t d;
        a -= ps.qe;
        if ((c >> 16) < a) {
            if (a >= 0x8000)
                return mps;
            // MPS_EXCHANGE
            if (a < ps.qe) {
                d = mps ^ 1;
                if (ps.swtch)
                    mps ^= 1;
                st = uint8_t((mps << 7) | ps.nlps);
            } else {
                d = mps;
                st = uint8_t((mps << 7) | ps.nmps);
            }
        } else {
            // LPS_EXCHANGE
            c -= a << 16;
            if (a < ps.qe) {
                d = mps;
                st = uint8_t((mps << 7) | ps.nmps);
            } else {
                d = mps ^ 1;
                if (ps.swtch)
                    mps ^= 1;
                st = uint8_t((mps << 7) | ps.nlps);
            }
            a = ps.qe;
        }
        do {
            if (ct == 0) {
                pl->c = c;
                byte_in(e, *pl);
                c = pl->c;
                ct = 8;
            }
            a <<= 1;
            c <<= 1;
            --ct;
        } while (a < 0x8000);
        return d;
    }
};

void init_decoder(RstJBIGEngine* e, RstJBIGPlane& pl) {
    pl.c = 0;
    byte_in(e, pl);
    pl.c <<= 8;
    byte_in(e, pl);
    pl.c <<= 8;
    byte_in(e, pl);
    pl.a = 0x10000;
}

// Keeps the pending list ordered by YAT, largest first; it is used from its
// end. One pass from the end exchanges every pair whose later entry's YAT is
// not smaller, so of two entries for one line the newer is used last.
void add_atmove(RstJBIGEngine* e, uint32_t yat, uint8_t tx_byte, uint8_t ty) {
    if (e->pending_atmove_count >= RST_JBIG_MAX_ATMOVES) {
        rst_jbig_set_error(e, RST_JBIG_E_ATMOVES);
        return;
    }
    int tx = int8_t(tx_byte);
    bool tx_ok = ty != 0 ? (tx >= -int(e->mx) && tx <= int(e->mx)) : (tx >= 0 && tx <= e->mx);
    if (!tx_ok) {
        rst_jbig_set_error(e, RST_JBIG_E_TX);
        tx = 0;
    }
    if (ty > e->my) {
        rst_jbig_set_error(e, RST_JBIG_E_TY);
        ty = 0;
    }
    RstJBIGAtMove* list = e->pending_atmoves;
    int n = e->pending_atmove_count++;
    list[n] = RstJBIGAtMove{yat, int8_t(tx), ty};
    for (int i = n; i > 0; --i) {
        if (list[i].yat >= list[i - 1].yat) {
            RstJBIGAtMove t = list[i];
            list[i] = list[i - 1];
            list[i - 1] = t;
        }
    }
}

// The marker segments between stripes; `decoded` is how many lines of the
// current plane are already decoded, the least height a NEWLEN may give.
void read_markers(RstJBIGEngine* e, uint64_t decoded) {
    while (!e->error) {
        uint8_t b = next(e);
        if (e->error)
            return;
        if (b != kEsc) {
            push_back(e, b);
            return;
        }
        uint8_t m = next(e);
        switch (m) {
        case kAbort:
            rst_jbig_set_error(e, RST_JBIG_E_ABORT);
            return;
        case kNewlen: {
            uint32_t yd = next32(e);
            if (e->error)
                return;
            if (!(e->options & RST_JBIG_VLENGTH)) {
                rst_jbig_set_error(e, RST_JBIG_E_NEWLEN);
                return;
            }
            // A new height may only shorten the image, and never below what
            // has been delivered already.
            if (yd == 0 || yd > e->yd || yd < decoded) {
                rst_jbig_set_error(e, RST_JBIG_E_NEWLEN_VALUE);
                return;
            }
            e->yd = yd;
            // The image may end here; nothing needs to follow its last line.
            if (yd <= decoded && e->plane + 1 >= e->p)
                return;
            break;
        }
        case kAtmove: {
            uint32_t yat = next32(e);
            uint8_t tx = next(e);
            uint8_t ty = next(e);
            if (e->error)
                return;
            add_atmove(e, yat, tx, ty);
            break;
        }
        case kComment: {
            uint32_t n = next32(e);
            for (uint32_t i = 0; i < n && !e->error; ++i)
                next(e);
            break;
        }
        default:
            push_back(e, m);
            push_back(e, kEsc);
            return;
        }
    }
}

// At the last line of a stripe whose data has not ended yet: the marker
// must follow.
void stripe_end_check(RstJBIGEngine* e) {
    if (e->state != RST_JBIG_DEC_STRIPE)
        return;
    uint8_t b = next(e);
    if (e->error)
        return;
    if (b != kEsc) {
        rst_jbig_set_error(e, RST_JBIG_E_NO_SDNORM);
        return;
    }
    uint8_t m = next(e);
    if (e->error)
        return;
    if (m == kSdnorm)
        e->state = RST_JBIG_DEC_AFTER_SDNORM;
    else if (m == kSdrst)
        e->state = RST_JBIG_DEC_START;
    else if (m == kAbort)
        rst_jbig_set_error(e, RST_JBIG_E_ABORT);
    else {
        push_back(e, m);
        push_back(e, kEsc);
    }
    if (!data_ended(e))
        rst_jbig_set_error(e, RST_JBIG_E_STATE);
}

// True when the current stripe is the last one the engine's order holds.
bool last_stripe_of_image(const RstJBIGEngine* e) {
    return e->plane + 1 >= e->p && (uint64_t(e->stripe) + 1) * e->l0 >= e->yd;
}

// True when the current line is the last one the engine's order holds.
bool last_line_of_image(const RstJBIGEngine* e) {
    return e->plane + 1 >= e->p && uint64_t(e->y) + 1 >= e->yd;
}

} // namespace

uint32_t rst_jbig_dec_read_header(RstJBIGEngine* e) {
    if (e->error)
        return e->error;
    if (e->state != RST_JBIG_DEC_INIT)
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    uint8_t bih[RST_JBIG_BIH_SIZE];
    for (uint8_t& b : bih)
        b = next(e);
    e->state = RST_JBIG_DEC_HEADER;
    if (e->error)
        return e->error;
    auto get32 = [&](int at) {
        return (uint32_t(bih[at]) << 24) | (uint32_t(bih[at + 1]) << 16) |
               (uint32_t(bih[at + 2]) << 8) | bih[at + 3];
    };
    e->dl = bih[0];
    e->d = bih[1];
    e->p = bih[2];
    e->xd = get32(4);
    e->yd = get32(8);
    e->l0 = get32(12);
    e->mx = bih[16];
    e->my = bih[17];
    e->order = bih[18];
    e->options = bih[19];
    if (uint32_t err = rst_jbig_validate(e))
        return rst_jbig_set_error(e, err);
    return 0;
}

uint32_t rst_jbig_dec_begin(RstJBIGEngine* e) {
    if (e->error)
        return e->error;
    if (e->state == RST_JBIG_DEC_INIT) {
        e->state = RST_JBIG_DEC_HEADER;
        if (uint32_t err = rst_jbig_validate(e))
            return rst_jbig_set_error(e, err);
    }
    if (e->state != RST_JBIG_DEC_HEADER)
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    e->state = RST_JBIG_DEC_START;
    read_markers(e, 0);
    return e->error;
}

uint32_t rst_jbig_dec_get_line(RstJBIGEngine* e, uint8_t* buffer) {
    if (e->error)
        return e->error;
    if (!in_data_state(e))
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    if (rst_jbig_done(e))
        return 0;
    RstJBIGPlane& pl = e->planes[e->plane];
    if (e->y == 0)
        e->state = RST_JBIG_DEC_START;
    if (e->y % e->l0 == 0) {
        rst_jbig_restart_plane(pl);
        e->state = RST_JBIG_DEC_STRIPE;
        init_decoder(e, pl);
    }
    // A line that starts after its stripe's data ended comes from zeros only.
    const bool from_zeros = data_ended(e);
    uint8_t* cur = rst_jbig_setup_line(e);
    const uint8_t* up = e->lines[pl.above] + RST_JBIG_LINE_MARGIN;
    const uint8_t* up2 = e->lines[pl.above2] + RST_JBIG_LINE_MARGIN;
    bool two_line = e->options & RST_JBIG_LRLTWO;
    e->template_kind = rst_jbig_detail::template_kind(e->options, pl.tx);
    uint32_t bytes = (e->xd + 7) / 8;

    bool decode_pixels = true;
    Decoder coder(e, pl);
    if (e->options & RST_JBIG_TPBON) {
        uint32_t slntp = coder(two_line ? 0x195 : 0x0E5);
        uint32_t ltp = (pl.prev_ltp ? 1u : 0u) ^ (slntp ^ 1u);
        pl.prev_ltp = ltp ? 0x80 : 0;
        if (!ltp) {
            std::memcpy(cur, up, bytes);
            decode_pixels = false;
        }
    }
    if (decode_pixels)
        rst_jbig_detail::code_line(coder, e->template_kind, cur, up, up2, e->xd, pl.tx);
    coder.finish();
    if (decode_pixels && from_zeros && std::memcmp(cur, up, bytes) != 0) {
        e->zero_pixels += e->xd;
        if (e->zero_pixels > RST_JBIG_ZERO_PIXEL_BUDGET)
            return rst_jbig_set_error(e, RST_JBIG_E_IO);
    }
    std::memcpy(buffer, cur, bytes);

    // The data may end at a line boundary before the stripe does (a stripe
    // cut short ahead of a NEWLEN).
    if (e->state == RST_JBIG_DEC_STRIPE && !e->error) {
        uint8_t b = next(e);
        if (b == kEsc) {
            uint8_t m = next(e);
            if (m == kSdnorm)
                e->state = RST_JBIG_DEC_AFTER_SDNORM;
            else if (m == kSdrst)
                e->state = RST_JBIG_DEC_START;
            else {
                push_back(e, m);
                push_back(e, b);
            }
        } else {
            push_back(e, b);
        }
    }
    uint64_t decoded = uint64_t(e->y) + 1;
    // Once the data has ended, segments may follow at once; nothing is read
    // beyond the last stripe of an image whose height is known.
    if (data_ended(e) && !e->error && (e->yd == 0xFFFFFFFFu || !last_stripe_of_image(e)))
        read_markers(e, decoded);
    if (decoded % e->l0 == 0 || decoded >= e->yd) {
        stripe_end_check(e);
        if (!last_line_of_image(e))
            read_markers(e, decoded);
    }
    rst_jbig_finish_line(e);
    return e->error;
}

uint32_t rst_jbig_dec_end(RstJBIGEngine* e) {
    if (e->error)
        return e->error;
    if (!in_data_state(e))
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    stripe_end_check(e);
    e->state = RST_JBIG_DEC_ENDED;
    return e->error;
}
