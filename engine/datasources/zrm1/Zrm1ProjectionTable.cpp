/*
 * Turns the projection table into a projection object, a display name and a PROJ text. The stored
 * type selects a builder in ReadOfType, which reads the parameters that belong to that type.
 * ReadZrm1ProjectionTable then takes the PROJ text from the finished projection and, where no name
 * was set, looks one up from that text. Parameter blocks are read without a check of their own, so
 * the table's end is checked once after them.
 */
#include "datasources/zrm1/Zrm1ProjectionTable.h"

#include "datasources/zrm1/ProjectionNames.h"
#include "datasources/zrm1/Zrm1TableReader.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"

#include <string_view>

namespace ZandrivelCore {

namespace {

// Used both to build the projection of type BritishNationalGrid and to recognise the same text in
// a type-10 table, so a change here affects both.
constexpr const char* KBritishNationalGridText =
    "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563 +b=6356256.161 "
    "+towgs84=446.448,-125.157,542.060,0.1502,0.2470,0.8421,-20.4894 +units=m +no_defs";
constexpr const char* KPlateCarreeText =
    "+proj=eqc +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs";
constexpr const char* KMillerText = "+proj=mill +lon_0=0 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs";

constexpr const char* KWebMercatorName = "Web Mercator";
constexpr const char* KMillerName = "Miller Cylindrical";
constexpr const char* KBritishNationalGridName = "Ordnance Survey of Great Britain";
constexpr const char* KPlateCarreeName = "Plate Carree";

// The PROJ texts that a type-10 table may spell out for a projection of its own
// type, and the names they keep.
struct TKnownText {
    const char* text;
    const char* name;
};
// Matched character for character: a definition with other spacing or parameter order finds no
// entry here and gets its name from its identifier instead.
constexpr TKnownText KKnownTexts[] = {
    {Projection::WebMercatorText, KWebMercatorName},
    {KMillerText, KMillerName},
    {KBritishNationalGridText, KBritishNationalGridName},
    {KPlateCarreeText, KPlateCarreeName},
};

std::string NameOfKnownText(const std::string& text) {
    for (const TKnownText& known : KKnownTexts) {
        if (text == known.text)
            return known.name;
    }
    // An empty name makes ReadZrm1ProjectionTable try the identifier.
    return {};
}

// The text up to its zero, which must lie inside the table.
std::string ReadTextInTable(const TZrm1TableReader& table) {
    std::string text;
    // The bytes left are taken once and counted down with each byte read. With 5 bytes left, a
    // text of four characters and its zero just fits; five characters without a zero end in
    // Corrupt, even if a zero follows in the next table.
    for (int64_t left = table.BytesLeft(); left > 0; --left) {
        char c = char(table.Stream().ReadRequiredByte());
        if (c == 0)
            return text;
        text.push_back(c);
    }
    throw Result(Result::Corrupt);
}

// The name of the identifier after "+proj=", when the name table has it.
std::string NameFromIdentifier(const std::string& text) {
    constexpr std::string_view key = "+proj=";
    size_t start = text.find(key);
    if (start == std::string::npos)
        return {};
    start += key.size();
    size_t end = text.find_first_of(" \t\n\v\f\r", start);
    // For "+proj=tmerc +lat_0=49", start is 6 and end is 11, which gives "tmerc". When no white
    // space follows, the identifier runs to the end of the text.
    std::string_view identifier = std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
    return std::string(ProjectionDescriptiveName(identifier));
}

std::shared_ptr<Projection> FromText(const std::string& text) { return MakeProjection(String(text)); }

// Expects the stream just behind the type word. It sets the projection and, where known, the name;
// the parameters text is left to the caller.
Zrm1Projection ReadOfType(const TZrm1TableReader& table, Zrm1ProjectionType type) {
    InputStream& stream = table.Stream();
    Zrm1Projection result;
    switch (type) {
        case Zrm1ProjectionType::Unsupported2:
        case Zrm1ProjectionType::Unsupported3:
            throw Result(Result::Unimplemented);
        case Zrm1ProjectionType::EquidistantCylindrical: {
            // The block's values are not used: the projection stays centred on 0, 0.
            Point2<double> centre(0, 0);
            ReadEqcProjectionParam(stream, centre);
            result.projection = MakeEqcProjection(centre);
            result.name = "Cylindrical Equidistant";
            break;
        }
        case Zrm1ProjectionType::UniversalTransverseMercator:
            result.projection = MakeUtmProjection(ReadUtmProjectionParam(stream));
            result.name = "Universal Transverse Mercator";
            break;
        case Zrm1ProjectionType::SphericalMercator:
            result.projection = MakeMercatorProjection(ReadCentralMeridianProjectionParam(stream));
            result.name = KWebMercatorName;
            break;
        case Zrm1ProjectionType::MillerCylindrical:
            result.projection = MakeMillerProjection(ReadCentralMeridianProjectionParam(stream));
            result.name = KMillerName;
            break;
        case Zrm1ProjectionType::BritishNationalGrid:
            SkipProjectionParam(stream);
            result.projection = FromText(KBritishNationalGridText);
            result.name = KBritishNationalGridName;
            break;
        case Zrm1ProjectionType::PlateCarree:
            SkipProjectionParam(stream);
            result.projection = FromText(KPlateCarreeText);
            result.name = KPlateCarreeName;
            break;
        case Zrm1ProjectionType::ProjText: {
            // The text lies behind the parameter block, so the block must be passed over first.
            SkipProjectionParam(stream);
            std::string text = ReadTextInTable(table);
            result.projection = FromText(text);
            // Empty for a text outside the known list, which is no error.
            result.name = NameOfKnownText(text);
            break;
        }
        // Every 32-bit value can arrive here. An unknown type leaves the projection null and the
        // name empty, and nothing after the type word is read.
        default:
            break;
    }
    return result;
}

} // namespace

Zrm1Projection ReadZrm1ProjectionTable(InputStream& stream, const Zrm1TableDirectory& directory) {
    Zrm1TableRange range = directory.Range(Zrm1TableId::Projection);
    if (!range.Present())
        return {};
    // Must come before the type is read, since its constructor moves the stream to the table.
    TZrm1TableReader table(stream, range);
    Zrm1Projection result = ReadOfType(table, Zrm1ProjectionType(stream.ReadUint32BigEndian()));
    table.ExpectInside();
    // Taken from the projection rather than from the file, so types that store no text have one
    // too.
    if (result.projection)
        result.parameters = result.projection->TargetText().ToUtf8();
    // Without a projection the parameters are empty, no identifier is found, and the name stays
    // empty.
    if (result.name.empty())
        result.name = NameFromIdentifier(result.parameters);
    return result;
}

} // namespace ZandrivelCore
