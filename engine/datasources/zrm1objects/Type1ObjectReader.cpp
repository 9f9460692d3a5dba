#include "datasources/zrm1objects/Type1ObjectReader.h"

#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1Array.h"
#include "datasources/zrm1objects/Type1MapObject.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/shapes/Contour.h"
#include "graphics/bitmap/Palette.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/expressions/MapDataCondition.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// The bits of a record's flags byte.
enum RecordFlag : uint8_t {
    KTypeMask = 3,
    KDeltaCoded = 4,
    KHasFeatureInfo = 8,
    KHasAttributes = 16,
    // Several contours, or several points for a point object.
    KSeveral = 32,
    KTwoByteCounts = 64,
    KFourByteCounts = 128,
};

// The record length and the flags byte.
constexpr int64_t KLengthAndFlags = 5;
// A whole point, and a delta-coded step.
constexpr uint64_t KPointBytes = 8;
constexpr uint64_t KStepBytes = 4;
// String-table references beyond these are dropped.
constexpr size_t KMaxStringReferences = 128;
// Layers of the router tables store their feature info in the current form
// in every file version.
constexpr char16_t KRouterLayerPrefix[] = u"_route";
// Files before this major version store older feature-info values.
constexpr uint16_t KFirstCurrentFeatureInfoVersion = 8;

bool HasMaximum(uint8_t flags) noexcept { return (flags & KTypeMask) != 0 || (flags & KSeveral) != 0; }

// The bytes of the fixed fields the flags announce, the attribute string's
// length byte included: a record shorter than this cannot be read, and one of
// length 0 would be read again and again.
int64_t HeaderBytes(uint8_t flags) noexcept {
    int64_t bytes = KLengthAndFlags + 8;
    if (HasMaximum(flags))
        bytes += 8;
    if (flags & KHasFeatureInfo)
        bytes += 4;
    if (flags & KHasAttributes)
        bytes += 1;
    return bytes;
}

int CountWidthOf(uint8_t flags) noexcept {
    if (flags & KFourByteCounts)
        return 4;
    return (flags & KTwoByteCounts) ? 2 : 1;
}

// Coordinates of whole projected units become map units; in unsigned
// arithmetic, so that a coordinate too large wraps as the points do
// (MapObject::ScaleCoordinatesBy32).
int32_t Times32(int32_t value) noexcept { return int32_t(uint32_t(value) * 32u); }
int32_t PlusOne(int32_t value) noexcept { return int32_t(uint32_t(value) + 1u); }

int32_t SignedBigEndian32(const uint8_t* bytes) noexcept {
    return int32_t(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]);
}

int32_t SignedBigEndian16(const uint8_t* bytes) noexcept { return int16_t(uint16_t(bytes[0] << 8 | bytes[1])); }

bool StartsWithUnderscore(const char16_t* part, size_t length) noexcept { return length > 0 && part[0] == u'_'; }

// Keeps only the parts whose names begin with "_", each after a zero unit:
// what a tile needs of the attributes.
void KeepEngineAttributes(String& block) {
    const std::u16string_view text = block.View();
    const size_t labelEnd = std::min(text.find(u'\0'), text.size());
    String kept;
    size_t start = labelEnd;
    while (start < text.size()) {
        const size_t partStart = start + 1;
        const size_t partEnd = std::min(text.find(u'\0', partStart), text.size());
        if (StartsWithUnderscore(text.data() + partStart, partEnd - partStart)) {
            kept.AppendChar(u'\0');
            kept.Append(text.data() + partStart, partEnd - partStart);
        }
        start = partEnd;
    }
    block = std::move(kept);
}

} // namespace

TType1ObjectQuery::TType1ObjectQuery() noexcept = default;
TType1ObjectQuery::TType1ObjectQuery(TType1ObjectQuery&&) noexcept = default;
TType1ObjectQuery& TType1ObjectQuery::operator=(TType1ObjectQuery&&) noexcept = default;
TType1ObjectQuery::~TType1ObjectQuery() = default;

InputStream& CType1ObjectReader::Stream() const { return m_dataBase.FileStream(); }

