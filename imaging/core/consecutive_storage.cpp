/*
 * Chains several storages into one by stepping a list iterator from member to member. An empty
 * sentinel closes the list, so the iterator always has something to read until close() moves it to
 * the list's end, which is the failed state. A member is rewound when it is entered from the front
 * and set to its end when entered from behind, which keeps positions continuous.
 */
#include "imaging/core/consecutive_storage.h"

ConsecutiveInputStorage::ConsecutiveInputStorage(const std::vector<InputStorage*>& members)
    : members_(members.begin(), members.end()) {
    members_.push_back(&sentinel_);
    // Set here and not in the initialiser list, because current_ is declared before members_ and
    // would be initialised before the list exists.
    current_ = members_.begin();
}

int ConsecutiveInputStorage::get() {
    if (fail()) {
        return -1;
    }
    int c = (*current_)->get();
    while (c == -1) {
        if (at_sentinel()) {
            return -1;
        }
        ++current_;
        (*current_)->to_begin();
        c = (*current_)->get();
    }
    return c;
}

int ConsecutiveInputStorage::read(void* buf, int n) {
    if (fail()) {
        return 0;
    }
    auto* dst = static_cast<unsigned char*>(buf);
    int total = 0;
    for (;;) {
        int r = (*current_)->read(dst + total, n - total);
        if (r > 0) {
            total += r;
        }
        if (total == n || at_sentinel()) {
            return total;
        }
        ++current_;
        (*current_)->to_begin();
    }
}

// The sizes of the members already passed plus the position in the current one: 5 bytes into the
// second member, after a first of 10, gives 15.
int ConsecutiveInputStorage::tell() {
    if (fail()) {
        return 0;
    }
    int position = 0;
    for (auto it = members_.begin(); it != current_; ++it) {
        position += (*it)->size();
    }
    return position + (*current_)->tell();
}

int ConsecutiveInputStorage::move(int n) {
    if (fail()) {
        return 0;
    }
    int moved = 0;
    for (;;) {
        int want = n - moved;
        int r = (*current_)->move(want);
        moved += r;
        // Stops when the member covered the whole distance or no neighbour is left that way. From
        // 8 in a 10-byte member, move(4) takes 2 there and 2 in the next.
        if (r == want || want == 0 || (want > 0 && at_sentinel()) ||
            (want < 0 && current_ == members_.begin())) {
            return moved;
        }
        if (want < 0) {
            --current_;
            (*current_)->to_end();
        } else {
            ++current_;
            (*current_)->to_begin();
        }
    }
}

int ConsecutiveInputStorage::size() {
    int total = 0;
    for (InputStorage* member : members_) {
        total += member->size();
    }
    return total;
}

bool ConsecutiveInputStorage::to_begin() {
    if (fail()) {
        return false;
    }
    bool ok = true;
    // Walks back from the current member, rewinding each; later ones are rewound when reached
    // again.
    for (;;) {
        ok = (*current_)->to_begin() && ok;
        if (current_ == members_.begin()) {
            return ok;
        }
        --current_;
    }
}

bool ConsecutiveInputStorage::to_end() {
    if (fail()) {
        return false;
    }
    bool ok = true;
    for (current_ = members_.begin(); !at_sentinel(); ++current_) {
        ok = (*current_)->to_end() && ok;
    }
    return ok;
}
