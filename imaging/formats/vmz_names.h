// What a caller gives a Vmz document: the creator text that every page
// carries and where the engine may keep its temporary data.
#pragma once

#include <string>

class RstVMZNames {
public:
    RstVMZNames(std::string creator, std::string temporary_directory)
        : creator(std::move(creator)), temporary_directory(std::move(temporary_directory)) {}

    std::string creator;
    std::string temporary_directory;
    // Non-zero: the page descriptors are listed last page first.
    int reverse_order = 0;
    // Exactly 1: temporary data in files of the temporary directory, else in
    // memory.
    int use_temporary_directory = 0;
};
