// The switch that holds the kernel families to their portable forms, for
// tests of each family's choice and of the bytes it makes either way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::test {

// Calls `check(forced)` under each setting, every one named in a trace:
// neither variable set, RST_PORTABLE=1, the family's older name `alias`=1,
// both, and values other than "1" (which force nothing); `forced` tells
// whether the setting asks for the portable forms. The environment is as
// before afterwards.
void for_each_portable_switch(const char* alias, const std::function<void(bool forced)>& check);

// The output of a child test: empty when the test runs on its own (it then
// skips), else where it writes the bytes its pipelines made.
std::string portable_child_output();
// Writes them there, with the name of the kernel set that made them.
void write_portable_child_output(const std::string& kernels, const std::vector<uint8_t>& bytes);

// Runs this test program's `child_test` twice, held to the portable kernels
// (RST_PORTABLE=1) and on the processor's own (no switch set): the portable
// run names "portable" as its kernels, and both write the same bytes.
void expect_same_bytes_held_portable(const std::string& child_test);

} // namespace kv::test
