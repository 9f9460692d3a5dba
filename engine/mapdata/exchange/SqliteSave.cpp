/*
 * Copies the objects of one data base into a newly created store and then puts that store in the
 * target file's place. SaveToSqlite creates the temporary file and has the accessor build a store
 * on its path; CopyObjects pulls objects from one query context per layer and pushes them to the
 * store in batches. Two scope guards do the cleanup, one for the lent query data and one for the
 * temporary file.
 */
#include "mapdata/exchange/SqliteSave.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/PosixFile.h"
#include "mapdata/db/MapDataAccessor.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "mapdata/objects/MapObject.h"

namespace ZandrivelCore {

namespace {

// Lends the data base query data for the save and takes it back on every way out.
class TLentQueryData {
public:
    explicit TLentQueryData(CMapDataBase& dataBase) : m_dataBase(dataBase) {
        m_dataBase.SetQueryData(std::make_shared<StackAllocatorBase>());
    }
    ~TLentQueryData() { m_dataBase.SetQueryData(nullptr); }
    TLentQueryData(const TLentQueryData&) = delete;
    TLentQueryData& operator=(const TLentQueryData&) = delete;

private:
    CMapDataBase& m_dataBase;
};

// Removes the temporary store unless the save got as far as renaming it.
class TTemporaryStore {
public:
    explicit TTemporaryStore(std::string path) : m_path(std::move(path)) {}
    ~TTemporaryStore() {
        if (m_path.empty())
            return;
        RemoveQuietly(m_path);
        RemoveQuietly(m_path + "-journal");
    }
    TTemporaryStore(const TTemporaryStore&) = delete;
    TTemporaryStore& operator=(const TTemporaryStore&) = delete;

    const std::string& Path() const noexcept { return m_path; }
    void RenameOver(const std::string& target) {
        ZandrivelCore::RenameOver(m_path, target);
        // Reached only when the rename did not throw; the empty path tells the destructor that
        // nothing is left to remove.
        m_path.clear();
    }

private:
    std::string m_path;
};

bool Storable(const MapObject& object) {
    return uint32_t(object.ObjectType()) <= uint32_t(MapObjectType::Polygon) && !object.IsEmpty();
}

void CopyObjects(CMapDataBase& dataBase, MWritableMapDataBase& store) {
    // Declared first and so destroyed last: the batch and every context are gone before the query
    // data is taken back.
    const TLentQueryData lent(dataBase);
    MapObjectList batch;
    for (size_t index = 0;; ++index) {
        // The list is refreshed and its size read again on every round, so a list that has become
        // shorter ends the loop instead of being indexed past its end.
        dataBase.RefreshLayers();
        if (index >= dataBase.Layers().size())
            break;
        const std::unique_ptr<CMapDataContext> context = dataBase.CreateContext();
        TLayerRequest request;
        request.layerName = *dataBase.Layers()[index];
        if (!context->Start(request))
            continue;
        while (MapObjectPointer object = context->Next()) {
            if (!Storable(*object))
                continue;
            batch.push_back(std::move(object));
            // A batch runs on across layers: 20000 storable objects give one insert of 16384 here
            // and one of 3616 after the loop.
            if (batch.size() == KSqliteSaveBatch) {
                store.InsertObjects(batch, ExistingObject::Keep);
                batch.clear();
            }
        }
    }
    if (!batch.empty())
        store.InsertObjects(batch, ExistingObject::Keep);
}

} // namespace

void SaveToSqlite(CMapDataBase& dataBase, const MString& fileName, CMapDataAccessor& sqliteAccessor) {
    if (uint32_t(dataBase.GetPointFormat()) != CMapDataBase::KMapUnitPointFormat)
        throw Result(Result::Unimplemented);
    const std::string name = fileName.ToUtf8();
    if (name.empty())
        throw Result(Result::InvalidArgument);
    const std::string target = SaveTarget(name);
    std::string temporaryPath;
    CreateTemporaryBeside(target, temporaryPath).Close();
    TTemporaryStore temporary(temporaryPath);

    MapDataBaseSpec spec;
    spec.projection = dataBase.GetProjection();
    spec.dataSetName = dataBase.DataSetName();
    spec.copyright = dataBase.Copyright();
    spec.fileName = String(temporary.Path().data(), temporary.Path().size());
    {
        // The store lives only in this inner scope, so it is destroyed before its file is renamed.
        const std::unique_ptr<CMapDataBase> store = sqliteAccessor.Create(spec);
        MWritableMapDataBase* writable = store->Writable();
        if (!writable)
            throw Result(Result::ReadOnlyMap);
        CopyObjects(dataBase, *writable);
    }
    temporary.RenameOver(target);
}

} // namespace ZandrivelCore
