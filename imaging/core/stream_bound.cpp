/*
 * Lends a storage to one reader among several: get and read take the link to own_position_,
 * transfer, advance own_position_ by what was really delivered, and return the link.
 */
#include "imaging/core/stream_bound.h"

MoveInMoveOutInputStorage::MoveInMoveOutInputStorage(InputStorage* link)
    : StreamDecorator<InputStorage>(link) {
    own_position_ = link_->tell();
}

int MoveInMoveOutInputStorage::get() {
    saved_position_ = link_->tell();
    int d = own_position_ - saved_position_;
    if (link_->move(d) != d) {
        return -1;
    }
    int c = link_->get();
    if (c != -1) {
        ++own_position_;
    }
    link_->move(saved_position_ - link_->tell());
    return c;
}

int MoveInMoveOutInputStorage::read(void* buf, int n) {
    if (n == 0) {
        return 0;
    }
    saved_position_ = link_->tell();
    int d = own_position_ - saved_position_;
    if (link_->move(d) != d) {
        return 0;
    }
    int got = link_->read(buf, n);
    if (got > 0) {
        own_position_ += got;
    }
    // Measured from where the link now stands: saved 4, own 10, 3 bytes read gives 4 - 13 = -9.
    link_->move(saved_position_ - link_->tell());
    return got;
}
