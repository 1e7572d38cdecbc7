/*
 * Turns readelf's text output into a few linkage facts, and those facts into a verdict.
 * read_elf_linkage scans the output line by line; the two problem functions then judge the result
 * without touching the file again. A failed read travels along inside the struct, and both return
 * its error as the problem, so callers need not check ok first.
 */
#include "tests/support/elf_linkage.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/run_tool.h"

namespace kv::test {

bool is_elf(const std::string& path) {
    const char magic[4] = {0x7f, 'E', 'L', 'F'};
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened or has fewer than four bytes fails the read and counts as not
    // ELF.
    return in.read(head, sizeof head) && std::memcmp(head, magic, sizeof head) == 0;
}

ElfLinkage read_elf_linkage(const std::string& path) {
    ElfLinkage elf;
    ToolOptions o;
    // readelf's messages are translated; the lines read below are the C
    // locale's.
    o.env = {{"LC_ALL", "C"}};
    const ToolResult r =
        run_tool({"readelf", "--file-header", "--program-headers", "--dynamic", "--wide", path}, o);
    if (!r.ok()) {
        elf.error = "readelf failed (exit " + std::to_string(r.exit_code) + "): " + r.err;
        return elf;
    }
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        // Only the first such line counts, and only its second word: "Type: DYN (Shared object
        // file)" gives "DYN".
        if (first == "Type:" && elf.type.empty()) {
            elf.type = second;
        } else if (line.find("[Requesting program interpreter: ") != std::string::npos) {
            elf.interpreter = true;
        } else if (line.rfind("Dynamic section at offset ", 0) == 0) {
            elf.dynamic = true;
        }
    }
    if (elf.type.empty()) {
        elf.error = "readelf named no file type: " + r.out.substr(0, 400);
        return elf;
    }
    elf.ok = true;
    return elf;
}

std::string program_linkage_problem(const ElfLinkage& elf) {
    if (!elf.ok) {
        return elf.error;
    }
    std::string problem;
    // Either sign missing is enough: a static-pie program has a dynamic section but no
    // interpreter.
    if (!elf.interpreter || !elf.dynamic) {
        problem = "statically linked";
    }
    if (elf.type != "DYN") {
        // Joins both findings: a static EXEC program gives "statically linked, not
        // position-independent (type EXEC)".
        problem += std::string(problem.empty() ? "" : ", ") + "not position-independent (type " +
                   elf.type + ")";
    }
    return problem;
}

std::string shared_object_linkage_problem(const ElfLinkage& elf) {
    if (!elf.ok) {
        return elf.error;
    }
    if (elf.type != "DYN") {
        return "not a shared object (type " + elf.type + ")";
    }
    // The interpreter is not looked at, since a library normally names none.
    return elf.dynamic ? std::string() : "a shared object without a dynamic section";
}

} // namespace kv::test
