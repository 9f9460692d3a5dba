#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"
#include "mapdata/objects/MapObject.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace ZandrivelCore {

class CType1ObjectReader;
class Projection;
class StackAllocatorBase;

// The map objects of a ZRM1 file: light read-only objects whose attribute
// text and points are decoded straight from the object record. Their texts
// are fixed once read, their points may be changed in place (the map store
// projects them), and everything else a MapObject can edit does nothing.
//
// Each kind comes in two forms: the heap form owns its arrays and holds the
// map's projection, so it may outlive the query; the stack form is placed,
// with its arrays, in the allocator a drawing pass lends for the query, and
// must be released before that allocator (releasing it frees nothing).
class CType1MapObjectBase : public MapObject {
public:
    bool MayHaveCurves() const override { return false; }
    Text StringAttributes() const override { return m_attributes; }
    Text Label() const override { return m_label; }

    // Reads the geometry part of the record the reader stands in; called once
    // by the object reader, after the attributes.
    virtual void ReadGeometry(CType1ObjectReader& reader) = 0;

    // Copies the attribute block into the object's own storage and sets the
    // label to the units before its first zero unit.
    void SetAttributes(const MString& block);

protected:
    CType1MapObjectBase(std::shared_ptr<const String> layerName, MapObjectType objectType) noexcept
        : MapObject(std::move(layerName), objectType) {}

    // Storage of the object's form, living as long as the object; null for a
    // count of 0. The memory is uninitialised.
    virtual char16_t* NewUnits(size_t count) = 0;
    virtual ZandrivelCore::Point* NewPoints(size_t count) = 0;
    // Contours constructed empty.
    virtual SimpleContourData* NewContours(size_t count) = 0;

private:
    Text m_attributes;
    Text m_label;
};

// The heap form: owns its arrays and holds the map's projection.
class CType1MapObject : public CType1MapObjectBase {
public:
    // The projection of the map the object was read from.
    std::shared_ptr<const Projection> SharedComponent() const override { return m_projection; }

protected:
    CType1MapObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                    std::shared_ptr<const Projection> projection) noexcept;
    ~CType1MapObject() override;

    char16_t* NewUnits(size_t count) override;
    ZandrivelCore::Point* NewPoints(size_t count) override;
    SimpleContourData* NewContours(size_t count) override;

private:
    std::shared_ptr<const Projection> m_projection;
    std::unique_ptr<char16_t[]> m_units;
    std::unique_ptr<ZandrivelCore::Point[]> m_points;
    std::unique_ptr<SimpleContourData[]> m_contours;
};

// The stack form: the object and its arrays lie in the query's allocator.
// Made only by Make; its owner destroys it and frees nothing, as the
// allocator is freed as a whole.
class CType1StackMapObject : public CType1MapObjectBase {
public:
    // A new object of the stack form placed in the allocator, constructed
    // from the arguments followed by the allocator; when the constructor
    // throws, the memory stays with the allocator.
    template <typename TObject, typename... TArgs>
    static MapObjectPointer Make(StackAllocatorBase& arena, TArgs&&... args) {
        static_assert(alignof(TObject) <= KArenaAlignment);
        void* memory = Allocate(arena, sizeof(TObject));
        return MapObjectPointer(::new (memory) TObject(std::forward<TArgs>(args)..., arena));
    }

protected:
    CType1StackMapObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                         StackAllocatorBase& arena) noexcept
        : CType1MapObjectBase(std::move(layerName), objectType), m_arena(&arena) {}

    // The memory belongs to the allocator: only the destructor runs.
    void Dispose() noexcept override { this->~CType1StackMapObject(); }

    char16_t* NewUnits(size_t count) override;
    ZandrivelCore::Point* NewPoints(size_t count) override;
    SimpleContourData* NewContours(size_t count) override;

private:
    // What StackAllocatorBase::Allocate promises.
    static constexpr size_t KArenaAlignment = 8;

    // Memory for an object in the allocator.
    static void* Allocate(StackAllocatorBase& arena, size_t bytes);

    StackAllocatorBase* m_arena;
};

