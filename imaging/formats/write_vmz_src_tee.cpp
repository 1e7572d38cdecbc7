/*
 * Keeps the image chain and the thumbnail chain of a raw page moving together, so that few input
 * lines have to be held. A splitter with two readers keeps in a ring the lines that one has taken
 * and the other has not; for a page already in memory, a pass-through node does the pacing
 * instead. After the image advances, either one calls catch_up() on the row node that ends the
 * thumbnail chain, found through a shared follow object. That node pulls rows until its chain has
 * read as far as the image, and stores them until the thumbnail is asked for.
 */
#include "imaging/formats/write_vmz_src_tee.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/read_stored_lines.h"
#include "imaging/core/status.h"

namespace {

// Enough for the thumbnail's reach at common resolutions; the ring grows
// where a chain reads further ahead.
constexpr uint32_t kFirstCapacity = 64;

} // namespace

// --- RstWriteVMZSRCTee --------------------------------------------------------

RstWriteVMZSRCTee::RstWriteVMZSRCTee(RstRoot* input)
    : RstDivide(input), follow_(std::make_shared<RstWriteVMZSRCFollow>()) {
    slot_bytes_ = size_t(line_bytes_ > 0 ? line_bytes_ : 1);
}

RstWriteVMZSRCTee* RstWriteVMZSRCTee::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstWriteVMZSRCTee::create()")) {
        return nullptr;
    }
    RstWriteVMZSRCTee* tee = nullptr;
    // The constructor also allocates the shared follow object, which can throw, so a null test
    // alone would not catch every memory failure.
    try {
        tee = new RstWriteVMZSRCTee(input);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstWriteVMZSRCTee::create()");
        return nullptr;
    }
    return rst_create_end(tee, guard);
}

RstRoot* RstWriteVMZSRCTee::create_reader() {
    if (image_ && users().size() >= 2) {
        // Two readers are all it keeps lines for.
        rst_report(RST_E_UNSUPPORTED, "RstWriteVMZSRCTee::create_reader()");
        return nullptr;
    }
    RstDivideReader* reader = RstDivideReader::create(this);
    // Only the first reader counts as the image's; reads by the second never drive the thumbnail.
    if (reader && !image_) {
        image_ = reader;
    }
    return reader;
}

void RstWriteVMZSRCTee::reset_reader(RstDivideReader* reader) {
    // The lines it reads again come back from the ring or from a restarted
    // input (read_for repositions).
    line_of(reader) = 0;
}

bool RstWriteVMZSRCTee::keep(uint32_t line, const uint8_t* bytes, int length) {
    if (line - first_ >= capacity_) {
        const uint32_t grown = std::max(kFirstCapacity, 2 * capacity_);
        std::unique_ptr<uint8_t[]> held(new (std::nothrow) uint8_t[size_t(grown) * slot_bytes_]);
        if (!held) {
            rst_report(RST_E_NOMEM, "RstWriteVMZSRCTee::read()");
            return false;
        }
        std::vector<int32_t> lengths;
        try {
            lengths.resize(grown);
        } catch (const std::bad_alloc&) {
            rst_report(RST_E_NOMEM, "RstWriteVMZSRCTee::read()");
            return false;
        }
        for (uint32_t l = first_; l < line; ++l) {
            std::memcpy(held.get() + size_t(l % grown) * slot_bytes_, slot(l),
                        size_t(lengths_[l % capacity_]));
            lengths[l % grown] = lengths_[l % capacity_];
        }
        held_ = std::move(held);
        lengths_ = std::move(lengths);
        capacity_ = grown;
    }
    std::memcpy(slot(line), bytes, size_t(length));
    lengths_[line % capacity_] = length;
    return true;
}

void RstWriteVMZSRCTee::forget_before(uint32_t line) {
    // first_ never moves back here and never passes position_, the next line due from the source.
    first_ = std::max(first_, std::min(line, position_));
}

