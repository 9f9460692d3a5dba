// Feeds every file of the corpus folders (or single files) given on the command
// line to the fuzz target named first, so the normal test build runs each
// target over its corpus under the sanitizers without clang's libFuzzer. A
// crash or sanitizer report ends the program as it would end the fuzzer; an
// unknown target or an empty or missing corpus fails, so a corpus cannot
// vanish unnoticed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Each target's entry point, renamed after the target by the build.
#define ZC_FUZZ_TARGET(name) extern "C" int ZcFuzz_##name(const uint8_t* data, size_t size);
#include "FuzzTargets.inc"
#undef ZC_FUZZ_TARGET

namespace {

using TFuzzEntry = int (*)(const uint8_t* data, size_t size);

struct TFuzzTarget {
    std::string_view name;
    TFuzzEntry entry;
};

constexpr TFuzzTarget KFuzzTargets[] = {
#define ZC_FUZZ_TARGET(name) {#name, ZcFuzz_##name},
#include "FuzzTargets.inc"
#undef ZC_FUZZ_TARGET
};

TFuzzEntry FuzzEntryNamed(std::string_view name) {
    for (const TFuzzTarget& target : KFuzzTargets)
        if (target.name == name)
            return target.entry;
    return nullptr;
}

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& argument) {
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(argument)) {
        for (const auto& entry : std::filesystem::directory_iterator(argument))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        // Sorted, so a failure names the same input on every machine.
        std::sort(inputs.begin(), inputs.end());
    } else if (std::filesystem::is_regular_file(argument)) {
        inputs.push_back(argument);
    }
    return inputs;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    const TFuzzEntry entry = argc > 1 ? FuzzEntryNamed(argv[1]) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS_FOLDER_OR_FILE...\n", argv[0]);
        return 1;
    }
    size_t replayed = 0;
    for (int i = 2; i < argc; ++i) {
        const std::vector<std::filesystem::path> inputs = InputsOf(argv[i]);
        if (inputs.empty()) {
            std::fprintf(stderr, "no corpus input in %s\n", argv[i]);
            return 1;
        }
        for (const auto& input : inputs) {
            const std::vector<uint8_t> bytes = ReadFile(input);
            // Announced before the run, so the last line before a crash names the input.
            std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
            // A fresh copy of exactly the input's size, so reads past its end are caught.
            std::vector<uint8_t> copy(bytes);
            entry(copy.empty() ? nullptr : copy.data(), copy.size());
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS_FOLDER_OR_FILE...\n", argv[0]);
        return 1;
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
