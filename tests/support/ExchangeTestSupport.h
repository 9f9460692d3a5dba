#pragma once

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/MapObject.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

// Layer, type, words, attributes and every point within the tolerance in map
// units (0: equal).
inline void ExpectObjectNear(const MapObject& actual, const MapObject& expected, int32_t tolerance) {
    EXPECT_TRUE(actual.LayerName()->Equals(*expected.LayerName()));
    EXPECT_EQ(actual.ObjectType(), expected.ObjectType());
    EXPECT_EQ(actual.GetFeatureInfo(), expected.GetFeatureInfo());
    EXPECT_TRUE(actual.StringAttributes().Equals(expected.StringAttributes()));
    ASSERT_EQ(actual.ContourCount(), expected.ContourCount());
    for (size_t i = 0; i < actual.ContourCount(); ++i) {
        const ContourView a = actual.Contour(i);
        const ContourView e = expected.Contour(i);
        EXPECT_EQ(a.IsClosed(), e.IsClosed());
        ASSERT_EQ(a.PointCount(), e.PointCount());
        for (size_t j = 0; j < a.PointCount(); ++j) {
            EXPECT_EQ(a.At(j).type, e.At(j).type);
            EXPECT_LE(std::abs(a.At(j).x - e.At(j).x), tolerance) << "contour " << i << " point " << j;
            EXPECT_LE(std::abs(a.At(j).y - e.At(j).y), tolerance) << "contour " << i << " point " << j;
        }
    }
}

// The record's encodings written out by hand, so that expected bytes are laid
// out from the record table rather than by the writer under test.
class TRecordBytes {
public:
    TRecordBytes& Byte(uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    TRecordBytes& Raw(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // 7 bits a byte, lowest group first.
    TRecordBytes& Var(uint64_t value) {
        while (value >= 0x80) {
            bytes.push_back(uint8_t(value | 0x80));
            value >>= 7;
        }
        bytes.push_back(uint8_t(value));
        return *this;
    }
    // Zigzag: 2n for n >= 0, -2n - 1 otherwise.
    TRecordBytes& Signed(int64_t value) {
        return Var(value >= 0 ? uint64_t(value) * 2 : uint64_t(-(value + 1)) * 2 + 1);
    }
    TRecordBytes& Str(const std::string& utf8) { return Var(utf8.size()).Raw(utf8); }
    // Big-endian, high half first.
    TRecordBytes& Double(double value) {
        const auto bits = std::bit_cast<uint64_t>(value);
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(bits >> shift));
        return *this;
    }

    std::vector<uint8_t> bytes;
};

// An in-memory data base in spherical Mercator.
inline MapDataBaseSpec MercatorSpec(const char* dataSetName = "added", const char* copyright = "mine") {
    MapDataBaseSpec spec;
    spec.projection = MakeMercatorProjection(0);
    spec.dataSetName = String(dataSetName);
    spec.copyright = String(copyright);
    return spec;
}

// A copy of any object the tests make, arrays included.
inline MapObjectPointer CopyObject(const MapObject& object) {
    if (object.ObjectType() != MapObjectType::Array) {
        auto copy = std::make_unique<CBasicMapObject>(object, 0, 0);
        copy->SetIdentifier(object.Identifier());
        return copy;
    }
    auto copy = NewArrayMapObject(object.LayerName(), object.SharedComponent(), object.Identifier(), 0);
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        Contour& contour = copy->AppendContour();
        const ContourView view = object.Contour(i);
        for (size_t j = 0; j < view.PointCount(); ++j)
            contour.Points().push_back(view.At(j));
        contour.SetClosed(view.IsClosed());
    }
    copy->SetFeatureInfo(object.GetFeatureInfo());
    copy->SetStringAttributes(object.StringAttributes());
    copy->SetArrayData(object.ArrayData()->Clone());
    copy->SetArrayTransform(*object.ArrayTransform());
    return copy;
}

// A read-only data base over prepared objects, arrays and objects without a
// projection included, which the in-memory data base does not take. Set
// failure to make every query throw it.
class TListDataBase final : public CMapDataBase {
public:
    TListDataBase(std::vector<MapObjectPointer> objects, std::shared_ptr<const Projection> projection)
        : m_objects(std::move(objects)) {
        SetProjection(std::move(projection));
        for (const MapObjectPointer& object : m_objects)
            if (LayerIndex(*object->LayerName()) < 0)
                AddLayer(*object->LayerName());
        // Wide enough for every object the tests make, so no request is skipped.
        SetExtent(Rect(-1000000000, -1000000000, 1000000000, 1000000000));
    }

    std::unique_ptr<CMapDataContext> CreateContext() override {
        if (failure)
            throw Result(*failure);
        return std::make_unique<TContext>(*this);
    }

    std::optional<uint32_t> failure;

private:
    class TContext final : public CMapDataContext {
    public:
        explicit TContext(TListDataBase& dataBase) : CMapDataContext(dataBase), m_list(dataBase) {}
        bool Query() override {
            m_found.clear();
            for (const MapObjectPointer& object : m_list.m_objects)
                if (object->LayerName()->Equals(Request().layerName))
                    m_found.push_back(CopyObject(*object));
            m_position = 0;
            return !m_found.empty();
        }
        MapObjectPointer Next() override {
            return m_position < m_found.size() ? std::move(m_found[m_position++]) : nullptr;
        }

    private:
        TListDataBase& m_list;
        std::vector<MapObjectPointer> m_found;
        size_t m_position = 0;
    };

    std::vector<MapObjectPointer> m_objects;
};

} // namespace ZandrivelCore::Testing
