// The cross-reference table and the page list of a PDF document.
#pragma once

#include <cstddef>
#include <vector>

class OutputStorage;

class pdf_xref_table {
public:
    struct entry {
        int generation = 0;
        char type = 'n'; // 'n' in use, 'f' free
        int offset = 0;
        int number = 0;
    };

    void add(int offset, int number, int generation, char type);
    // Gives the first entry of `number` the new offset; false when none.
    bool set_offset(int number, int offset);
    // Sorts by object number and writes one 20-byte line per entry. False
    // after -11 "pdf_xref_table::output" for a short write.
    bool output(OutputStorage* storage);

    size_t size() const { return entries_.size(); }
    const std::vector<entry>& entries() const { return entries_; }
    // Forgets the entries added after the first `n`.
    void truncate(size_t n) {
        if (n < entries_.size()) {
            entries_.resize(n);
        }
    }

private:
    std::vector<entry> entries_;
};

class pdf_kid_table {
public:
    void add(int number, int generation) { kids_.push_back({number, generation}); }
    // Writes "%d %d R " per page. False after -11 "pdf_kid_table::output".
    bool output(OutputStorage* storage);

    size_t size() const { return kids_.size(); }
    void truncate(size_t n) {
        if (n < kids_.size()) {
            kids_.resize(n);
        }
    }

private:
    struct kid {
        int number;
        int generation;
    };
    std::vector<kid> kids_;
};