// Serves the line from the ring if it is held there, from first_ up to but not including
// position_; otherwise it reads the source. On 0 the reader's own line count stays where it was.
int RstWriteVMZSRCTee::read_for(uint8_t* line, RstDivideReader* reader) {
    int32_t& at = line_of(reader);
    const uint32_t want = uint32_t(at);
    RstDivideReader* other = nullptr;
    for (RstRoot* user : live_users()) {
        if (user != reader) {
            other = static_cast<RstDivideReader*>(user);
        }
    }
    int length = 0;
    if (want >= first_ && want < position_) {
        length = lengths_[want % capacity_];
        std::memcpy(line, slot(want), size_t(length));
    } else {
        if (want != position_) {
            // Out of step (a reset or a skip): the held lines start over.
            if (!reposition(want)) {
                first_ = position_;
                return 0;
            }
            first_ = position_;
        }
        length = source()->read(line);
        if (length <= 0) {
            return 0;
        }
        // Kept only if the other reader has still to read it. With a single reader left, first_
        // follows position_ and nothing is held.
        if (other && uint32_t(other->line()) <= want && !keep(want, line, length)) {
            return 0;
        }
        ++position_;
        if (!other) {
            first_ = position_;
        }
    }
    ++at;
    if (other) {
        forget_before(std::min(uint32_t(at), uint32_t(other->line())));
    }
    // This comes last because catch_up() re-enters this method for the thumbnail's reader and
    // needs the counts and the ring up to date. The inner call is not for image_, so it goes no
    // deeper.
    if (reader == image_ && follow_->rows) {
        follow_->rows->catch_up(uint32_t(at));
    }
    return length;
}

uint32_t RstWriteVMZSRCTee::skip_for(uint32_t n, RstDivideReader* reader) {
    // Read through, so that the other reader still finds the lines.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[slot_bytes_]);
    if (!scratch) {
        rst_report(RST_E_NOMEM, "RstWriteVMZSRCTee::skip()");
        return 0;
    }
    uint32_t done = 0;
    // Stops at the first line that cannot be read, so a count below n means the input ended or
    // failed.
    while (done < n && read_for(scratch.get(), reader) > 0) {
        ++done;
    }
    return done;
}

// --- RstWriteVMZSRCPace -------------------------------------------------------

RstWriteVMZSRCPace::RstWriteVMZSRCPace(RstRoot* input)
    : RstProcess(input), source_(static_cast<RstRead*>(input)),
      follow_(std::make_shared<RstWriteVMZSRCFollow>()) {}

RstWriteVMZSRCPace* RstWriteVMZSRCPace::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstWriteVMZSRCPace::create()")) {
        return nullptr;
    }
    RstWriteVMZSRCPace* pace = nullptr;
    try {
        pace = new RstWriteVMZSRCPace(input);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstWriteVMZSRCPace::create()");
        return nullptr;
    }
    return rst_create_end(pace, guard);
}

void RstWriteVMZSRCPace::moved(uint32_t lines) {
    position_ += lines;
    // Called after the source has moved, so position_ already counts the new lines; a read that
    // gave nothing pulls nothing.
    if (lines > 0 && follow_->rows) {
        follow_->rows->catch_up(position_);
    }
}

int RstWriteVMZSRCPace::read(uint8_t* line) {
    const int n = source_->read(line);
    moved(n > 0 ? 1 : 0);
    return n;
}

uint32_t RstWriteVMZSRCPace::skip(uint32_t n) {
    const uint32_t done = source_->skip(n);
    moved(done);
    return done;
}

void RstWriteVMZSRCPace::reset() {
    source_->reset();
    // The row node is not rewound with it. A thumbnail chain that is already further on is pulled
    // again only when the image passes it.
    position_ = 0;
}

// --- RstWriteVMZSRCThumbRows --------------------------------------------------

RstWriteVMZSRCThumbRows::RstWriteVMZSRCThumbRows(
    RstRoot* chain, std::function<uint32_t()> chain_line,
    const std::shared_ptr<RstWriteVMZSRCFollow>& follow)
    : RstProcess(chain), chain_line_(std::move(chain_line)), follow_(follow) {
    if (RstRead* in = dynamic_cast<RstRead*>(chain)) {
        line_bytes_ = in->line_bytes();
    }
}

RstWriteVMZSRCThumbRows::~RstWriteVMZSRCThumbRows() {
    // The follow object is shared and can outlive this node, so its plain pointer is cleared,
    // unless another row node has registered since.
    if (follow_ && follow_->rows == this) {
        follow_->rows = nullptr;
    }
}

RstWriteVMZSRCThumbRows*
RstWriteVMZSRCThumbRows::make(RstRoot* chain, std::function<uint32_t()> chain_line,
                              const std::shared_ptr<RstWriteVMZSRCFollow>& follow) {
    RstInputGuard guard(chain);
    // An empty function stands for a null reader given to create(); it is refused here, before
    // catch_up() could call it.
    if (!rst_require_reader(chain, "RstWriteVMZSRCThumbRows::create()",
                            chain_line != nullptr && follow != nullptr)) {
        return nullptr;
    }
    return rst_create_end(
        new (std::nothrow) RstWriteVMZSRCThumbRows(chain, std::move(chain_line), follow), guard);
}