TType1ObjectQuery CType1ObjectReader::StartQuery(const TLayerRequest& request, std::shared_ptr<const String> layerName,
                                                 std::shared_ptr<StackAllocatorBase> queryData) const {
    TType1ObjectQuery query;
    if (request.condition && !request.condition->Empty())
        query.conditions = request.condition;
    query.selector = request.selector;
    query.routeLineTypes = request.routeLineTypes;
    query.clip = request.region;
    query.clipMode = request.clipMode;
    query.arena = std::move(queryData);
    const Zrm1Version version = m_dataBase.FileVersion();
    if (version.major < KFirstCurrentFeatureInfoVersion && !layerName->View().starts_with(KRouterLayerPrefix))
        query.legacyFieldMask = OsmTypeCodeFromName(*layerName);
    query.layerName = std::move(layerName);
    return query;
}

TType1ObjectQuery CType1ObjectReader::StartQuery(size_t layerIndex, const ClipRegion* clip) const {
    TLayerRequest request;
    if (clip)
        request.region = *clip;
    TType1ObjectQuery query = StartQuery(request, m_dataBase.Type1Layers().at(layerIndex)->Name(), nullptr);
    if (!clip)
        query.clip.reset();
    return query;
}

uint8_t CType1ObjectReader::StartRecord(int64_t identifier, int64_t dataEnd) {
    InputStream& stream = Stream();
    if (dataEnd - identifier < KLengthAndFlags)
        throw Result(Result::Corrupt);
    const uint32_t length = stream.ReadUint32BigEndian();
    const uint8_t flags = stream.ReadRequiredByte();
    if (int64_t(length) < HeaderBytes(flags) || int64_t(length) > dataEnd - identifier)
        throw Result(Result::Corrupt);
    m_recordEnd = identifier + length;
    m_type = MapObjectType(flags & KTypeMask);
    m_delta = (flags & KDeltaCoded) != 0;
    m_singlePoint = m_type == MapObjectType::Point && !(flags & KSeveral);
    m_countWidth = CountWidthOf(flags);
    return flags;
}

bool CType1ObjectReader::KeepsRecord(const TType1ObjectQuery& query, uint8_t flags) {
    if (!KeepsKind(query, flags))
        return false;
    ReadBox(flags);
    return !query.clip || query.clip->Bounds().IsEmpty() || m_box.Intersects(query.clip->Bounds());
}

MapObjectPointer CType1ObjectReader::ReadObject(const TType1ObjectQuery& query, int64_t dataEnd) {
    const int64_t identifier = Stream().Position();
    const uint8_t flags = StartRecord(identifier, dataEnd);
    MapObjectPointer object;
    if (KeepsRecord(query, flags))
        object = ReadSelected(query, flags, identifier);
    Stream().Seek(m_recordEnd);
    return object;
}

bool CType1ObjectReader::ReadHead(const TType1ObjectQuery& query, int64_t dataEnd, TType1RecordHead& head) {
    if (query.legacyFieldMask)
        throw Result(Result::InvalidArgument);
    const int64_t identifier = Stream().Position();
    const uint8_t flags = StartRecord(identifier, dataEnd);
    const bool kept = KeepsRecord(query, flags);
    if (kept) {
        head.identifier = identifier;
        head.type = m_type;
        head.box = m_box;
        head.info = ReadFeatureInfo(query, flags);
        // The feature info must lie within the record, as ReadObject finds it.
        RecordBytesLeft();
    }
    Stream().Seek(m_recordEnd);
    return kept;
}

bool CType1ObjectReader::ReadFirstContour(size_t layerIndex, int64_t dataEnd, Contour& contour) {
    const int64_t identifier = Stream().Position();
    const uint8_t flags = StartRecord(identifier, dataEnd);
    contour.Points().clear();
    contour.SetClosed(false);
    if (m_type == MapObjectType::Array) {
        // An array's outline is made from its whole block.
        Stream().Seek(identifier);
        const MapObjectPointer object = ReadObject(StartQuery(layerIndex, nullptr), dataEnd);
        if (!object)
            throw Result(Result::Corrupt);
        const ContourView outline = object->Contour(0);
        contour.SetClosed(outline.IsClosed());
        for (size_t i = 0; i < outline.PointCount(); ++i)
            contour.Points().push_back(outline.At(i));
        return true;
    }
    ReadBox(flags);
    if (flags & KHasFeatureInfo)
        Stream().Skip(4);
    if (flags & KHasAttributes)
        SkipShortText();
    const bool hasContour = ReadFirstContourPoints(flags, contour);
    RecordBytesLeft();
    Stream().Seek(m_recordEnd);
    return hasContour;
}

