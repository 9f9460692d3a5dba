/*
 * Checks how numeric result codes become message text and how exceptions become result codes.
 * Codes with a fixed meaning give a fixed sentence, while the XML, SQLite and system ranges build
 * their text from the number carried in the code. ResultOf runs a callable and turns whatever
 * leaves it into one code.
 */
#include "foundation/core/Result.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

TEST(ErrorMessage, EngineCodes) {
    EXPECT_EQ(ErrorMessage(Result::Success), "no error");
    EXPECT_EQ(ErrorMessage(Result::ProjectionError), "error in the PROJ.4 library other than overflow");
    EXPECT_EQ(ErrorMessage(Result::VariableNotAllowed), "expression variable not allowed in current context");
}

TEST(ErrorMessage, CodesWithoutMeaningAreUnknown) {
    EXPECT_EQ(ErrorMessage(58), "unknown error code 58");
    EXPECT_EQ(ErrorMessage(76), "unknown error code 76");
    EXPECT_EQ(ErrorMessage(0x2B000000), "unknown error code 721420288");
    EXPECT_EQ(ErrorMessage(0xFFFFFFFF), "unknown error code 4294967295");
}

TEST(ErrorMessage, XmlErrorsCarryLineAndColumn) {
    EXPECT_EQ(ErrorMessage(Result::XmlErrorBase + (3 << 16) + 12),
              "XML error: semantic error (missing or unexpected element) or invalid expression at line 12, column 3");
    EXPECT_EQ(ErrorMessage(Result::Xml(7, 300, 5).Code()), "XML error: tag mismatch at line 300, column 5");
    // The line keeps 16 bits and the column 8.
    EXPECT_EQ(ErrorMessage(Result::Xml(26, 70000, 300).Code()),
              "XML error: can't change feature once parsing at line 4464, column 44");
}

TEST(ErrorMessage, SqliteAndSystemErrors) {
    EXPECT_EQ(ErrorMessage(Result::SqliteErrorBase + 42), "SQLite error 42");
    EXPECT_EQ(ErrorMessage(Result::System(2).Code()), std::string("System error 2: ") + std::strerror(2));
}

TEST(ResultOf, BoundaryRule) {
    EXPECT_EQ(ResultOf([] {}), Result::Success);
    EXPECT_EQ(ResultOf([] { throw Result(Result::NotFound); }), Result::NotFound);
    EXPECT_EQ(ResultOf([] { throw std::bad_alloc(); }), Result::NoMemory);
    EXPECT_EQ(ResultOf([] { throw std::runtime_error("x"); }), Result::General);
    // A thrown int is no std::exception, yet it too must end as General.
    EXPECT_EQ(ResultOf([] { throw 42; }), Result::General);
}

} // namespace
} // namespace ZandrivelCore
