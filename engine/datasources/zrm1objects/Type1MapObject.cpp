/*
 * Decodes a record's attributes and geometry into map objects, in storage that depends on the
 * object's form. The object reader calls SetAttributes for records with attributes and then
 * ReadGeometry, which reads counts, checks that the record has room for what they announce, and
 * only then asks NewPoints or NewContours for memory. The heap form returns arrays it owns; the
 * stack form takes them from the query's allocator. Contours point into the object's point array,
 * so the two must live equally long.
 */
#include "datasources/zrm1objects/Type1MapObject.h"

#include "datasources/zrm1objects/Type1ObjectReader.h"
#include "foundation/core/Result.h"
#include "mapdata/db/StackAllocatorBase.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace ZandrivelCore {

namespace {

// End indices held without a heap allocation; polygons with more holes are rare.
constexpr size_t KInlineEnds = 64;

template <typename T>
T* NewInArena(StackAllocatorBase& arena, size_t count) {
    if (count == 0)
        return nullptr;
    // Without this the product could wrap and a far too small block be handed out.
    if (count > SIZE_MAX / sizeof(T))
        throw std::bad_alloc();
    return static_cast<T*>(arena.Allocate(count * sizeof(T)));
}

} // namespace

void CType1MapObjectBase::SetAttributes(const MString& block) {
    char16_t* units = NewUnits(block.Length());
    // NewUnits returns null for an empty block, and memcpy must not get a null pointer.
    if (block.Length())
        std::memcpy(units, block.Data(), block.Length() * sizeof(char16_t));
    m_attributes = Text(units, block.Length());
    const std::u16string_view view = m_attributes.View();
    // Without a zero unit find returns npos, and the whole block becomes the label; "Main", a zero
    // unit and "a=1" give a label of 4 units out of 8.
    m_label = Text(units, std::min(view.find(u'\0'), view.size()));
}

CType1MapObject::CType1MapObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                                 std::shared_ptr<const Projection> projection) noexcept
    : CType1MapObjectBase(std::move(layerName), objectType), m_projection(std::move(projection)) {}

CType1MapObject::~CType1MapObject() = default;

char16_t* CType1MapObject::NewUnits(size_t count) {
    m_units = count ? std::make_unique_for_overwrite<char16_t[]>(count) : nullptr;
    return m_units.get();
}

ZandrivelCore::Point* CType1MapObject::NewPoints(size_t count) {
    m_points = count ? std::make_unique<ZandrivelCore::Point[]>(count) : nullptr;
    return m_points.get();
}

SimpleContourData* CType1MapObject::NewContours(size_t count) {
    m_contours = count ? std::make_unique<SimpleContourData[]>(count) : nullptr;
    return m_contours.get();
}

void* CType1StackMapObject::Allocate(StackAllocatorBase& arena, size_t bytes) { return arena.Allocate(bytes); }

char16_t* CType1StackMapObject::NewUnits(size_t count) { return NewInArena<char16_t>(*m_arena, count); }

ZandrivelCore::Point* CType1StackMapObject::NewPoints(size_t count) {
    ZandrivelCore::Point* points = NewInArena<ZandrivelCore::Point>(*m_arena, count);
    std::uninitialized_default_construct_n(points, count);
    return points;
}

SimpleContourData* CType1StackMapObject::NewContours(size_t count) {
    SimpleContourData* contours = NewInArena<SimpleContourData>(*m_arena, count);
    // The contours own nothing, so the allocator may drop them undestroyed.
    std::uninitialized_default_construct_n(contours, count);
    return contours;
}

template <typename TForm>
void TType1SinglePoint<TForm>::ReadGeometry(CType1ObjectReader& reader) {
    // The reader has already scaled this corner where the file needs it, and so leaves single
    // points out of its later scaling.
    m_point = {reader.RecordBox().minX, reader.RecordBox().minY};
}

template <typename TForm>
void TType1SingleContourObject<TForm>::ReadGeometry(CType1ObjectReader& reader) {
    const uint32_t count = reader.ReadCount();
    reader.ExpectRoomForPoints(count);
    ZandrivelCore::Point* points = this->NewPoints(count);
    reader.ReadPoints(points, count);
    // Point objects with several points come here too and get an open contour.
    m_contour = SimpleContourData(points, count, this->ObjectType() == MapObjectType::Polygon);
}

template <typename TForm>
void TType1MultiContourObject<TForm>::ReadGeometry(CType1ObjectReader& reader) {
    const uint32_t contourCount = reader.ReadCount();
    reader.ExpectRoomFor(contourCount, uint64_t(reader.CountWidth()));
    std::array<uint32_t, KInlineEnds> inlineEnds;
    std::vector<uint32_t> heapEnds;
    uint32_t* ends = inlineEnds.data();
    if (contourCount > KInlineEnds) {
        heapEnds.resize(contourCount);
        ends = heapEnds.data();
    }
    uint32_t total = 0;
    for (uint32_t i = 0; i < contourCount; ++i) {
        // Ends 4, 7 and 12 mean contours of 4, 3 and 5 points; the last end is the total.
        ends[i] = reader.ReadCount();
        // Each contour ends at or after the one before it.
        if (ends[i] < total)
            throw Result(Result::Corrupt);
        total = ends[i];
    }
    reader.ExpectRoomForPoints(total);
    ZandrivelCore::Point* points = this->NewPoints(total);
    reader.ReadPoints(points, total);
    SimpleContourData* contours = this->NewContours(contourCount);
    const bool closed = this->ObjectType() == MapObjectType::Polygon;
    uint32_t start = 0;
    for (uint32_t i = 0; i < contourCount; ++i) {
        // The order check above keeps this unsigned difference from wrapping; equal ends give an
        // empty contour.
        contours[i] = SimpleContourData(points + start, ends[i] - start, closed);
        start = ends[i];
    }
    // Set last, so that a throw above leaves the object with no contours.
    m_contours = contours;
    m_contourCount = contourCount;
}

// The header declares these extern, so code that uses them links against the bodies made here.
template class TType1SinglePoint<CType1MapObject>;
template class TType1SinglePoint<CType1StackMapObject>;
template class TType1SingleContourObject<CType1MapObject>;
template class TType1SingleContourObject<CType1StackMapObject>;
template class TType1MultiContourObject<CType1MapObject>;
template class TType1MultiContourObject<CType1StackMapObject>;

} // namespace ZandrivelCore
