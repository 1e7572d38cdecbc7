/*
 * Links pipeline nodes to each other and takes the graph down again. Each link is entered on both
 * sides, in full lists that tell who is related and in live lists that shrink as ends arrive; a
 * node normally goes with its last live link. Create functions hold their inputs through
 * RstInputGuard, and hold() and end() share one state so that an end arriving meanwhile is put
 * off. The rest gives readers and writers their defaults and completes a create.
 */
#include "imaging/core/node.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// Takes out a single entry, because a node linked twice to the same neighbour is listed twice and
// each end gives up one link. The destructor uses remove_all instead, as no entry may outlive the
// node.
void remove_first(std::vector<RstRoot*>& list, const RstRoot* node) {
    auto it = std::find(list.begin(), list.end(), node);
    if (it != list.end()) {
        list.erase(it);
    }
}

void remove_all(std::vector<RstRoot*>& list, const RstRoot* node) {
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
}

void append_once(std::vector<RstRoot*>& list, RstRoot* node) {
    if (std::find(list.begin(), list.end(), node) == list.end()) {
        list.push_back(node);
    }
}

} // namespace

RstRoot::RstRoot() : alive_(std::make_shared<bool>(true)) {}

RstRoot::RstRoot(RstRoot* input) : RstRoot() {
    if (input) {
        add_input(input);
    }
}

RstRoot::~RstRoot() {
    *alive_ = false;
    // Keep the link graph connected around the vanishing node, and leave no
    // pointer to it in a neighbour's live lists.
    for (RstRoot* input : inputs_) {
        remove_all(input->users_, this);
        remove_all(input->live_users_, this);
        // The neighbours joined here enter the full lists but not the live ones, so a node can
        // have users that are not live; end_users() treats them apart.
        for (RstRoot* user : users_) {
            append_once(input->users_, user);
        }
    }
    for (RstRoot* user : users_) {
        remove_all(user->inputs_, this);
        remove_all(user->live_inputs_, this);
        for (RstRoot* input : inputs_) {
            append_once(user->inputs_, input);
        }
    }
}

// The four entries belong together: end() removes the live ones in pairs, and the destructor
// reaches its neighbours through the full lists. Adding the same input twice makes two links.
void RstRoot::add_input(RstRoot* input) {
    inputs_.push_back(input);
    live_inputs_.push_back(input);
    input->users_.push_back(this);
    input->live_users_.push_back(this);
}

bool RstRoot::has_user(const RstRoot* node) const {
    return contains(users_, node);
}

bool RstRoot::contains(const std::vector<RstRoot*>& list, const RstRoot* node) {
    return std::find(list.begin(), list.end(), node) != list.end();
}

// Holds nest: take, take, drop, drop runs the count 1, 2, 1, 0 and leaves the node free again. A
// mode without a branch in the current state is ignored, so dropping a free node does nothing.
void RstRoot::hold(int mode) {
    switch (hold_state_) {
    case HOLD_FREE:
        if (mode == HOLD_TAKE) {
            ++hold_count_;
            hold_state_ = HOLD_HELD;
        }
        break;
    case HOLD_HELD:
        if (mode == HOLD_DROP) {
            if (--hold_count_ <= 0) {
                hold_count_ = 0;
                hold_state_ = HOLD_FREE;
            }
        } else if (mode == HOLD_TAKE) {
            ++hold_count_;
        } else if (mode == HOLD_END) {
            hold_state_ = HOLD_END_PENDING;
        } else if (mode == HOLD_RELEASE) {
            // A release forgets the outer holds too, whatever their count. No branch leads back to
            // HOLD_FREE; later holds are counted in released_holds_.
            hold_state_ = HOLD_RELEASED;
            hold_count_ = 0;
        }
        break;
    case HOLD_END_PENDING:
        if (mode == HOLD_DROP) {
            if (--hold_count_ <= 0) {
                hold_count_ = 0;
                // Reaches the HOLD_END_PENDING case of end(), which deletes the node, so no member
                // may be touched after this call.
                end(this);
            }
        } else if (mode == HOLD_TAKE) {
            // Counted like a take while held, so that the drop that follows
            // cannot complete the end while an earlier hold is still open.
            ++hold_count_;
        } else if (mode == HOLD_RELEASE) {
            // A release also cancels the end that was waiting: the caller gets the node back
            // alive.
            hold_state_ = HOLD_RELEASED;
            hold_count_ = 0;
        }
        break;
    case HOLD_RELEASED:
        // The node is back with its caller; a create that takes it again must
        // still keep it alive until that create has finished.
        if (mode == HOLD_TAKE) {
            ++released_holds_;
        } else if ((mode == HOLD_DROP || mode == HOLD_RELEASE) && released_holds_ > 0) {
            // When the last of these holds goes, a drop carries out the end that was put off,
            // while a release discards it.
            if (--released_holds_ == 0 && released_end_pending_) {
                released_end_pending_ = false;
                if (mode == HOLD_DROP) {
                    end(this);
                }
            }
        }
        break;
    }
}