// The geometry as the object kinds read it (Type1MapObject.cpp): a single
// point is its box's corner; a single contour a count and its points; several
// contours a count, their end indices and all their points.
bool CType1ObjectReader::ReadFirstContourPoints(uint8_t flags, Contour& contour) {
    contour.SetClosed(m_type == MapObjectType::Polygon);
    if (m_singlePoint) {
        contour.SetClosed(false);
        contour.Points().push_back(OutlinePoint(m_box.minX, m_box.minY));
        return true;
    }
    uint32_t firstCount = 0;
    if (m_type == MapObjectType::Point || !(flags & KSeveral)) {
        firstCount = ReadCount();
        ExpectRoomForPoints(firstCount);
    } else {
        const uint32_t contourCount = ReadCount();
        ExpectRoomFor(contourCount, uint64_t(m_countWidth));
        uint32_t total = 0;
        for (uint32_t i = 0; i < contourCount; ++i) {
            const uint32_t end = ReadCount();
            if (end < total)
                throw Result(Result::Corrupt);
            total = end;
            if (i == 0)
                firstCount = end;
        }
        ExpectRoomForPoints(total);
        if (contourCount == 0) {
            contour.SetClosed(false);
            return false;
        }
    }
    m_firstContour.resize(firstCount);
    ReadPoints(m_firstContour.data(), firstCount);
    const bool scale = m_dataBase.WholeProjectedUnits();
    contour.Points().reserve(firstCount);
    for (const ZandrivelCore::Point& point : m_firstContour)
        contour.Points().push_back(scale ? OutlinePoint(Times32(point.x), Times32(point.y))
                                         : OutlinePoint(point.x, point.y));
    return true;
}

// The rest of a record whose kind and box the query keeps. The condition is
// tested as early as it can be: on the fields alone when it reads neither
// attributes the record has nor measures, on the object before its geometry
// when it reads no measures, else on the whole object.
MapObjectPointer CType1ObjectReader::ReadSelected(const TType1ObjectQuery& query, uint8_t flags, int64_t identifier) {
    const MapDataConditionList* conditions = query.conditions.get();
    const bool hasAttributes = (flags & KHasAttributes) != 0;
    FeatureInfo info = ReadFeatureInfo(query, flags);
    // The feature info of a legacy record is only known with its attributes.
    if (!query.legacyFieldMask && !WantedRouteLine(query, info))
        return nullptr;
    std::optional<int32_t> conditionIndex;
    if (!conditions)
        conditionIndex = 0;
    else if (!conditions->NeedsMeasures() && (!hasAttributes || !conditions->NeedsAttributes()))
        conditionIndex = conditions->MatchFields(uint64_t(identifier), m_type, *query.layerName, info, Text(), &m_box);
    if (conditionIndex && *conditionIndex < 0)
        return nullptr;

    MapObjectPointer object = MakeObject(query, flags);
    object->SetIdentifier(uint64_t(identifier));
    if (hasAttributes) {
        ReadAttributes(query, m_block);
        static_cast<CType1MapObjectBase&>(*object).SetAttributes(m_block);
        if (query.legacyFieldMask)
            info = FeatureInfo::FromLegacyType(*query.legacyFieldMask, object->StringAttributes(), m_storedFeatureInfo);
    }
    if (query.legacyFieldMask && !WantedRouteLine(query, info))
        return nullptr;
    object->SetFeatureInfo(info);
    if (!conditionIndex && !conditions->NeedsMeasures()) {
        conditionIndex = conditions->MatchObject(*object, &m_box, nullptr);
        if (*conditionIndex < 0)
            return nullptr;
    }

    static_cast<CType1MapObjectBase&>(*object).ReadGeometry(*this);
    RecordBytesLeft();
    // Single points and arrays took the scaled box already. Scaled before the
    // measures are taken, so that they see map units as the caller will.
    if (m_dataBase.WholeProjectedUnits() && !m_singlePoint && m_type != MapObjectType::Array)
        object->ScaleCoordinatesBy32();
    if (!conditionIndex) {
        conditionIndex = conditions->MatchObject(*object, &m_box, m_dataBase.GetProjection().get());
        if (*conditionIndex < 0)
            return nullptr;
    }
    object->SetConditionIndex(*conditionIndex);
    return Clip(query, std::move(object));
}

bool CType1ObjectReader::KeepsKind(const TType1ObjectQuery& query, uint8_t flags) const noexcept {
    const MapObjectType type = MapObjectType(flags & KTypeMask);
    if (query.selector == RequestSelector::Tile && type == MapObjectType::Point)
        return false;
    if (query.selector == RequestSelector::LabelsOnly && type == MapObjectType::Array && !(flags & KHasAttributes))
        return false;
    if (query.routeLineTypes && type != MapObjectType::Line)
        return false;
    return true;
}

