// The version and information texts of a PDF document: what the header
// reader finds in a file and what the writer puts into one.
#pragma once

#include <cstdint>
#include <string>

class RstPDFInfoHeader {
public:
    RstPDFInfoHeader() = default;

    // Version times 100: 130 is PDF 1.3. The writer keeps the tenths only.
    int32_t version = 130;
    // 8-bit (UTF-8) texts.
    std::string Author;
    std::string Subject;
    std::string Keywords;
    std::string Producer;
    // The writer's Creator entry names the library and then this text.
    std::string Creator;
    std::string Title;
};
