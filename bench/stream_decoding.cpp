// Deciphering one 64 KB cache block, ours beside nettle's Twofish-CBC, and
// decoding varints from memory: the two costs of reading map files.
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "foundation/io/TwofishEncryption.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <nettle/cbc.h>
#include <nettle/twofish.h>

#include <benchmark/benchmark.h>

using namespace ZandrivelCore;

namespace {

// Checks each decoder once on prepared input and then times it. Both cipher benchmarks share one
// random block, made from a fixed seed and enciphered by nettle, so each must give back the same
// plain bytes. The varint benchmark writes its own numbers to memory and compares their sum after
// reading them back.
constexpr size_t BlockBytes = 65536;

struct CipherInput {
    std::vector<uint8_t> key, iv, plain, cipher;
};

const CipherInput& Input() {
    static const CipherInput input = [] {
        CipherInput in;
        std::mt19937 random(1);
        auto fill = [&](std::vector<uint8_t>& v, size_t n) {
            v.resize(n);
            for (auto& b : v)
                b = uint8_t(random());
        };
        fill(in.key, 32);
        fill(in.iv, 16);
        fill(in.plain, BlockBytes);
        twofish_ctx context;
        twofish_set_key(&context, in.key.size(), in.key.data());
        in.cipher.resize(BlockBytes);
        // cbc_encrypt overwrites its vector with the last cipher block, so it gets a copy and the
        // original iv stays for deciphering.
        std::vector<uint8_t> chain = in.iv;
        cbc_encrypt(&context, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), 16, chain.data(), BlockBytes,
                    in.cipher.data(), in.plain.data());
        return in;
    }();
    return input;
}

// Aborts the whole program, so no timing is reported for a decoder that gives wrong output.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark input check failed: %s\n", what);
        std::abort();
    }
}

void TwofishCbcOurs(benchmark::State& state) {
    const CipherInput& in = Input();
    CTwofishEncryption cipher;
    cipher.SetKey(in.key.data(), in.key.size());
    std::vector<uint8_t> out(BlockBytes);
    // The length is given in blocks of 16 bytes, 65536 / 16 = 4096, not in bytes.
    cipher.DecryptCbc(in.cipher.data(), out.data(), in.iv.data(), BlockBytes / 16);
    Check(out == in.plain, "our decipherment");
    for (auto _ : state) {
        cipher.DecryptCbc(in.cipher.data(), out.data(), in.iv.data(), BlockBytes / 16);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BlockBytes));
}
BENCHMARK(TwofishCbcOurs);

void TwofishCbcNettle(benchmark::State& state) {
    const CipherInput& in = Input();
    twofish_ctx context;
    twofish_set_key(&context, in.key.size(), in.key.data());
    std::vector<uint8_t> out(BlockBytes);
    std::vector<uint8_t> chain;
    auto run = [&] {
        // cbc_decrypt leaves the last cipher block in chain. Without a fresh copy the first 16
        // bytes of the next run would come out wrong.
        chain = in.iv;
        cbc_decrypt(&context, reinterpret_cast<nettle_cipher_func*>(twofish_decrypt), 16, chain.data(), BlockBytes,
                    out.data(), in.cipher.data());
    };
    run();
    Check(out == in.plain, "nettle decipherment");
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BlockBytes));
}
BENCHMARK(TwofishCbcNettle);

// Varints of one to ten bytes in the mix of a map file: mostly short.
void VarintDecoding(benchmark::State& state) {
    std::mt19937_64 random(2);
    MemoryOutputStream out;
    uint64_t expectedSum = 0;
    constexpr int Count = 100000;
    for (int i = 0; i < Count; ++i) {
        // About four in five values get 0 to 13 bits, the rest 0 to 63. With 5 bits the mask below
        // is 31, with 0 bits it is 0, and staying under 64 keeps the shift defined.
        int bits = int(random() % 100 < 80 ? random() % 14 : random() % 64);
        uint64_t value = random() & ((uint64_t(1) << bits) - 1);
        // This sum and the decoded one wrap modulo 2^64 alike, so an overflow does not spoil the
        // comparison.
        expectedSum += value;
        out.WriteVarUint(value);
    }
    const std::vector<uint8_t>& bytes = out.Bytes();
    // Each pass builds a new stream, since reading moves the old one to its end.
    auto decode = [&] {
        MemoryInputStream in(bytes.data(), bytes.size());
        uint64_t sum = 0;
        for (int i = 0; i < Count; ++i)
            sum += in.ReadVarUint64();
        return sum;
    };
    Check(decode() == expectedSum, "varint sum");
    for (auto _ : state)
        benchmark::DoNotOptimize(decode());
    state.SetItemsProcessed(int64_t(state.iterations()) * Count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(VarintDecoding);

} // namespace
