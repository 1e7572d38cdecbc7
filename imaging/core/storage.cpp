/*
 * Provides default seeks for storages as a jump to one end followed by a move, and treats an input
 * of size zero as ended.
 */
#include "imaging/core/storage.h"

int InputStorage::seek_from_begin(int n) {
    if (to_begin()) {
        return move(n);
    }
    return tell();
}

int InputStorage::seek_from_end(int n) {
    if (to_end()) {
        return move(n);
    }
    return tell() - size();
}

bool InputStorage::eof() {
    int s = size();
    return s == 0 || tell() == s;
}

int OutputStorage::seek_from_begin(int n) {
    to_begin();
    return move(n);
}

int OutputStorage::seek_from_end(int n) {
    to_end();
    return move(n);
}
