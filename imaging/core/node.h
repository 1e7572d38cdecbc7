// Pipeline nodes and their ownership by links.
//
// A reader delivers lines, a process is a reader with one input, a writer
// pulls lines from its input and writes them out. Nodes are made only by
// static create functions (see create.h); the application holds the last node
// of a chain and ends it, and every node ends its inputs before it deletes
// itself, so the whole chain goes with it.
//
// Rule for every node: `end` and destructors never throw. A failure met while
// a node ends (a flush inside a writer's end, say) is recorded with
// rst_record_status() and the end completes; the owner's finishing call
// reports it.
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"

class RstRoot {
public:
    // Hold states of a node while create functions use it as an input.
    enum HoldState : int {
        HOLD_FREE = 0,
        HOLD_HELD = 1,        // held by a running create
        HOLD_END_PENDING = 2, // ended while held; the last drop ends it
        HOLD_RELEASED = 3,    // a create failed over it: back in its caller's hands
    };
    // Hold modes passed to hold().
    enum HoldMode : int { HOLD_DROP = 0, HOLD_TAKE = 1, HOLD_END = 2, HOLD_RELEASE = 3 };

    RstRoot();
    explicit RstRoot(RstRoot* input);
    RstRoot(const RstRoot&) = delete;
    RstRoot& operator=(const RstRoot&) = delete;

    // The header of the lines this node delivers.
    virtual void header(RstHeader& header) const = 0;
    // `other` (a user, the node itself, or an input) gives up its link.
    // Overriders must add `using RstRoot::end;` to keep end() visible.
    virtual void end(RstRoot* other);
    // The owner gives up the node.
    void end() { end(this); }
    virtual ~RstRoot();
    // Prepares the node after construction; called once by rst_initiate_once.
    virtual bool initiate() { return true; }

    void add_input(RstRoot* input);
    void hold(int mode);
    void end_inputs();
    void end_users();
    bool has_user(const RstRoot* node) const;
    static bool contains(const std::vector<RstRoot*>& list, const RstRoot* node);

    bool initiated() const { return initiated_; }
    void set_initiated() { initiated_ = true; }
    int hold_state() const { return hold_state_; }
    int hold_count() const { return hold_count_; }
    const std::vector<RstRoot*>& inputs() const { return inputs_; }
    const std::vector<RstRoot*>& users() const { return users_; }
    const std::vector<RstRoot*>& live_users() const { return live_users_; }
    const std::vector<RstRoot*>& live_inputs() const { return live_inputs_; }

private:
    void destroy();
    bool deletion_blocked();

    bool initiated_ = false;
    int hold_count_ = 0;
    int hold_state_ = HOLD_FREE;
    // Holds taken by creates while released: they keep the node alive for its
    // caller even when a failing create ends a half-built user of it.
    int released_holds_ = 0;
    bool released_end_pending_ = false;
    std::vector<RstRoot*> inputs_;
    std::vector<RstRoot*> users_;
    std::vector<RstRoot*> live_users_;
    std::vector<RstRoot*> live_inputs_;
    // Cleared when the node is deleted, so that a walk over its users can
    // tell whether an answer deleted it.
    std::shared_ptr<bool> alive_;
};

inline void rst_root_hold(RstRoot* node, int mode) {
    if (node) {
        node->hold(mode);
    }
}

// The first input; callers know there is one.
inline RstRoot* rst_root_input(const RstRoot* node) {
    return node->inputs().front();
}

// Lines that lie in memory as a reader would deliver them: line i of those
// still to come starts at first + i * step and holds `line_bytes` bytes,
// delivered as they lie or through `copy_line`. Writers that find them copy
// straight from there.
struct RstStoredLines {
    const uint8_t* first = nullptr;
    int64_t step = 0;
    int line_bytes = 0;
    uint32_t count = 0;
    // Null: the lines are delivered as they lie. Otherwise a line is
    // delivered as this copy makes it from where it lies (`dst` never
    // overlaps `src`), as a channel reversal does.
    void (*copy_line)(const uint8_t* src, uint8_t* dst, int bytes) = nullptr;

