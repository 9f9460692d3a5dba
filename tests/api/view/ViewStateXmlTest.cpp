// View-state XML: the writer against committed texts, read-back, and the
// reader's lenient and strict cases.

#include "api/view/ViewStateXml.h"

#include "foundation/core/Result.h"
#include "foundation/xml/XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Binary mode keeps the stored line endings, so the caller's comparison is byte for byte. A file
// that can't be opened records a failure without stopping the test and gives an empty string. The
// check is an EXPECT because a fatal ASSERT can't be used in a function that returns a value.
std::string Committed(const char* name) {
    std::ifstream file(std::string(ZC_SOURCE_DIR "/tests/api/view/data/") + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every value chosen to need all 17 digits, an exponent, a sign or a clamp where it is used.
ViewState OddState() {
    // These values come back unchanged in the round trip, out-of-range ones included: a field of
    // view of 200 is written and read as 200. Changing a value here means updating
    // view-state-odd.xml as well.
    ViewState state;
    state.widthPixels = -1;
    state.heightPixels = std::numeric_limits<int32_t>::max();
    state.centreLongitude = -179.99999999999997;
    state.centreLatitude = 1e-300;
    // Too large for a double to hold exactly, so the literal is rounded to the nearest one,
    // 1.2345678901234568e20 to 17 digits.
    state.scaleDenominator = 123456789012345678901.0;
    state.rotationDegrees = 359.99999999999994;
    state.perspective = true;
    PerspectiveParam& param = state.perspectiveParam;
    param.longitude = 0.1;
    // In binary floating point the sum is 0.30000000000000004, so text with fewer digits would
    // read back as a different number.
    param.latitude = -(0.1 + 0.2);
    param.autoPosition = false;
    param.height = 123.456;
    param.azimuth = -0.0;
    param.autoAzimuth = false;
    param.declination = 1e-5;
    // The smallest positive double, about 4.9e-324, which a conversion that flushes subnormals
    // would turn into 0.
    param.rotation = std::numeric_limits<double>::denorm_min();
    param.fieldOfView = 200;
    return state;
}

// ParseViewStateXml returns the state itself, so callers wrap the call in a lambda that assigns to
// a local, and compare the code from here with the expected one.
uint32_t CodeOf(const std::function<void()>& operation) { return ResultOf(operation); }

} // namespace

// The two directions are checked separately: the stored text pins the exact output, and the parse
// then has to recover the state from that same output. A matching change to writer and reader
// would pass the read-back but still fail against the stored text.
TEST(ViewStateXmlTest, WritesTheCommittedTextsAndReadsThemBack) {
    const struct {
        const char* name;
        ViewState state;
        const char* file;
    } cases[] = {
        {"default", ViewState(), "view-state-default.xml"},
        {"odd values", OddState(), "view-state-odd.xml"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string written = WriteViewStateXml(row.state);
        EXPECT_EQ(written, Committed(row.file));
        const ViewState read = ParseViewStateXml(written);
        EXPECT_TRUE(read == row.state);
        // -0.0 == 0.0 is true, so the equality check above can't notice a lost minus sign on the
        // azimuth.
        EXPECT_EQ(std::signbit(read.perspectiveParam.azimuth), std::signbit(row.state.perspectiveParam.azimuth));
    }
}

TEST(ViewStateXmlTest, ReaderCases) {
    const std::string perspective = "<ZandrivelPerspectiveParam position_degrees='1,2' auto_position='false'"
                                    " height_in_meters='50' azimuth_degrees='10' auto_azimuth='false'"
                                    " declination_degrees='45' rotation_degrees='5' field_of_view_degrees='30'/>";
    // Kept apart from the perspective element so that rows can combine the two differently, for
    // example without the child or with white space between the elements.
    const std::string attributes = " width_in_pixels='640' height_in_pixels='480' view_center_degrees='11.5,57.25'"
                                   " scale_denominator='25000' rotation_degrees='90' perspective='true'";
    const std::string full = "<ZandrivelViewState" + attributes + ">" + perspective + "</ZandrivelViewState>";
    const auto fullState = [](ViewState& s) {
        s.widthPixels = 640;
        s.heightPixels = 480;
        s.centreLongitude = 11.5;
        s.centreLatitude = 57.25;
        s.scaleDenominator = 25000;
        s.rotationDegrees = 90;
        s.perspective = true;
        // Filled by position, so this depends on the declaration order of PerspectiveParam:
        // longitude, latitude, autoPosition, height, azimuth, autoAzimuth, declination, rotation,
        // fieldOfView. Reordering fields of the same type there would still compile but give wrong
        // expectations.
        s.perspectiveParam = {1, 2, false, 50, 10, false, 45, 5, 30};
    };
    // Fills the last column of the rows that expect Corrupt; the loop below leaves such a row
    // before calling it.
    const auto noChange = [](ViewState&) {};
    const struct {
        const char* name;
        std::string text;
        uint32_t code;
        // Applied to a default ViewState, so a row names just the fields that should differ from
        // the defaults. Anything it leaves out is thereby expected to keep its default.
        std::function<void(ViewState&)> expected;
    } cases[] = {
        {"every attribute", full, Result::Success, fullState},
        {"attributes in another order, unknown ones between",
         "<ZandrivelViewState perspective='true' colour='blue' rotation_degrees='90' scale_denominator='25000'"
         " view_center_degrees='11.5,57.25' x='' height_in_pixels='480' width_in_pixels='640'>"
         "<ZandrivelPerspectiveParam field_of_view_degrees='30' rotation_degrees='5' declination_degrees='45'"
         " auto_azimuth='false' unknown='1' azimuth_degrees='10' height_in_meters='50' auto_position='false'"
         " position_degrees='1,2'/></ZandrivelViewState>",
         Result::Success, fullState},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + full, Result::Success, fullState},
        {"an XML declaration and white space around the elements",
         "<?xml version='1.0' encoding='UTF-8'?>\n<ZandrivelViewState" + attributes + ">\n  " + perspective +
             "\n</ZandrivelViewState>\n",
         Result::Success, fullState},
        {"no perspective child keeps the perspective defaults",
         "<ZandrivelViewState" + attributes + "></ZandrivelViewState>", Result::Success,
         [&](ViewState& s) {
             // The reset has to come second, because fullState also fills the perspective
             // settings.
             fullState(s);
             s.perspectiveParam = PerspectiveParam();
         }},
        {"other children are skipped and only the first perspective child is read",
         "<ZandrivelViewState><other/><ZandrivelPerspectiveParam height_in_meters='7'/>"
         "<ZandrivelPerspectiveParam height_in_meters='8'/></ZandrivelViewState>",
         Result::Success, [](ViewState& s) { s.perspectiveParam.height = 7; }},
        {"TRUE in capitals reads as off",
         "<ZandrivelViewState perspective='TRUE'><ZandrivelPerspectiveParam auto_position='True'"
         " auto_azimuth='1'/></ZandrivelViewState>",
         Result::Success,
         [](ViewState& s) {
             // The perspective flag isn't set here although the text says 'TRUE', so the row also
             // expects that flag to equal its default.
             s.perspectiveParam.autoPosition = false;
             s.perspectiveParam.autoAzimuth = false;
         }},
        {"12px reads as 12 and leading white space is skipped",
         "<ZandrivelViewState width_in_pixels='12px' height_in_pixels=' +34 rows'/>", Result::Success,
         [](ViewState& s) {
             s.widthPixels = 12;
             s.heightPixels = 34;
         }},
        {"numbers without digits give 0, trailing characters are ignored",
         "<ZandrivelViewState width_in_pixels='px' scale_denominator='abc' rotation_degrees='1.5e2deg'/>",
         Result::Success,
         [](ViewState& s) {
             // The scale isn't set here, so 'abc' has to read as the default scale. In '1.5e2deg'
             // the exponent belongs to the number and reading stops at the d, giving 150.
             s.widthPixels = 0;
             s.rotationDegrees = 150;
         }},
        {"a repeated attribute takes its last value",
         "<ZandrivelViewState scale_denominator='1000' scale_denominator='2000'/>", Result::Success,
         [](ViewState& s) { s.scaleDenominator = 2000; }},
        {"white space before each number of the centre",
         "<ZandrivelViewState view_center_degrees=' -3.5,\t4.25 and more'/>", Result::Success,
         [](ViewState& s) {
             // White space is accepted before either number and text after the second is ignored.
             // The comma has to follow the first number directly, which is why '11.5 ,57' is
             // refused further down.
             s.centreLongitude = -3.5;
             s.centreLatitude = 4.25;
         }},
        {"a centre of one number", "<ZandrivelViewState view_center_degrees='11.5'/>", Result::Corrupt, noChange},
        {"a centre with white space before the comma", "<ZandrivelViewState view_center_degrees='11.5 ,57'/>",
         Result::Corrupt, noChange},
        {"a centre with an empty second number", "<ZandrivelViewState view_center_degrees='11.5,'/>", Result::Corrupt,
         noChange},
        {"a perspective position of one number",
         "<ZandrivelViewState><ZandrivelPerspectiveParam position_degrees='3'/></ZandrivelViewState>", Result::Corrupt,
         noChange},
        {"the perspective element as root", perspective, Result::Corrupt, noChange},
        {"another root element", "<ViewState width_in_pixels='10'/>", Result::Corrupt, noChange},
        {"an empty text", "", Result::Corrupt, noChange},
        {"only white space", "  \n", Result::Corrupt, noChange},
        {"an unclosed root", "<ZandrivelViewState width_in_pixels='10'>", Result::Corrupt, noChange},
        {"an unquoted attribute", "<ZandrivelViewState width_in_pixels=10/>", Result::Corrupt, noChange},
        {"text before the root", "view <ZandrivelViewState/>", Result::Corrupt, noChange},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ViewState read;
        const uint32_t code = CodeOf([&] { read = ParseViewStateXml(row.text); });
        EXPECT_EQ(code, row.code);
        // After a refusal there is no parsed state to compare. A row that was refused unexpectedly
        // has already failed on the code above, so a second mismatch would add nothing.
        if (code != Result::Success || row.code != Result::Success)
            continue;
        ViewState expected;
        row.expected(expected);
        // On a mismatch the state is printed as XML, which shows which field differs.
        EXPECT_TRUE(read == expected) << WriteViewStateXml(read);
    }
}

// The parser recurses once per nesting level: a crafted settings file must
// not reach it with deeper nesting than the XML adaptor allows, whatever its
// length.
TEST(ViewStateXmlTest, DeepNestingIsRefusedAndLengthAloneIsNot) {
    const std::string root = "<ZandrivelViewState width_in_pixels='77'>";
    const std::string end = "</ZandrivelViewState>";
    // The root counts as the first level, so the loop starts at 1 and adds levels - 1 elements:
    // nested(3) gives the root around <a><a></a></a>.
    const auto nested = [&](size_t levels) {
        std::string open, close;
        for (size_t level = 1; level < levels; ++level) {
            open += "<a>";
            close += "</a>";
        }
        return root + open + close + end;
    };
    // About 3 MB of opening tags. The missing end tags alone would make this Corrupt, but a parser
    // recursing once per level could exhaust the stack before finding that out, so reaching the
    // result at all is part of the check.
    std::string unclosed = root;
    for (int level = 0; level < 1000000; ++level)
        unclosed += "<a>";
    const struct {
        const char* name;
        std::string text;
        uint32_t code;
    } cases[] = {
        {"a sound text of 100 KB", root + std::string(100000, ' ') + end, Result::Success},
        {"nesting at the limit", nested(CXmlDocument::KMaxNesting), Result::Success},
        {"nesting a level over the limit in under 2 KB", nested(CXmlDocument::KMaxNesting + 1), Result::Corrupt},
        {"a million unclosed levels", unclosed, Result::Corrupt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ViewState read;
        EXPECT_EQ(CodeOf([&] { read = ParseViewStateXml(row.text); }), row.code);
        if (row.code == Result::Success) {
            // The width comes from the root's attribute, so this shows the long and deeply nested
            // texts were really read and not just accepted.
            EXPECT_EQ(read.widthPixels, 77);
        }
    }
}

TEST(ViewStateXmlTest, EqualityAndOrder) {
    const ViewState a;
    ViewState b;
    EXPECT_TRUE(a == b);
    b.perspectiveParam.fieldOfView = 30;
    // Only the field of view differs, so the order has to reach into the perspective settings;
    // this also relies on its default being below 30.
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    // An earlier field decides before the perspective settings.
    b.scaleDenominator = -1;
    // b still has the larger field of view, yet its smaller scale now puts it first.
    EXPECT_TRUE(b < a);
    ViewState notANumber;
    notANumber.rotationDegrees = std::numeric_limits<double>::quiet_NaN();
    // Comparing the object with itself rules out an equality that takes a shortcut on the same
    // address or compares raw bytes: a NaN in one field makes the whole state unequal.
    EXPECT_FALSE(notANumber == notANumber);
}
