// The JBIG engine's shared half: set-up, header fields, states and the
// stripe and plane order that both directions follow.
#include "imaging/bilevel/jbig_engine.h"

#include <cstring>

#include "imaging/core/status.h"

namespace {

// Prepares the engine record, guards its header fields and steps through lines, stripes and planes
// for both directions. Init fills in defaults, the setters may change them until the header stage
// begins, and validation then judges the values together. For each line, setup_line hands out a
// buffer and applies due AT moves; once the line is coded, finish_line rotates the buffers and
// picks the next position. Those two calls must be paired, since they share the record indices,
// the state and the plane counters.
void discard_byte(RstJBIGEngine*, uint8_t, void*) {}

// Stands in until an input callback is set, so that reading without a source raises an error
// instead of yielding endless zeros.
uint8_t no_input(RstJBIGEngine* e, void*) {
    rst_jbig_set_error(e, RST_JBIG_E_IO);
    return 0;
}

uint32_t init(RstJBIGEngine* e, int mode, int version_a, int version_b, uint32_t size,
              uint32_t state) {
    if (version_a != RST_JBIG_VERSION_A || version_b != RST_JBIG_VERSION_B ||
        size != sizeof(RstJBIGEngine) || mode < 0 || mode > 3) {
        return rst_jbig_set_error(e, RST_JBIG_E_INTERFACE);
    }
    // Clears the whole record, including the line margins that context windows rely on being zero.
    // The size test has to come first, because this writes sizeof(RstJBIGEngine) bytes.
    std::memset(e, 0, sizeof(RstJBIGEngine));
    e->state = state;
    e->mode = mode;
    e->p = 1;
    e->xd = 1;
    e->yd = 1;
    e->l0 = 128;
    e->order = mode == 3 ? RST_JBIG_ILEAVE : 0;
    // Plane i starts with records 2i and 2i + 1, so 36 planes take 0 to 71 and record 72 is left
    // for the line being coded. Later rotations only swap indices, so no two roles share a record.
    e->current_record = RST_JBIG_LINE_RECORDS - 1;
    for (int i = 0; i < RST_JBIG_PLANE_RECORDS; ++i) {
        RstJBIGPlane& pl = e->planes[i];
        pl.reset_pending = 1;
        pl.prev_ltp = 0x80;
        pl.above = static_cast<uint16_t>(2 * i);
        pl.above2 = static_cast<uint16_t>(2 * i + 1);
        pl.buffer = -1;
    }
    e->put_byte = discard_byte;
    e->get_byte = no_input;
    return 0;
}

// The header setters' test: nothing has been written or read yet.
uint32_t check_setter(RstJBIGEngine* e) {
    if (e->error)
        return e->error;
    // The mask lets through just the two initial states: 0x8001 and 0x4001 leave 0, while 0x8002
    // leaves 2 and is refused.
    if (e->state & ~0xC001u)
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    return 0;
}

// Stores the most significant byte first: 300 becomes 00 00 01 2C.
void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

} // namespace

uint32_t rst_jbig_enc_init(RstJBIGEngine* e, int mode, int version_a, int version_b,
                           uint32_t size) {
    return init(e, mode, version_a, version_b, size, RST_JBIG_ENC_INIT);
}

uint32_t rst_jbig_dec_init(RstJBIGEngine* e, int mode, int version_a, int version_b,
                           uint32_t size) {
    return init(e, mode, version_a, version_b, size, RST_JBIG_DEC_INIT);
}

uint32_t rst_jbig_enc_set_output(RstJBIGEngine* e, RstJBIGPutByte callback, void* user) {
    if (e->error)
        return e->error;
    // A decoder record, a late call and a null callback all give the same state error.
    if (e->state != RST_JBIG_ENC_INIT || !callback)
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    e->put_byte = callback;
    e->user = user;
    return 0;
}

uint32_t rst_jbig_dec_set_input(RstJBIGEngine* e, RstJBIGGetByte callback, void* user) {
    if (e->error)
        return e->error;
    if (e->state != RST_JBIG_DEC_INIT || !callback)
        return rst_jbig_set_error(e, RST_JBIG_E_STATE);
    e->get_byte = callback;
    e->user = user;
    return 0;
}

uint32_t rst_jbig_set_error(RstJBIGEngine* e, uint32_t code) {
    // Returns the error in effect, which may differ from the code passed in: after error 4,
    // reporting 3 still returns 4.
    if (!e->error)
        e->error = code;
    return e->error;
}