    // Where line i of those still to come lies (i below count).
    const uint8_t* line(uint32_t i) const { return first + int64_t(i) * step; }
};

class RstRead : public RstRoot {
public:
    RstRead() = default;
    explicit RstRead(RstRoot* input) : RstRoot(input) {}
    ~RstRead() override;

    // Delivers one line into a buffer of at least line_bytes() bytes; returns
    // the bytes delivered, 0 at the end of the image or after a failure.
    virtual int read(uint8_t* line) = 0;
    // Skips n lines; returns how many were skipped.
    virtual uint32_t skip(uint32_t n);
    // Restarts delivery at the first line.
    virtual void reset() = 0;
    // Bytes of one delivered line: the raw line size, or 1024 for coded and
    // run-length lines.
    virtual int line_bytes() const;
    // The lines still to come, when they lie in memory that stays put until
    // the pipeline ends (unchanged, or changed only by a copy_line); false
    // (the default) when they are made, copied or read from elsewhere.
    virtual bool stored_lines(RstStoredLines& lines) const {
        (void)lines;
        return false;
    }

private:
    uint8_t* scratch_ = nullptr;
    int scratch_size_ = 0;
};

// True when the lines still to come of `reader` lie in memory exactly as it
// delivers them (no copy_line), each `line_bytes` long; `lines` then holds
// them, so a node can take each line where it lies instead of reading it.
inline bool rst_lines_in_place(const RstRead& reader, int line_bytes, RstStoredLines& lines) {
    return reader.stored_lines(lines) && !lines.copy_line && lines.first &&
           lines.line_bytes == line_bytes;
}

class RstProcess : public RstRead {
public:
    explicit RstProcess(RstRoot* input) : RstRead(input) {}
    // The first input, or null when there is none.
    RstRoot* input() const { return inputs().empty() ? nullptr : inputs().front(); }
    // The first input as a reader (every process reads from a reader). Many
    // processes ask for it once a line, so the cast is kept; a node of
    // another type could take the place of an ended input at its address,
    // so the kept cast holds only for the same address and dynamic type.
    RstRead* input_reader() const {
        RstRoot* in = input();
        if (!in) {
            return nullptr;
        }
        const std::type_info* type = &typeid(*in);
        if (in != cast_from_ || type != cast_type_) {
            cast_ = dynamic_cast<RstRead*>(in);
            cast_from_ = in;
            cast_type_ = type;
        }
        return cast_;
    }

private:
    mutable RstRoot* cast_from_ = nullptr;
    mutable const std::type_info* cast_type_ = nullptr;
    mutable RstRead* cast_ = nullptr;
};

class RstWrite : public RstRoot {
public:
    RstWrite() = default;
    explicit RstWrite(RstRoot* input) : RstRoot(input) {}

    // The input's header.
    void header(RstHeader& header) const override;
    // One step of writing: bytes written, 0 when the input is exhausted or
    // writing failed (status() then holds the failure).
    virtual int write() = 0;

    int status() const { return status_; }
    void set_status(int status) { status_ = status; }
    RstRead* input_reader() const {
        return inputs().empty() ? nullptr : dynamic_cast<RstRead*>(inputs().front());
    }

private:
    int status_ = 1;
};

// Owning holder of one node: its destructor ends the node. Ownership moves on
// assignment; assigning to a holder that holds a node ends that node.
using RstNodePtr = RstOwnerPtr<RstRoot, RstEndOwned>;

// Ends every node held in [first, last) and empties each holder.
void rst_release_node_range(RstNodePtr* first, RstNodePtr* last);

// Drives a writer to its end: write() until 0. Returns the writer's status
// (1 when every step succeeded). Does not end the writer.
int rst_drive_writer(RstWrite& writer);
