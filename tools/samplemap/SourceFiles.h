#pragma once

// The file work of the build's map makers: their sources are committed packed
// and are taken only when they unpack to exactly the bytes the maker was
// written for, and their maps appear only once written whole.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ZandrivelCore::SampleMap {

using Bytes = std::vector<uint8_t>;

// The whole file; throws when it cannot be read or is longer than maxLength.
Bytes ReadFile(const std::string& path, std::int64_t maxLength);

// The unpacked bytes of a gzip file, which must be exactly `length` bytes with
// the given SHA-256 (lower-case hex); throws naming `what` otherwise, and stops
// unpacking as soon as the bytes outgrow the length.
Bytes UnpackSource(const std::string& path, const Bytes& packed, size_t length, std::string_view sha256,
                   const std::string& what);

// Writes the file beside its target and renames it, so that a failed run leaves
// no file that the build would take for finished.
void WriteFile(const std::string& path, const Bytes& bytes);

// Runs the maker and turns what it throws into a message on standard error:
// the exit status of a maker's main (0 made, 1 failed).
int RunMaker(const char* program, const std::function<void()>& make);

} // namespace ZandrivelCore::SampleMap
