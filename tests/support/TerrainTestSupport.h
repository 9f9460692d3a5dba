#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/objects/BasicMapObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ZandrivelCore::Testing {

// A height no terrain gave.
inline constexpr double KNoTerrainHeight = -32768;

// A type-16 grid of big-endian signed heights, the sample of each cell from the function.
inline Bitmap HeightSamples(int32_t columns, int32_t rows, const std::function<int16_t(int32_t, int32_t)>& sample) {
    Bitmap bitmap(BitmapType::Alpha16, columns, rows);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const uint16_t bits = uint16_t(sample(c, r));
            uint8_t* at = bitmap.Row(r) + size_t(c) * 2;
            at[0] = uint8_t(bits >> 8);
            at[1] = uint8_t(bits);
        }
    return bitmap;
}

// An in-memory height array over the box laid out as a map file lays out its
// arrays: cell (c, r) at the box's minimum plus c and r cell sizes, each the
// box's size over the count; its outline is the box.
inline std::unique_ptr<CBasicArrayMapObject> HeightTile(const std::string& layer, const Rect& box, int32_t columns,
                                                        int32_t rows,
                                                        const std::function<int16_t(int32_t, int32_t)>& sample,
                                                        uint64_t identifier = 1) {
    auto tile = NewArrayMapObject(std::make_shared<const String>(layer), nullptr, identifier, -1);
    tile->SetArrayData(HeightSamples(columns, rows, sample));
    tile->SetArrayTransform(
        AffineTransform(double(box.Width()) / columns, 0, 0, double(box.Height()) / rows, box.minX, box.minY));
    Contour& outline = tile->AppendContour(Contour());
    outline.AppendPoint(OutlinePoint(box.minX, box.minY));
    outline.AppendPoint(OutlinePoint(box.minX, box.maxY));
    outline.AppendPoint(OutlinePoint(box.maxX, box.maxY));
    outline.AppendPoint(OutlinePoint(box.maxX, box.minY));
    outline.SetClosed(true);
    return tile;
}

// A data base whose layers hand out the objects their makers make, those
// whose bounding boxes meet the request's rectangle (edges touching count),
// and that counts what it hands out and records every request it runs.
class TObjectDataBase final : public CMapDataBase {
public:
    using Maker = std::function<MapObjectPointer()>;
    struct TLayer {
        std::string name;
        std::vector<Maker> objects;
    };

    TObjectDataBase(std::vector<TLayer> layers, const Rect& extent) : m_layers(std::move(layers)) {
        for (const TLayer& layer : m_layers)
            AddLayer(String(layer.name));
        SetExtent(extent);
    }

    std::unique_ptr<CMapDataContext> CreateContext() override { return std::make_unique<TContext>(*this); }

    // Objects handed out.
    int loaded = 0;
    // Every request run, with its exact layer name.
    std::vector<TLayerRequest> requests;

private:
    class TContext final : public CMapDataContext {
    public:
        explicit TContext(TObjectDataBase& dataBase) : CMapDataContext(dataBase), m_dataBase(dataBase) {}
        bool Query() override {
            m_dataBase.requests.push_back(Request());
            for (const TLayer& layer : m_dataBase.m_layers)
                if (Request().layerName == String(layer.name))
                    m_layer = &layer;
            return m_layer != nullptr;
        }
        MapObjectPointer Next() override {
            const Rect& wanted = Request().region.Bounds();
            while (m_next < m_layer->objects.size()) {
                MapObjectPointer object = m_layer->objects[m_next++]();
                const Rect box = object->BoundingBox();
                if (box.minX <= wanted.maxX && wanted.minX <= box.maxX && box.minY <= wanted.maxY &&
                    wanted.minY <= box.maxY) {
                    ++m_dataBase.loaded;
                    return object;
                }
            }
            return nullptr;
        }

    private:
        TObjectDataBase& m_dataBase;
        const TLayer* m_layer = nullptr;
        size_t m_next = 0;
    };

    std::vector<TLayer> m_layers;
};

// Another data base seen through a counter of what its queries hand out: the
// loads of a finder over map files.
class TCountingDataBase final : public CMapDataBase {
public:
    explicit TCountingDataBase(std::unique_ptr<CMapDataBase> inner) : m_inner(std::move(inner)) {
        m_inner->LayerCount();
        m_inner->Extent();
        CopyFrom(*m_inner);
    }

    std::unique_ptr<CMapDataContext> CreateContext() override {
        return std::make_unique<TContext>(*this, m_inner->CreateContext());
    }

    // Objects handed out.
    int loaded = 0;

private:
    class TContext final : public CMapDataContext {
    public:
        TContext(TCountingDataBase& dataBase, std::unique_ptr<CMapDataContext> inner)
            : CMapDataContext(dataBase), m_dataBase(dataBase), m_inner(std::move(inner)) {}
        bool Query() override { return m_inner->Start(Request()); }
        MapObjectPointer Next() override {
            MapObjectPointer object = m_inner->Next();
            m_dataBase.loaded += object != nullptr;
            return object;
        }

    private:
        TCountingDataBase& m_dataBase;
        std::unique_ptr<CMapDataContext> m_inner;
    };

    std::unique_ptr<CMapDataBase> m_inner;
};

// A maker of a one-point object of the layer, its identifier also its x and y.
inline TObjectDataBase::Maker PointObject(const std::string& layer, uint64_t identifier) {
    return [layer, identifier] {
        const Point at{int32_t(identifier), int32_t(identifier)};
        return std::make_unique<CBasicMapObject>(at, std::make_shared<const String>(layer), nullptr, 0, identifier);
    };
}

} // namespace ZandrivelCore::Testing