// A single point: the record's minimum corner; nothing more is read.
template <typename TForm>
class TType1SinglePoint : public TForm {
public:
    size_t ContourCount() const override { return 1; }
    ContourView Contour(size_t) const override { return ContourView(&m_point, 1, false); }
    WritableContourView WritableContour(size_t) override { return WritableContourView(m_point); }
    void ReadGeometry(CType1ObjectReader& reader) override;

protected:
    template <typename... TArgs>
    explicit TType1SinglePoint(TArgs&&... args) : TForm(std::forward<TArgs>(args)...) {}

private:
    ZandrivelCore::Point m_point;
};

// One contour: a count, then the points; closed for polygons.
template <typename TForm>
class TType1SingleContourObject : public TForm {
public:
    size_t ContourCount() const override { return 1; }
    ContourView Contour(size_t) const override { return m_contour.Contour(0); }
    WritableContourView WritableContour(size_t) override { return WritableContourView(m_contour); }
    void ReadGeometry(CType1ObjectReader& reader) override;

protected:
    template <typename... TArgs>
    explicit TType1SingleContourObject(TArgs&&... args) : TForm(std::forward<TArgs>(args)...) {}

private:
    SimpleContourData m_contour;
};

// Several contours: a count, cumulative end indices, then all points as one
// run; each contour is a view into that run.
template <typename TForm>
class TType1MultiContourObject : public TForm {
public:
    size_t ContourCount() const override { return m_contourCount; }
    ContourView Contour(size_t index) const override { return m_contours[index].Contour(0); }
    WritableContourView WritableContour(size_t index) override { return WritableContourView(m_contours[index]); }
    void ReadGeometry(CType1ObjectReader& reader) override;

protected:
    template <typename... TArgs>
    explicit TType1MultiContourObject(TArgs&&... args) : TForm(std::forward<TArgs>(args)...) {}

private:
    size_t m_contourCount = 0;
    SimpleContourData* m_contours = nullptr;
};

extern template class TType1SinglePoint<CType1MapObject>;
extern template class TType1SinglePoint<CType1StackMapObject>;
extern template class TType1SingleContourObject<CType1MapObject>;
extern template class TType1SingleContourObject<CType1StackMapObject>;
extern template class TType1MultiContourObject<CType1MapObject>;
extern template class TType1MultiContourObject<CType1StackMapObject>;

class CType1SinglePoint final : public TType1SinglePoint<CType1MapObject> {
public:
    // An empty point object of the layer, holding the map's projection.
    CType1SinglePoint(std::shared_ptr<const String> layerName, std::shared_ptr<const Projection> projection)
        : TType1SinglePoint(std::move(layerName), MapObjectType::Point, std::move(projection)) {}
};

class CType1StackSinglePoint final : public TType1SinglePoint<CType1StackMapObject> {
public:
    // An empty point object of the layer, to be placed in the allocator.
    CType1StackSinglePoint(std::shared_ptr<const String> layerName, StackAllocatorBase& arena)
        : TType1SinglePoint(std::move(layerName), MapObjectType::Point, arena) {}
};

class CType1SingleContourObject final : public TType1SingleContourObject<CType1MapObject> {
public:
    // An empty object of the type (a point object holds several points).
    CType1SingleContourObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                              std::shared_ptr<const Projection> projection)
        : TType1SingleContourObject(std::move(layerName), objectType, std::move(projection)) {}
};

class CType1StackSingleContourObject final : public TType1SingleContourObject<CType1StackMapObject> {
public:
    // An empty object of the type, to be placed in the allocator.
    CType1StackSingleContourObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                                   StackAllocatorBase& arena)
        : TType1SingleContourObject(std::move(layerName), objectType, arena) {}
};

class CType1MultiContourObject final : public TType1MultiContourObject<CType1MapObject> {
public:
    // An empty line or polygon.
    CType1MultiContourObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                             std::shared_ptr<const Projection> projection)
        : TType1MultiContourObject(std::move(layerName), objectType, std::move(projection)) {}
};

class CType1StackMultiContourObject final : public TType1MultiContourObject<CType1StackMapObject> {
public:
    // An empty line or polygon, to be placed in the allocator.
    CType1StackMultiContourObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                                  StackAllocatorBase& arena)
        : TType1MultiContourObject(std::move(layerName), objectType, arena) {}
};

} // namespace ZandrivelCore
