// The symbols that binaries define, as nm lists them: which code a program or
// a library carries, whatever it was linked from.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace kv::test {

enum class SymbolScope {
    any,          // every definition, local ones too (a static link's hidden code)
    strong_global // global definitions that are not weak: what an archive gives
                  // whoever links it, not the inline and template copies that
                  // every object file carries
};

struct DefinedSymbols {
    bool ok = false;             // nm ran and read every file
    std::string error;           // otherwise, what went wrong
    std::set<std::string> names; // as stored (mangled)
};

// The symbols that the object files, archives, libraries and programs in
// paths define, through `nm --defined-only -P`.
DefinedSymbols defined_symbols(const std::vector<std::string>& paths, SymbolScope scope);

// The names `part` defines that `binary` defines too: the code of part's
// archives that a program or library carries.
std::vector<std::string> carried_symbols(const DefinedSymbols& binary, const DefinedSymbols& part);

// The paths of a list joined with ':' (a list passed in one definition).
std::vector<std::string> path_list(const std::string& joined);

} // namespace kv::test
