// Windows onto an input storage, and a decorator that keeps a position of its
// own so that several readers can share one storage.
#pragma once

#include <cstdint>

#include "imaging/core/stream_decorator.h"

// Keeps its own position: every access moves the decorated storage there,
// transfers, and moves it back, so the decorated storage's position is left
// as it was. skip and move are not clamped: outside the data, get answers -1
// and read 0.
class MoveInMoveOutInputStorage : public StreamDecorator<InputStorage> {
public:
    explicit MoveInMoveOutInputStorage(InputStorage* link);

    int get() override;
    int read(void* buf, int n) override;
    int skip(int n) override { return move(n); }
    int tell() override { return own_position_; }
    int move(int n) override {
        own_position_ += n;
        return n;
    }
    bool to_begin() override {
        own_position_ = 0;
        return true;
    }
    bool to_end() override {
        own_position_ = link_->size();
        return true;
    }
    int seek_from_begin(int n) override { return InputStorage::seek_from_begin(n); }
    int seek_from_end(int n) override { return InputStorage::seek_from_end(n); }
    bool unget() override { return move(-1) == -1; }

protected:
    int own_position_ = 0;
    int saved_position_ = 0;
};

// A window [start, end) of the storage that Base decorates; positions seen
// through it count from start. Base is StreamDecorator<InputStorage> (the
// storage itself moves) or MoveInMoveOutInputStorage (the storage is left
// where it stands).
template <class Base> class BasicInputStreamBound : public Base {
public:
    bool fail() const override { return remaining_ == -1; }
    void close() override { remaining_ = -1; }
    int get() override {
        if (remaining_ <= 0) {
            return -1;
        }
        int c = Base::get();
        if (c != -1) {
            --remaining_;
        }
        return c;
    }
    int read(void* buf, int n) override {
        int k = clamp_count(n);
        int got = k > 0 ? Base::read(buf, k) : 0;
        if (got > 0) {
            remaining_ -= got;
        }
        return got < 0 ? 0 : got;
    }
    int skip(int n) override {
        int k = clamp_count(n);
        int got = k > 0 ? Base::skip(k) : 0;
        remaining_ -= got;
        return got;
    }
    int tell() override { return end_ - start_ - remaining_; }
    int move(int n) override {
        int d = n;
        if (d > remaining_) {
            d = remaining_;
        }
        if (d < -tell()) {
            d = -tell();
        }
        int moved = Base::move(d);
        remaining_ -= moved;
        return moved;
    }
    int size() override { return end_ - start_; }
    bool to_begin() override {
        int moved = Base::move(-tell());
        remaining_ -= moved;
        return remaining_ == size();
    }
    bool to_end() override {
        int want = remaining_;
        int moved = Base::move(want);
        remaining_ -= moved;
        return moved == want;
    }
    // One move from where the window stands, none when it stands there: a
    // storage below that buffers keeps its buffer.
    int seek_from_begin(int n) override {
        if (remaining_ < 0) {
            return 0;
        }
        int target = n < 0 ? 0 : n > size() ? size() : n;
        int d = target - tell();
        if (d != 0) {
            remaining_ -= Base::move(d);
        }
        return tell();
    }
    int seek_from_end(int n) override {
        if (!to_end()) {
            return 0;
        }
        if (n > 0) {
            n = 0;
        }
        if (n < -size()) {
            n = -size();
        }
        int moved = Base::move(n);
        remaining_ -= moved;
        return moved;
    }
    bool eof() override { return size() == 0 || remaining_ == 0; }
    bool unget() override {
        int moved = tell() > 0 ? Base::move(-1) : 0;
        remaining_ -= moved;
        return moved == -1;
    }

protected:
    // A window of `length` bytes from where Base stands.
    BasicInputStreamBound(InputStorage* link, int length) : Base(link) { set_window(length); }
    void set_window(int length) {
        start_ = Base::tell();
        if (length < 0) {
            length = 0;
        }
        int64_t end = int64_t(start_) + length;
        end_ = end > INT32_MAX ? INT32_MAX : int(end);
        remaining_ = end_ - start_;
    }

private:
    int clamp_count(int n) const {
        if (remaining_ <= 0 || n <= 0) {
            return 0;
        }
        return n < remaining_ ? n : remaining_;
    }

    int remaining_ = 0;
    int end_ = 0;
    int start_ = 0;
};

class MovableInputStreamBound : public BasicInputStreamBound<StreamDecorator<InputStorage>> {
public:
    // `length` bytes from the decorated storage's current position.
    MovableInputStreamBound(InputStorage* link, int length)
        : BasicInputStreamBound<StreamDecorator<InputStorage>>(link, length) {}
    // The positions begin to end of the decorated storage, which is moved to
    // begin first.
    MovableInputStreamBound(InputStorage* link, int begin, int end)
        : BasicInputStreamBound<StreamDecorator<InputStorage>>(link, 0) {
        link->seek_from_begin(begin);
        set_window(end - link->tell());
    }
};

// The window the readers put over their storage.
class NestedInputStorage : public MovableInputStreamBound {
public:
    // From the decorated storage's position to its end.
    explicit NestedInputStorage(InputStorage* link)
        : MovableInputStreamBound(link, link->size() - link->tell()) {}
    NestedInputStorage(InputStorage* link, int length) : MovableInputStreamBound(link, length) {}
};

// A window over positions start to end of a storage that several readers
// share: the storage's own position is never disturbed.
class MoveInMoveOutBound : public BasicInputStreamBound<MoveInMoveOutInputStorage> {
public:
    MoveInMoveOutBound(InputStorage* link, int start, int end)
        : BasicInputStreamBound<MoveInMoveOutInputStorage>(link, 0) {
        own_position_ = start;
        set_window(end - start);
    }
};