bool CType1ObjectReader::WantedRouteLine(const TType1ObjectQuery& query, FeatureInfo info) const noexcept {
    return !query.routeLineTypes || (info.IsRoute() && ((*query.routeLineTypes >> info.GetFeatureType()) & 1));
}

void CType1ObjectReader::ReadBox(uint8_t flags) {
    InputStream& stream = Stream();
    const int32_t minX = int32_t(stream.ReadUint32BigEndian());
    const int32_t minY = int32_t(stream.ReadUint32BigEndian());
    Rect box(minX, minY, PlusOne(minX), PlusOne(minY));
    if (HasMaximum(flags)) {
        box.maxX = int32_t(stream.ReadUint32BigEndian());
        box.maxY = int32_t(stream.ReadUint32BigEndian());
        // A box without width or height would meet nothing: it gets one unit,
        // across x when it has no width, else across y.
        if (box.maxX == box.minX)
            box.maxX = PlusOne(box.minX);
        else if (box.maxY == box.minY)
            box.maxY = PlusOne(box.minY);
    }
    if (m_dataBase.WholeProjectedUnits())
        box = Rect(Times32(box.minX), Times32(box.minY), Times32(box.maxX), Times32(box.maxY));
    m_box = box;
}

MapObjectPointer CType1ObjectReader::MakeObject(const TType1ObjectQuery& query, uint8_t flags) const {
    const bool several = (flags & KSeveral) != 0;
    std::shared_ptr<const String> layer = query.layerName;
    if (m_type == MapObjectType::Array)
        return std::make_unique<CType1Array>(std::move(layer), m_dataBase.GetProjection());
    if (StackAllocatorBase* arena = query.arena.get()) {
        if (m_type == MapObjectType::Point && !several)
            return CType1StackMapObject::Make<CType1StackSinglePoint>(*arena, std::move(layer));
        if (m_type == MapObjectType::Point || !several)
            return CType1StackMapObject::Make<CType1StackSingleContourObject>(*arena, std::move(layer), m_type);
        return CType1StackMapObject::Make<CType1StackMultiContourObject>(*arena, std::move(layer), m_type);
    }
    const std::shared_ptr<const Projection> projection = m_dataBase.GetProjection();
    if (m_type == MapObjectType::Point && !several)
        return std::make_unique<CType1SinglePoint>(std::move(layer), projection);
    if (m_type == MapObjectType::Point || !several)
        return std::make_unique<CType1SingleContourObject>(std::move(layer), m_type, projection);
    return std::make_unique<CType1MultiContourObject>(std::move(layer), m_type, projection);
}

FeatureInfo CType1ObjectReader::ReadFeatureInfo(const TType1ObjectQuery& query, uint8_t flags) {
    if (!(flags & KHasFeatureInfo)) {
        m_storedFeatureInfo = 0;
        return FeatureInfo();
    }
    m_storedFeatureInfo = Stream().ReadUint32BigEndian();
    // The attributes, when the record has them, convert it again once read.
    if (query.legacyFieldMask)
        return FeatureInfo::FromLegacyType(*query.legacyFieldMask, Text(), m_storedFeatureInfo);
    return FeatureInfo::FromWord(m_storedFeatureInfo);
}

void CType1ObjectReader::ReadAttributes(const TType1ObjectQuery& query, String& block) {
    ReadShortText(block);
    ResolveStringReferences(block);
    // Tiles draw no labels: without a condition that reads attributes, only
    // the engine's own attributes are worth their memory.
    if (query.selector == RequestSelector::Tile && !(query.conditions && query.conditions->NeedsAttributes()))
        KeepEngineAttributes(block);
}

uint32_t CType1ObjectReader::ReadShortTextLength() {
    InputStream& stream = Stream();
    uint32_t length = stream.ReadRequiredByte();
    if (length == 255)
        length = stream.ReadUint32BigEndian();
    if (int64_t(length) > RecordBytesLeft())
        throw Result(Result::Corrupt);
    return length;
}

void CType1ObjectReader::ReadShortText(String& text) {
    InputStream& stream = Stream();
    const uint32_t length = ReadShortTextLength();
    m_utf8.resize(length);
    if (stream.ReadBytes(m_utf8.data(), length) != length)
        throw Result(Result::EndOfData);
    text.Set(m_utf8.data(), m_utf8.size());
}

void CType1ObjectReader::SkipShortText() {
    const uint32_t length = ReadShortTextLength();
    Stream().Skip(int64_t(length));
}