uint32_t rst_jbig_set_size(RstJBIGEngine* e, uint32_t xd, uint32_t yd) {
    if (uint32_t err = check_setter(e))
        return err;
    // Stored without a range check; a width of 0 or 32769 is refused later by rst_jbig_validate.
    e->xd = xd;
    e->yd = yd;
    return 0;
}

uint32_t rst_jbig_set_stripe_lines(RstJBIGEngine* e, uint32_t l0) {
    if (uint32_t err = check_setter(e))
        return err;
    e->l0 = l0;
    return 0;
}

// Values that do not fit the header's byte are kept out of range rather than
// wrapped, so that validation refuses them.
uint32_t rst_jbig_set_planes(RstJBIGEngine* e, uint32_t p) {
    if (uint32_t err = check_setter(e))
        return err;
    // A plain cast would turn 257 into 1, which passes validation; 255 is above the limit in every
    // mode.
    e->p = static_cast<uint8_t>(p > 255 ? 255 : p);
    return 0;
}

uint32_t rst_jbig_set_mx(RstJBIGEngine* e, uint32_t mx) {
    if (uint32_t err = check_setter(e))
        return err;
    // Wrapping would turn 256 into an acceptable 0, whereas 255 exceeds the limit of 127.
    e->mx = static_cast<uint8_t>(mx > 255 ? 255 : mx);
    return 0;
}

uint32_t rst_jbig_set_order(RstJBIGEngine* e, uint32_t order) {
    if (uint32_t err = check_setter(e))
        return err;
    e->order = static_cast<uint8_t>(order);
    return 0;
}

uint32_t rst_jbig_set_options(RstJBIGEngine* e, uint32_t options) {
    if (uint32_t err = check_setter(e))
        return err;
    e->options = static_cast<uint8_t>(options);
    return 0;
}

uint32_t rst_jbig_width(const RstJBIGEngine* e) {
    return e->error ? 0 : e->xd;
}
uint32_t rst_jbig_height(const RstJBIGEngine* e) {
    return e->error ? 0 : e->yd;
}
uint32_t rst_jbig_stripe_lines(const RstJBIGEngine* e) {
    return e->error ? 0 : e->l0;
}
uint32_t rst_jbig_planes(const RstJBIGEngine* e) {
    return e->error ? 0 : e->p;
}
uint32_t rst_jbig_order(const RstJBIGEngine* e) {
    return e->error ? 0 : e->order;
}
uint32_t rst_jbig_current_plane(const RstJBIGEngine* e) {
    return e->error ? 0 : e->plane;
}

uint32_t rst_jbig_stripe_line(const RstJBIGEngine* e) {
    if (e->error)
        return 0;
    // The l0 test avoids a division by zero, as the setter accepts 0.
    return e->y < e->yd && e->l0 ? e->y % e->l0 : e->l0;
}

uint32_t rst_jbig_current_line(const RstJBIGEngine* e) {
    if (e->error)
        return 0;
    return e->y < e->yd && e->plane < e->p ? e->y : e->yd;
}

uint32_t rst_jbig_error(const RstJBIGEngine* e) {
    return e->error;
}

int rst_jbig_status(uint32_t error) {
    switch (error) {
    case 0:
        return 0;
    case RST_JBIG_E_IO:
    case RST_JBIG_E_ABORT:
        return RST_E_IO;
    default:
        // Relies on the field errors being numbered consecutively from 10 to 19. A bad width (13)
        // is invalid, while a bad NEWLEN value (20) falls through to the header status.
        if (error >= RST_JBIG_E_DL && error <= RST_JBIG_E_TY)
            return RST_E_INVALID;
        return RST_E_HEADER;
    }
}

// The first failing test decides the code, so their order matters when several fields are wrong.
// Zero l0 has to be refused because the line functions divide by it.
uint32_t rst_jbig_validate(const RstJBIGEngine* e) {
    if (e->dl != 0)
        return RST_JBIG_E_DL;
    if (e->d != 0)
        return RST_JBIG_E_D;
    if (e->mode == 3 ? (e->p == 0 || e->p > RST_JBIG_MAX_PLANES) : e->p != 1)
        return RST_JBIG_E_P;
    if (e->xd == 0 || e->xd > RST_JBIG_MAX_WIDTH)
        return RST_JBIG_E_XD;
    if (e->yd == 0)
        return RST_JBIG_E_YD;
    if (e->l0 == 0)
        return RST_JBIG_E_L0;
    if (e->mx > 127)
        return RST_JBIG_E_MX;
    if (e->my != 0)
        return RST_JBIG_E_MY;
    return 0;
}

