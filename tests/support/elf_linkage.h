// How an ELF file is linked, as binutils' readelf reads its header, program
// headers and dynamic section: whether a program is started by the dynamic
// loader and can be loaded at any address, as a distribution's packages must
// be (a static program keeps its own copy of the C library through that
// library's security updates, and escapes the packager's hardening flags).
#pragma once

#include <string>

namespace kv::test {

struct ElfLinkage {
    bool ok = false;          // readelf read the file
    std::string error;        // otherwise, what went wrong
    std::string type;         // the header's type: "EXEC", "DYN", "REL", ...
    bool interpreter = false; // names a program interpreter (the dynamic loader)
    bool dynamic = false;     // has a dynamic section
};

// True when the file begins with the ELF magic.
bool is_elf(const std::string& path);

ElfLinkage read_elf_linkage(const std::string& path);

// Empty when a program is dynamically linked and position-independent; else
// what it is instead (a static-pie program is position-independent but
// starts without the loader, so it fails too).
std::string program_linkage_problem(const ElfLinkage& elf);

// Empty when a shared object is one, with its dynamic section.
std::string shared_object_linkage_problem(const ElfLinkage& elf);

} // namespace kv::test