RstWriteVMZSRCThumbRows*
RstWriteVMZSRCThumbRows::create(RstRoot* chain, RstDivideReader* reader,
                                const std::shared_ptr<RstWriteVMZSRCFollow>& follow) {
    std::function<uint32_t()> line;
    if (reader) {
        // The reader is held by a plain pointer, so it has to live as long as this node can be
        // asked to catch up.
        line = [reader] { return uint32_t(reader->line()); };
    }
    return make(chain, std::move(line), follow);
}

RstWriteVMZSRCThumbRows*
RstWriteVMZSRCThumbRows::create(RstRoot* chain, RstReadStoredLines* reader,
                                const std::shared_ptr<RstWriteVMZSRCFollow>& follow) {
    std::function<uint32_t()> line;
    if (reader) {
        line = [reader] { return reader->position(); };
    }
    return make(chain, std::move(line), follow);
}

bool RstWriteVMZSRCThumbRows::initiate() {
    const RstHeader h(*input());
    // Room for every row the header announces, so that the whole thumbnail can wait while the
    // image is written.
    capacity_ = uint32_t(std::max(h.height, 1));
    if (line_bytes_ <= 0) {
        rst_report(RST_E_HEADER, "RstWriteVMZSRCThumbRows::initiate()");
        return false;
    }
    rows_.reset(new (std::nothrow) uint8_t[size_t(capacity_) * size_t(line_bytes_)]);
    try {
        lengths_.resize(capacity_);
    } catch (const std::bad_alloc&) {
        // Dropping the rows lets the one test below report either failed allocation.
        rows_.reset();
    }
    if (!rows_) {
        rst_report(RST_E_NOMEM, "RstWriteVMZSRCThumbRows::initiate()");
        return false;
    }
    // Registered last, since from here on catch_up() may write into rows_.
    follow_->rows = this;
    return true;
}

void RstWriteVMZSRCThumbRows::catch_up(uint32_t line) {
    // Reading the chain can lead back here through the nodes below; the inner call must not start
    // a second read in the middle of the first.
    if (pulling_) {
        return;
    }
    // Also when a report unwinds a read of the chain.
    struct Pulling {
        bool& flag;
        explicit Pulling(bool& f) : flag(f) { flag = true; }
        ~Pulling() { flag = false; }
    } pulling(pulling_);
    RstRead* chain = input_reader();
    while (!ended_ && chain_line_() < line) {
        if (kept_ == capacity_) {
            // More rows than the header said: delivered as they come.
            break;
        }
        const int n = chain->read(rows_.get() + size_t(kept_) * size_t(line_bytes_));
        if (n <= 0) {
            ended_ = true;
            break;
        }
        lengths_[kept_++] = n;
    }
}

int RstWriteVMZSRCThumbRows::read(uint8_t* line) {
    // Kept rows go out first to hold the order. Rows the chain has not yet made are then read from
    // it directly.
    if (delivered_ < kept_) {
        const int n = lengths_[delivered_];
        std::memcpy(line, rows_.get() + size_t(delivered_) * size_t(line_bytes_), size_t(n));
        ++delivered_;
        return n;
    }
    if (ended_) {
        return 0;
    }
    const int n = input_reader()->read(line);
    if (n <= 0) {
        ended_ = true;
        return 0;
    }
    // Past the rows kept: catch_up stores nothing more.
    kept_ = delivered_ = capacity_;
    return n;
}

uint32_t RstWriteVMZSRCThumbRows::skip(uint32_t n) {
    uint32_t done = 0;
    while (done < n && delivered_ < kept_) {
        ++delivered_;
        ++done;
    }
    // Kept rows are dropped by count alone. The rest is skipped in the chain, and the store is
    // closed to catch_up() as in read().
    if (done < n && !ended_) {
        kept_ = delivered_ = capacity_;
        done += input_reader()->skip(n - done);
    }
    return done;
}

void RstWriteVMZSRCThumbRows::reset() {
    // The chain and the counts go back together, or kept rows would no longer match the chain's
    // place. The buffer itself is used again.
    input_reader()->reset();
    kept_ = delivered_ = 0;
    ended_ = false;
}