void CType1ObjectReader::ResolveStringReferences(String& block) {
    if (!m_dataBase.StringTable() || block.Length() <= 2)
        return;
    // The references are the non-zero units after a last part of the empty
    // name: a zero unit and "=" right before them.
    const char16_t* units = block.Data();
    size_t first = block.Length();
    for (size_t p = block.Length() - 1; p >= 2 && units[p] != 0; --p) {
        if (units[p - 1] == u'=' && units[p - 2] == 0) {
            first = p;
            break;
        }
    }
    if (first == block.Length())
        return;
    const size_t count = std::min(block.Length() - first, KMaxStringReferences);
    const std::u16string references(units + first, count);
    block.SetLength(first - 2);
    for (char16_t reference : references) {
        const std::optional<Text> text = m_dataBase.TableString(uint32_t(reference) - 1);
        if (!text)
            throw Result(Result::Corrupt);
        block.AppendChar(u'\0');
        block.Append(*text);
    }
}

MapObjectPointer CType1ObjectReader::Clip(const TType1ObjectQuery& query, MapObjectPointer object) const {
    if (query.clipMode == ClipMode::Whole || !query.clip || query.clip->Bounds().IsEmpty())
        return object;
    MapObjectPointer clipped;
    const SplitLines splitLines =
        query.clipMode == ClipMode::ClipKeepingSplitLines ? SplitLines::KeepWhole : SplitLines::OneObject;
    if (!object->ClipToRegion(*query.clip, clipped, nullptr, splitLines))
        return object;
    if (clipped)
        clipped->SetConditionIndex(object->ConditionIndex());
    return clipped;
}

uint32_t CType1ObjectReader::ReadCount() { return Stream().ReadUintBigEndian(m_countWidth); }

int64_t CType1ObjectReader::RecordBytesLeft() const {
    const int64_t left = m_recordEnd - Stream().Position();
    if (left < 0)
        throw Result(Result::Corrupt);
    return left;
}

void CType1ObjectReader::ExpectRoomFor(uint64_t count, uint64_t itemBytes) const {
    // Dividing instead of multiplying, so that no count can overflow.
    const uint64_t left = uint64_t(RecordBytesLeft());
    if (itemBytes != 0 && count > left / itemBytes)
        throw Result(Result::Corrupt);
}

void CType1ObjectReader::ExpectRoomForPoints(uint64_t count) const {
    if (count == 0)
        return;
    if (!m_delta) {
        ExpectRoomFor(count, KPointBytes);
        return;
    }
    // The first point whole, each further one a step.
    const uint64_t left = uint64_t(RecordBytesLeft());
    if (left < KPointBytes || count - 1 > (left - KPointBytes) / KStepBytes)
        throw Result(Result::Corrupt);
}

void CType1ObjectReader::ReadPoints(ZandrivelCore::Point* points, size_t count) {
    if (count == 0)
        return;
    ExpectRoomForPoints(count);
    const size_t bytes = m_delta ? KPointBytes + (count - 1) * KStepBytes : count * KPointBytes;
    const uint8_t* data = Scratch(bytes);
    if (Stream().ReadBytes(m_scratch.data(), bytes) != bytes)
        throw Result(Result::EndOfData);
    if (!m_delta) {
        for (size_t i = 0; i < count; ++i, data += KPointBytes)
            points[i] = {SignedBigEndian32(data), SignedBigEndian32(data + 4)};
        return;
    }
    points[0] = {SignedBigEndian32(data), SignedBigEndian32(data + 4)};
    data += KPointBytes;
    // Steps add in 32-bit arithmetic, wrapping as the writer's did.
    for (size_t i = 1; i < count; ++i, data += KStepBytes) {
        points[i].x = int32_t(uint32_t(points[i - 1].x) + uint32_t(SignedBigEndian16(data)));
        points[i].y = int32_t(uint32_t(points[i - 1].y) + uint32_t(SignedBigEndian16(data + 2)));
    }
}

std::shared_ptr<const Palette> CType1ObjectReader::PaletteAt(uint32_t index) const {
    const Type1PaletteList& palettes = *m_dataBase.Palettes();
    if (index >= palettes.size())
        throw Result(Result::Corrupt);
    return palettes[index];
}

uint8_t* CType1ObjectReader::Scratch(size_t bytes) {
    if (m_scratch.size() < bytes)
        m_scratch.resize(bytes);
    return m_scratch.data();
}

} // namespace ZandrivelCore
