// Input storages without bytes of their own: the empty storage, and one that
// presents several input storages one after the other as a single storage.
#pragma once

#include <list>
#include <vector>

#include "imaging/core/storage.h"

class EmptyInputStorage : public InputStorage {
public:
    bool fail() const override { return false; }
    void close() override {}
    int get() override { return -1; }
    int read(void*, int) override { return 0; }
    int skip(int) override { return 0; }
    int tell() override { return 0; }
    int move(int) override { return 0; }
    int size() override { return 0; }
    bool to_begin() override { return true; }
    bool to_end() override { return true; }
    int seek_from_begin(int) override { return 0; }
    int seek_from_end(int) override { return 0; }
    bool eof() override { return false; }
};

// The members are not owned and must outlive this storage. The first member
// is read from wherever it stands.
class ConsecutiveInputStorage : public InputStorage {
public:
    explicit ConsecutiveInputStorage(const std::vector<InputStorage*>& members);
    ConsecutiveInputStorage(const ConsecutiveInputStorage&) = delete;
    ConsecutiveInputStorage& operator=(const ConsecutiveInputStorage&) = delete;

    bool fail() const override { return current_ == members_.end(); }
    void close() override { current_ = members_.end(); }
    int get() override;
    int read(void* buf, int n) override;
    int tell() override;
    int move(int n) override;
    int size() override;
    bool to_begin() override;
    bool to_end() override;

private:
    bool at_sentinel() const { return *current_ == &sentinel_; }

    std::list<InputStorage*>::iterator current_;
    std::list<InputStorage*> members_;
    EmptyInputStorage sentinel_;
};
