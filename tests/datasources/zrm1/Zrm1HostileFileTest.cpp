/*
 * Opens small map files that are cut short, carry oversized counts and positions, or have single
 * bytes changed, and checks the Result code that comes back. Each test writes a valid file with
 * WriteZrm1, damages a copy at a place the writer recorded or at each byte in turn, and passes the
 * bytes to OpenZrm1Result. What matters is that damage ends in a code that describes the file, not
 * in a crash or an exhausted memory.
 */
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::OpenZrm1Result;
using Testing::WriteZrm1;
using Testing::Zrm1File;
using Testing::Zrm1Spec;

// Small files with every table that opening reads, in each header form.
std::vector<std::pair<std::string, Zrm1File>> SmallFiles() {
    // The label kept with each file, such as "8.3 width 5", goes into the trace of a failing
    // check.
    std::vector<std::pair<std::string, Zrm1File>> files;
    // The pairs of version and position width cover both widths, 4 and 5, on each side of the
    // version range used here.
    for (auto [major, minor, width] : {std::tuple{8, 3, 5}, std::tuple{8, 2, 4}, std::tuple{5, 0, 5}, {4, 1, 4}}) {
        Zrm1Spec spec = Testing::SmallZrm1Spec();
        spec.major = uint16_t(major);
        spec.minor = uint16_t(minor);
        spec.positionWidth = uint8_t(width);
        files.emplace_back(std::to_string(major) + "." + std::to_string(minor) + " width " + std::to_string(width),
                           WriteZrm1(spec));
    }
    return files;
}

// Every byte of these files is read at opening, so a file cut anywhere lacks
// something: each prefix fails with a Result, never opens, never crashes.
TEST(Zrm1HostileFile, EveryTruncationFailsWithAResult) {
    for (const auto& [name, file] : SmallFiles()) {
        SCOPED_TRACE(name);
        // The whole file has to open first, or the failures of its prefixes would prove nothing
        // about the cut.
        ASSERT_EQ(OpenZrm1Result(file.bytes), Result::Success);
        // Length 0, the empty file, is included; the full length is not, since that file opens.
        for (size_t length = 0; length < file.bytes.size(); ++length) {
            // Which of the three codes comes depends on where the cut falls, so the test accepts
            // them all but no other.
            uint32_t code = OpenZrm1Result(file.Prefix(length));
            EXPECT_TRUE(code == Result::EndOfData || code == Result::Corrupt || code == Result::UnknownDataFormat)
                << length << ": " << ErrorMessage(code);
        }
    }
}

TEST(Zrm1HostileFile, HugeCountsAndPositionsPastTheEnd) {
    Zrm1File small = WriteZrm1(Testing::SmallZrm1Spec());
    // The file now goes on past its last written table, and the end taken below includes these 64
    // bytes.
    small.bytes.insert(small.bytes.end(), 64, 0);
    // Works on a copy, so each case differs from the valid file in one field.
    auto patched = [&](size_t at, uint64_t value, size_t width) {
        Zrm1File file = small;
        file.Put(at, value, width);
        return file.bytes;
    };
    const size_t end = small.bytes.size();
    const struct {
        const char* name;
        Bytes bytes;
        uint32_t code;
    } cases[] = {
        {"the largest table count", patched(small.tableCount, 0xFFFF, 2), Result::EndOfData},
        {"the largest layer count", patched(small.tableStarts.at(1), 0xFFFF, 2), Result::Corrupt},
        {"the largest level count", patched(small.levelCount, 0xFF, 1), Result::Corrupt},
        {"the largest string count", patched(small.tableStarts.at(5), 0xFFFFFFFF, 4), Result::Corrupt},
        {"the largest palette count", patched(small.tableStarts.at(7), 0xFFFFFFFF, 4), Result::Corrupt},
        {"the largest colour count", patched(small.tableStarts.at(7) + 4, 0xFFFFFFFF, 4), Result::Corrupt},
        {"a data-set name of 4 GB", patched(small.tableStarts.at(0) + 1, 0xFFFFFFFFFF, 5), Result::Corrupt},
        {"a layer name of 4 GB", patched(small.tableStarts.at(1) + 2, 0xFFFFFFFFFF, 5), Result::Corrupt},
        {"a layer offset of 4 GB", patched(small.layerOffsetFields[0], 0xFFFFFFFF, 4), Result::Corrupt},
        {"a level offset of 4 GB", patched(small.levelOffsetFields[0][0], 0xFFFFFFFF, 4), Result::Corrupt},
        {"a string position of 4 GB, read on demand only", patched(small.tableStarts.at(5) + 4, 0xFFFFFFFF, 4),
         Result::Success},
    };
    // The table count fails with EndOfData and the counts inside tables with Corrupt. A five-byte
    // 0xFFFFFFFFFF in a name is the length byte 0xFF followed by the long length 4294967295. The
    // damaged string position still opens, because the first strings are loaded in sequence and
    // their positions are not consulted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The streamed message is evaluated just when the check fails, so the second opening costs
        // nothing otherwise.
        EXPECT_EQ(OpenZrm1Result(c.bytes), c.code) << ErrorMessage(OpenZrm1Result(c.bytes));
    }
    for (size_t i = 0; i < small.directory.size(); ++i) {
        SCOPED_TRACE("table " + std::to_string(small.directory[i].id));
        // The smallest position past the end and the largest one that 4 bytes can hold.
        for (uint64_t position : {uint64_t(end + 1), uint64_t(0xFFFFFFFF)})
            EXPECT_EQ(OpenZrm1Result(patched(small.directory[i].positionField, position, 4)), Result::Corrupt);
        // A table at the very end is empty: the readers find nothing in it.
        uint32_t code = OpenZrm1Result(patched(small.directory[i].positionField, end, 4));
        // The position itself is accepted here, so the code depends on how the reader of that
        // table meets the missing data.
        EXPECT_TRUE(code == Result::EndOfData || code == Result::Corrupt) << ErrorMessage(code);
    }
}