void rst_jbig_make_bih(const RstJBIGEngine* e, uint8_t bih[RST_JBIG_BIH_SIZE]) {
    bih[0] = e->dl;
    bih[1] = e->d;
    bih[2] = e->p;
    bih[3] = 0;
    put32(bih + 4, e->xd);
    put32(bih + 8, e->yd);
    put32(bih + 12, e->l0);
    bih[16] = e->mx;
    bih[17] = e->my;
    bih[18] = e->order;
    bih[19] = e->options;
}

void rst_jbig_restart_plane(RstJBIGPlane& pl) {
    // Without a pending reset the plane keeps its learned contexts and AT offset across the stripe
    // boundary.
    if (pl.reset_pending) {
        pl.prev_ltp = 0x80;
        pl.tx = 0;
        pl.ty = 0;
        std::memset(pl.contexts, 0, sizeof(pl.contexts));
    }
}

bool rst_jbig_done(const RstJBIGEngine* e) {
    return e->y >= e->yd || e->plane >= e->p;
}

uint8_t* rst_jbig_setup_line(RstJBIGEngine* e) {
    RstJBIGPlane& pl = e->planes[e->plane];
    bool stripe_start = e->y % e->l0 == 0;
    // Otherwise the last two lines of the plane's previous stripe stay as references.
    if (stripe_start && pl.reset_pending) {
        std::memset(e->lines[pl.above], 0, RST_JBIG_LINE_RECORD);
        std::memset(e->lines[pl.above2], 0, RST_JBIG_LINE_RECORD);
    }
    if (stripe_start) {
        // Pending moves belong to one stripe of one plane; zeroing the count keeps the next stripe
        // from repeating them.
        pl.atmove_count = e->pending_atmove_count;
        std::memcpy(pl.atmoves, e->pending_atmoves, sizeof(pl.atmoves));
        e->pending_atmove_count = 0;
    }
    // The list is ordered by YAT, largest first: entries for this line are
    // taken from its end, and the last one taken stays in force.
    uint32_t yat = e->y % e->l0;
    while (pl.atmove_count && pl.atmoves[pl.atmove_count - 1].yat == yat) {
        const RstJBIGAtMove& m = pl.atmoves[--pl.atmove_count];
        pl.tx = m.tx;
        pl.ty = m.ty;
    }
    return e->lines[e->current_record] + RST_JBIG_LINE_MARGIN;
}

void rst_jbig_finish_line(RstJBIGEngine* e) {
    RstJBIGPlane& pl = e->planes[e->plane];
    uint16_t coded = e->current_record;
    // The oldest reference becomes the next line's buffer, so no pixels are copied. From above 0,
    // above2 1, current 72 the indices become 72, 0, 1.
    e->current_record = pl.above2;
    pl.above2 = pl.above;
    pl.above = coded;

    ++e->y;
    // The second test ends a short last stripe: 300 lines at 128 per stripe leave 44.
    if (e->y % e->l0 != 0 && e->y != e->yd)
        return;
    // The stripe is complete.
    pl.reset_pending = e->state == RST_JBIG_ENC_START || e->state == RST_JBIG_DEC_START ? 1 : 0;
    // With SMID, each stripe is coded for all planes before the next stripe; without it, a plane
    // finishes all its stripes first.
    if (e->order & RST_JBIG_SMID) {
        if (++e->plane == e->p) {
            e->plane = 0;
            ++e->stripe;
        }
    } else {
        ++e->stripe;
        // The product needs 64 bits: stripe 2 with l0 0x80000000 would wrap to 0 and seem to lie
        // inside the image.
        if (uint64_t(e->stripe) * e->l0 >= e->yd) {
            e->stripe = 0;
            ++e->plane;
        }
    }
    uint64_t first = uint64_t(e->stripe) * e->l0;
    if (first >= e->yd || e->plane >= e->p) {
        // These values mark completion for rst_jbig_done. The stripe becomes the stripe count,
        // rounded up: 299 / 128 + 1 = 3 for 300 lines.
        e->y = e->yd;
        e->stripe = static_cast<uint32_t>((uint64_t(e->yd) - 1) / e->l0 + 1);
        e->plane = e->p;
    } else {
        e->y = static_cast<uint32_t>(first);
    }
}