bool RstRoot::deletion_blocked() {
    return hold_state_ == HOLD_RELEASED && released_holds_ > 0;
}

void RstRoot::destroy() {
    delete this;
}

void RstRoot::end_inputs() {
    // Works on a copy, because an input that deletes itself takes itself out of inputs_ and adds
    // its own inputs there.
    std::vector<RstRoot*> inputs = inputs_;
    for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
        (*it)->end(this);
    }
}

void RstRoot::end_users() {
    // An answer may delete this node: walk copies and stop once it is gone.
    std::shared_ptr<bool> alive = alive_;
    // Users without a live link are told first, then the live ones, each group from the newest to
    // the oldest.
    std::vector<RstRoot*> idle;
    for (RstRoot* user : users_) {
        if (!contains(live_users_, user)) {
            idle.push_back(user);
        }
    }
    std::vector<RstRoot*> live = live_users_;
    for (auto it = idle.rbegin(); it != idle.rend() && *alive; ++it) {
        (*it)->end(this);
    }
    for (auto it = live.rbegin(); it != live.rend() && *alive; ++it) {
        (*it)->end(this);
    }
}

// What happens depends on who gives up. A user drops its link, and the last live one takes the
// node along; the node itself passes the request to its users or, having none, ends its inputs and
// goes; an input gets its link back, and the node follows the last live input. For a process P
// reading from R, P's end() calls R->end(P), R loses its last live user and deletes itself, then P
// does the same.
void RstRoot::end(RstRoot* other) {
    switch (hold_state_) {
    case HOLD_HELD:
        if (other == this) {
            hold_state_ = HOLD_END_PENDING;
            return;
        }
        // The link is dropped at once, but deletion waits: after the last live user the node is
        // marked, and the final drop in hold() completes the end.
        remove_first(live_users_, other);
        remove_first(other->live_inputs_, this);
        if (live_users_.empty()) {
            hold_state_ = HOLD_END_PENDING;
        }
        return;
    case HOLD_END_PENDING:
        if (other == this) {
            end_inputs();
            destroy();
        }
        return;
    default:
        break;
    }

    if (deletion_blocked() && other == this) {
        released_end_pending_ = true;
        return;
    }
    // The copy keeps the flag readable after this node is gone, which the calls below can bring
    // about.
    std::shared_ptr<bool> alive = alive_;
    // has_user() searches the full list, so a user inherited from a deleted node in between is
    // recognised as well.
    if (other != this && has_user(other)) {
        remove_first(live_users_, other);
        remove_first(other->live_inputs_, this);
        if (!live_users_.empty() || deletion_blocked()) {
            return;
        }
        end_inputs();
        if (*alive) {
            destroy();
        }
        return;
    }
    if (other == this) {
        // The node does not delete itself here: each user answers with end(user) on this node, and
        // the last live one to do so brings the deletion.
        if (!users_.empty()) {
            end_users();
            return;
        }
        end_inputs();
        if (*alive) {
            destroy();
        }
        return;
    }
    // `other` is one of this node's inputs: give it up.
    other->end(this);
    // While another live input remains, the node stays.
    if (!*alive || !live_inputs_.empty()) {
        return;
    }
    if (!users_.empty()) {
        end_users();
        return;
    }
    if (!deletion_blocked()) {
        destroy();
    }
}

RstRead::~RstRead() {
    std::free(scratch_);
}

// Reads lines into a scratch buffer and discards them, so the count falls short when the input
// ends early. The buffer is kept for later calls and replaced when a line no longer fits.
uint32_t RstRead::skip(uint32_t n) {
    if (n == 0) {
        return 0;
    }
    int size = line_bytes();
    if (!scratch_ || scratch_size_ < size) {
        std::free(scratch_);
        scratch_size_ = 0;
        scratch_ = static_cast<uint8_t*>(std::calloc(size > 0 ? size : 1, 1));
        if (!scratch_) {
            rst_report(RST_E_NOMEM, "RstRead::skip()");
            return 0;
        }
        scratch_size_ = size;
    }
    uint32_t done = 0;
    while (done < n && read(scratch_) != 0) {
        ++done;
    }
    return done;
}

