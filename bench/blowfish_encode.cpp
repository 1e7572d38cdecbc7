// Blowfish encoding beside libcrypto in the same process: 1 MiB under one key
// schedule, and 10,000 eight-byte fields with a fresh schedule each (the way
// callers encode one stored field per call). Each case prints the ratio
// ours / libcrypto (time; goal: 1.0 or less).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <vector>

#include "IFDLL/blowfish.h"
#include "paired_timing.h"

namespace {

using yarnstok::CBlowfish;

// Both sides are given these same bytes and this length, so their key schedules are equal work.
const uint8_t kKey[] = {0x3E, 0x61, 0xC4, 0x0D, 0x92, 0xB7, 0x58};
constexpr size_t kMiB = 1 << 20;
constexpr int kFields = 10000;

// A linear congruential generator with a fixed start, so every run encodes the same bytes. The
// unsigned arithmetic wraps modulo 2^32. Bits 16 to 23 are taken because the lowest bits of such a
// generator repeat after a few steps; the first byte is 0xC6.
std::vector<uint8_t> Data(size_t n) {
    std::vector<uint8_t> d(n);
    uint32_t s = 1;
    for (uint8_t& b : d)
        b = uint8_t((s = s * 1103515245u + 12345) >> 16);
    return d;
}

bool OursMiB(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    CBlowfish bf(CBlowfish::kLittleEndian);
    // The key schedule is set up inside the timed function, once per MiB, as in TheirsMiB.
    bf.SetKey(kKey, sizeof kKey);
    bf.Encode(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    return true;
}

bool TheirsMiB(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    BF_KEY key;
    BF_set_key(&key, sizeof kKey, kKey);
    // BF_ecb_encrypt handles exactly one 8-byte block per call, so the size must be a multiple of
    // 8; 1 MiB takes 131,072 calls.
    for (size_t at = 0; at < in.size(); at += 8)
        BF_ecb_encrypt(in.data() + at, out.data() + at, &key, BF_ENCRYPT);
    benchmark::DoNotOptimize(out.data());
    return true;
}

bool OursFields(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    for (int i = 0; i < kFields; ++i) {
        // Object and schedule are made anew for each field. Blowfish's key setup runs the cipher
        // 521 times, so it far outweighs the single block encoded after it.
        CBlowfish bf(CBlowfish::kLittleEndian);
        bf.SetKey(kKey, sizeof kKey);
        bf.Encode(out.data() + 8 * i, in.data() + 8 * i, 8);
    }
    benchmark::DoNotOptimize(out.data());
    return true;
}

bool TheirsFields(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    for (int i = 0; i < kFields; ++i) {
        BF_KEY key;
        BF_set_key(&key, sizeof kKey, kKey);
        BF_ecb_encrypt(in.data() + 8 * i, out.data() + 8 * i, &key, BF_ENCRYPT);
    }
    benchmark::DoNotOptimize(out.data());
    return true;
}

// Both sides write into the same buffer, made beforehand.
void Run(benchmark::State& state, const char* name, size_t bytes,
         bool (*ours)(const std::vector<uint8_t>&, std::vector<uint8_t>&),
         bool (*theirs)(const std::vector<uint8_t>&, std::vector<uint8_t>&)) {
    // Both buffers are created and filled before the timing starts, so neither side pays for
    // allocation or first use of the memory.
    const std::vector<uint8_t> in = Data(bytes);
    std::vector<uint8_t> out(bytes);
    kv::bench::run_paired(
        state, name, "libcrypto", [&] { return ours(in, out); }, [&] { return theirs(in, out); });
}

void BM_Encode1MiB(benchmark::State& state) {
    Run(state, "Blowfish 1 MiB", kMiB, OursMiB, TheirsMiB);
}
void BM_Encode10000Fields(benchmark::State& state) {
    // 80,000 bytes: the last field starts at 79,992 and ends exactly at the end of the buffer.
    Run(state, "Blowfish 10000 fields", 8 * kFields, OursFields, TheirsFields);
}

BENCHMARK(BM_Encode1MiB)->Unit(benchmark::kMillisecond)->Iterations(51);
BENCHMARK(BM_Encode10000Fields)->Unit(benchmark::kMillisecond)->Iterations(21);

} // namespace

BENCHMARK_MAIN();
