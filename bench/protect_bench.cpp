// Template encoding against OpenSSL's raw DES-ECB over the same bytes, and report
// decoding against a plain XTEA loop; bytes per second for both sides of each pair.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "des_cipher.h"
#include "report_decoder.h"
#include "template_format.h"

namespace {

// A multiple of 8, so both baselines split the data into whole 8-byte blocks (1048576 / 8 =
// 131072) and need no code for a tail.
constexpr std::size_t kSize = 1 << 20;
const std::string kPassPhrase = "benchmark pass phrase, not the one of any server..........\n\n";

// Pseudo-random but repeatable: the generator always starts from 1, so each run measures the same
// bytes. Bits 16 to 23 of the state are kept; the first state is 1103527590, which gives the byte
// 198.
std::vector<unsigned char> Bytes(std::size_t n) {
    std::vector<unsigned char> v(n);
    std::uint32_t s = 1;
    for (auto& b : v) b = static_cast<unsigned char>((s = s * 1103515245u + 12345u) >> 16);
    return v;
}

void BM_EncodeTemplate(benchmark::State& state) {
    auto input = Bytes(kSize);
    zq::protect::CASDES des(kPassPhrase);
    std::string header = zq::protect::Version1Header("");
    for (auto _ : state) {
        // Cipher object and header are built once before the loop, so key set-up is not timed; the
        // prepending is timed, although the byte count below covers only the input.
        des.TransformMemory(input.data(), input.size(), zq::protect::CipherDirection::Encipher);
        des.PrependToOutput(header.data(), header.size());
        benchmark::DoNotOptimize(des.Output());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_EncodeTemplate);

void BM_Baseline_EncodeTemplate(benchmark::State& state) {
    auto input = Bytes(kSize);
    std::vector<unsigned char> output(kSize);
    DES_cblock key;
    DES_string_to_key(kPassPhrase.c_str(), &key);
    DES_key_schedule ks;
    // The unchecked variant skips the parity and weak-key tests, and the schedule is computed
    // once, outside the timing.
    DES_set_key_unchecked(&key, &ks);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSize; i += 8)
            DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(input.data() + i),
                            reinterpret_cast<DES_cblock*>(output.data() + i), &ks, DES_ENCRYPT);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Baseline_EncodeTemplate);

const unsigned char kFixed[8] = {1, 2, 3, 4, 5, 6, 7, 8};

void BM_DecodeReport(benchmark::State& state) {
    // The input is 12 bytes longer than the kSize bytes reported as processed.
    auto input = Bytes(12 + kSize);
    std::vector<unsigned char> plain;
    for (auto _ : state) {
        zq::reportcodec::doit(input.data(), input.size(), kFixed, plain);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_DecodeReport);

void BM_Baseline_DecodeReport(benchmark::State& state) {
    auto input = Bytes(kSize);
    std::vector<std::uint32_t> words(kSize / 4);
    const std::uint32_t k[4] = {0x04030201, 0x08070605, 0x0c0b0a09, 0x100f0e0d};
    for (auto _ : state) {
        // The rounds below work in place, so each iteration needs fresh input; without this copy
        // it would decode the previous result. The copy is part of the measured time.
        std::memcpy(words.data(), input.data(), kSize);
        for (std::size_t i = 0; i < words.size(); i += 2) {
            // Decoding starts from the sum that encoding ends with, 32 * 0x9E3779B9 modulo 2^32,
            // and counts down to 0.
            std::uint32_t v0 = words[i], v1 = words[i + 1], sum = 0xC6EF3720u;
            for (int r = 0; r < 32; ++r) {
                // Encoding's steps in reverse: v1 before v0, with the sum lowered in between. In
                // the first round the sum selects k[2] here and, once lowered to 0x28B7BD67, k[3]
                // for v0.
                v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
                sum -= 0x9E3779B9u;
                v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
            }
            words[i] = v0;
            words[i + 1] = v1;
        }
        benchmark::DoNotOptimize(words.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Baseline_DecodeReport);

}  // namespace