int RstRead::line_bytes() const {
    RstHeader h;
    header(h);
    if (h.encoding_form != RST_FORM_RAW) {
        return 1024;
    }
    int64_t bytes = h.raw_line_bytes();
    // A size that does not fit an int becomes 0 instead of being cut to a wrong length.
    return bytes < 0 || bytes > INT32_MAX ? 0 : int(bytes);
}

void RstWrite::header(RstHeader& header) const {
    if (!inputs().empty()) {
        inputs().front()->header(header);
    }
}

void rst_release_node_range(RstNodePtr* first, RstNodePtr* last) {
    for (; first != last; ++first) {
        first->reset();
    }
}

int rst_drive_writer(RstWrite& writer) {
    while (writer.write() != 0) {
    }
    return writer.status();
}

// --- the create protocol ---------------------------------------------------

RstInputGuard::RstInputGuard(RstRoot* a) : inputs_{a} {
    take();
}
RstInputGuard::RstInputGuard(RstRoot* a, RstRoot* b) : inputs_{a, b} {
    take();
}
RstInputGuard::RstInputGuard(RstRoot* a, RstRoot* b, RstRoot* c) : inputs_{a, b, c} {
    take();
}
RstInputGuard::RstInputGuard(RstRoot* a, RstRoot* b, RstRoot* c, RstRoot* d) : inputs_{a, b, c, d} {
    take();
}
RstInputGuard::RstInputGuard(const std::vector<RstRoot*>& inputs) : inputs_(inputs) {
    take();
}

// Null inputs are passed over by rst_root_hold(), so a create can set up its guard before it
// checks its arguments. An input listed twice is held twice and let go twice.
void RstInputGuard::take() {
    for (RstRoot* input : inputs_) {
        rst_root_hold(input, RstRoot::HOLD_TAKE);
    }
}

RstInputGuard::~RstInputGuard() {
    // Still armed means the create did not complete: its inputs go back to the caller. After
    // disarm() they are just dropped, which may carry out an end that was waiting.
    int mode = armed_ ? RstRoot::HOLD_RELEASE : RstRoot::HOLD_DROP;
    for (RstRoot* input : inputs_) {
        rst_root_hold(input, mode);
    }
}

bool rst_is_reader(const RstRoot* node) {
    return dynamic_cast<const RstRead*>(node) != nullptr;
}

namespace {

template <class Nodes> bool require_readers(const Nodes& inputs, const char* where, bool ok) {
    for (const RstRoot* input : inputs) {
        // The cast of a null pointer gives null, so a missing input fails like one that is no
        // reader, and both lead to the same single report.
        ok = ok && rst_is_reader(input);
    }
    if (!ok) {
        rst_report(RST_E_INVALID, where);
    }
    return ok;
}

} // namespace

bool rst_require_reader(RstRoot* input, const char* where, bool arguments_ok) {
    return require_readers(std::initializer_list<RstRoot*>{input}, where, arguments_ok);
}

bool rst_require_readers(std::initializer_list<RstRoot*> inputs, const char* where,
                         bool arguments_ok) {
    return require_readers(inputs, where, arguments_ok);
}

bool rst_require_readers(const std::vector<RstRoot*>& inputs, const char* where,
                         bool arguments_ok) {
    return require_readers(inputs, where, arguments_ok);
}

bool rst_initiate_once(RstRoot* node) {
    if (node->initiated()) {
        return true;
    }
    // Set before initiate() runs, so a call from within it returns at once instead of starting
    // over.
    node->set_initiated();
    return node->initiate();
}

RstRoot* rst_create_end(RstRoot* node, RstInputGuard& guard) {
    if (!node) {
        rst_report(RST_E_NOMEM, "rst_create_end()");
        return nullptr;
    }
    if (!rst_initiate_once(node)) {
        return nullptr;
    }
    // Disarmed only after initiate() has succeeded; on the earlier returns the guard releases the
    // inputs to the caller.
    guard.disarm();
    return node;
}

RstRoot* rst_create_end(RstNodePtr& holder) {
    if (!holder) {
        rst_report(RST_E_NOMEM, "rst_create_end()");
        return nullptr;
    }
    if (!rst_initiate_once(holder.get())) {
        return nullptr;
    }
    // Ownership leaves the holder only on success. After a failed initiate() the holder still has
    // the node and ends it.
    return holder.release();
}

void rst_take_inputs(RstNodeList& result, const RstNodeList& built, RstInputGuard& guard) {
    guard.disarm();
    result = built;
}