TEST(Zrm1HostileFile, PositionWidthBytes) {
    Zrm1File small = WriteZrm1(Testing::SmallZrm1Spec());
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int width = 0; width < 256; ++width) {
        SCOPED_TRACE(width);
        Zrm1File file = small;
        file.Put(file.widthByte, uint64_t(width), 1);
        uint32_t code = OpenZrm1Result(file.bytes);
        // Width 5 is valid in itself, but this file was written with 4-byte positions, so no
        // result is asserted for it in the loop.
        if (width == 4) {
            EXPECT_EQ(code, Result::Success);
        } else if (width != 5) {
            EXPECT_EQ(code, Result::Corrupt);
        }
    }
    // The same file with width 5 written as such opens; with the byte changed it does not.
    Zrm1Spec spec = Testing::SmallZrm1Spec();
    spec.positionWidth = 5;
    Zrm1File wide = WriteZrm1(spec);
    EXPECT_EQ(OpenZrm1Result(wide.bytes), Result::Success);
    // Read with width 4, each 5-byte position leaves one byte over and shifts what follows. The
    // exact code depends on the bytes met, so the check is just that the file does not open.
    wide.Put(wide.widthByte, 4, 1);
    EXPECT_NE(OpenZrm1Result(wide.bytes), Result::Success);
}

// Changed bytes anywhere give some Result or a file that opens; never a crash,
// a hang or an allocation the file cannot back.
TEST(Zrm1HostileFile, ChangedBytesNeverCrash) {
    for (const auto& [name, file] : SmallFiles()) {
        SCOPED_TRACE(name);
        for (size_t at = 0; at < file.bytes.size(); ++at) {
            // For a byte 0x04 the values are 0x00, 0xFF, 0x05 and 0x84: the extremes, a count one
            // too high, and a flipped top bit. The cast wraps 0xFF + 1 to 0.
            for (uint8_t value :
                 {uint8_t(0), uint8_t(0xFF), uint8_t(file.bytes[at] + 1), uint8_t(file.bytes[at] ^ 0x80)}) {
                // A fresh copy keeps the changes from piling up. The file is opened four times for
                // each of its bytes, 4000 times for 1000 bytes, so the files must stay small.
                Zrm1File changed = file;
                changed.bytes[at] = value;
                uint32_t code = OpenZrm1Result(changed.bytes);
                // Running out of memory would mean that a damaged count was used for an allocation
                // before being compared with the bytes present. Success is allowed, as some bytes,
                // such as those of a name, can change without harm to the structure.
                EXPECT_NE(code, Result::NoMemory) << at;
                EXPECT_NE(code, Result::General) << at;
            }
        }
    }
}

} // namespace
} // namespace ZandrivelCore
