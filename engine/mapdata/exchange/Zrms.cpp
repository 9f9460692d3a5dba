#include "mapdata/exchange/Zrms.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "foundation/text/Tokenizer.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MemoryMapData.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/exchange/MapObjectRecord.h"
#include "mapdata/find/FindInDataBases.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <cstring>

namespace ZandrivelCore {

namespace {

constexpr char KMagic[4] = {'Z', 'R', 'm', 'S'};
constexpr uint32_t KWrittenVersion = 4;
// Versions 2 and 3 hold feature-info words in the older layout.
constexpr uint32_t KFirstCurrentLayoutVersion = 4;
constexpr uint32_t KOldestVersion = 2;
constexpr char16_t KLayerSeparators[] = u" ,";

std::vector<std::shared_ptr<const String>> ChosenLayers(CMapDataBase& dataBase, const MString& patternText) {
    dataBase.RefreshLayers();
    const std::vector<std::shared_ptr<const String>>& layers = dataBase.Layers();
    if (patternText.Empty())
        return layers;
    const std::vector<String> patterns = Tokenizer(patternText, KLayerSeparators).Split();
    std::vector<std::shared_ptr<const String>> chosen;
    for (const std::shared_ptr<const String>& layer : layers)
        if (std::any_of(patterns.begin(), patterns.end(),
                        [&](const String& pattern) { return layer->LayerMatch(pattern); }))
            chosen.push_back(layer);
    return chosen;
}

void WriteHeader(CMapDataBase& dataBase, OutputStream& stream, const FindParam& param) {
    stream.Write(KMagic, sizeof KMagic);
    stream.WriteVarUint(KWrittenVersion);
    stream.WriteVarUint(dataBase.HeaderNumber(0));
    stream.WriteVarUint(dataBase.HeaderNumber(1));
    stream.WriteVarLengthUtf8String(dataBase.DataSetName());
    stream.WriteVarLengthUtf8String(dataBase.Copyright());
    const std::vector<std::shared_ptr<const String>> layers = ChosenLayers(dataBase, param.layers);
    stream.WriteVarUint(layers.size());
    for (const std::shared_ptr<const String>& layer : layers)
        stream.WriteVarLengthUtf8String(*layer);
}

uint32_t ReadVersion(InputStream& stream) {
    char magic[sizeof KMagic] = {};
    if (stream.ReadBytes(magic, sizeof magic) != sizeof magic || std::memcmp(magic, KMagic, sizeof magic) != 0)
        throw Result(Result::Corrupt);
    const uint64_t version = stream.ReadVarUint64();
    if (version < KOldestVersion || version > KWrittenVersion)
        throw Result(Result::Unimplemented);
    return uint32_t(version);
}

// The header after the version: numbers, names and layers. Only an empty data
// base takes the numbers and names.
void ReadHeader(CMemoryMapDataBase& dataBase, InputStream& stream, CMemoryMapDataBase::CData::TLockedWriter& writer,
                bool wasEmpty) {
    // Each number is a 16-bit value stored as a varint.
    const auto first = uint16_t(stream.ReadVarUint64());
    const auto second = uint16_t(stream.ReadVarUint64());
    if (wasEmpty)
        dataBase.SetHeaderNumbers(first, second);
    const String dataSetName = stream.ReadVarLengthUtf8String();
    if (wasEmpty)
        dataBase.SetDataSetName(dataSetName);
    const String copyright = stream.ReadVarLengthUtf8String();
    if (wasEmpty)
        dataBase.SetCopyright(copyright);
    // No room is made for the announced count: each name must arrive first.
    const uint32_t layerCount = stream.ReadVarUint32();
    for (uint32_t i = 0; i < layerCount; ++i)
        writer.AddLayer(stream.ReadVarLengthUtf8String());
}

// Keeps the data base's cached layers current while the lock is held, so that
// the record reader's RefreshLayers never takes the lock again.
class TLayerCache {
public:
    TLayerCache(CMemoryMapDataBase& dataBase, CMemoryMapDataBase::CData::TLockedWriter& writer) noexcept
        : m_dataBase(dataBase), m_writer(writer) {}

    void Refresh() {
        if (m_adopted && m_generation == m_dataBase.SharedData().LayerGeneration())
            return;
        std::vector<std::shared_ptr<const String>> layers = m_writer.Layers(m_generation);
        m_dataBase.AdoptLayers(std::move(layers), m_generation);
        m_adopted = true;
    }

private:
    CMemoryMapDataBase& m_dataBase;
    CMemoryMapDataBase::CData::TLockedWriter& m_writer;
    uint32_t m_generation = 0;
    bool m_adopted = false;
};

void ReadObjects(CMemoryMapDataBase& dataBase, InputStream& stream, CMemoryMapDataBase::CData::TLockedWriter& writer,
                 TLayerCache& layers, uint32_t version, bool wasEmpty) {
    while (!stream.AtEnd()) {
        MapObjectPointer object = ReadMapObject(stream, dataBase, RecordCoordinates::Degrees, RecordIndices::Without);
        if (version < KFirstCurrentLayoutVersion)
            object->SetFeatureInfo(FeatureInfo::FromLegacyTypeName(*object->LayerName(), object->StringAttributes(),
                                                                   object->GetFeatureInfo().Word()));
        if (!wasEmpty)
            object->SetIdentifier(writer.AllocateId());
        writer.InsertMerging(std::move(object));
        layers.Refresh();
    }
}

} // namespace

void WriteZrms(CMapDataBase& dataBase, OutputStream& stream, const FindParam& param) {
    WriteHeader(dataBase, stream, param);
    FindParam everything = param;
    everything.timeOut = 0;
    const ClipRegion clip(everything.clip.ToOutline());
    const ClipRegion location(everything.location.ToOutline());
    const MapObjectList objects = FindInDataBaseList(DataBaseList{&dataBase}, everything, clip, location);
    const Projection* projection = dataBase.GetProjection().get();
    // An object that cannot be written (an array, one without a projection)
    // is left out rather than losing the rest of the file. Each record is
    // made in memory first, so that failures of the stream itself still pass
    // out instead of being taken for a failing object.
    MemoryOutputStream record;
    for (const MapObjectPointer& object : objects) {
        if (WriteMapObjectNoThrow(*object, record, projection) == Result::Success)
            stream.Write(record.Bytes().data(), record.Bytes().size());
        record.TakeBytes();
    }
}

void ReadZrms(CMemoryMapDataBase& dataBase, InputStream& stream) {
    dataBase.SharedData().WithLock([&](CMemoryMapDataBase::CData::TLockedWriter& writer) {
        const uint32_t version = ReadVersion(stream);
        const bool wasEmpty = writer.IsEmpty();
        ReadHeader(dataBase, stream, writer, wasEmpty);
        TLayerCache layers(dataBase, writer);
        layers.Refresh();
        if (!dataBase.GetProjection())
            throw Result(Result::NoProjection);
        if (version == KOldestVersion)
            stream.ReadVarUint64();
        ReadObjects(dataBase, stream, writer, layers, version, wasEmpty);
    });
}

} // namespace ZandrivelCore
