#pragma once

#include "datasources/zrm1/Zrm1TableDirectory.h"
#include "foundation/core/String.h"
#include "foundation/text/StringMatchFlags.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace ZandrivelCore {

class InputStream;
class StackAllocatorBase;

// A text index of a ZRM1 map: a trie whose keys are a layer number, a key
// number and an attribute text, and whose nodes list the positions of the
// object records (their identifiers) whose text ends there. The nodes near
// the root are read when the index is opened; deeper ones are read during a
// search and dropped after it.
//
// Every count and position a node states is checked against the table before
// use, a node met twice in one walk is refused and the walk is at most
// KMaxDepth nodes deep: Result::Corrupt. One search at a time, on the thread
// that owns the data base copy.
class CType1TextIndex {
public:
    // Levels below the root read when the index is opened, when asked for 0.
    static constexpr uint32_t KDefaultPreloadDepth = 3;
    // Deeper walks are refused: a key is a layer, a key number and a name, so
    // a sound trie is far shallower.
    static constexpr uint32_t KMaxDepth = 1024;
    // The node count at or below which a fuzzy search takes a node the query
    // ends inside as a match of its whole subtree.
    static constexpr int32_t KFuzzyPrefixCount = 16;

    // One node: its edge text, the record positions filed under it, its
    // children (file positions, or indices into the preloaded nodes) and the
    // count the index may store (-1 when it stores none).
    struct TNode {
        const char16_t* text = nullptr;
        size_t textLength = 0;
        const int64_t* values = nullptr;
        size_t valueCount = 0;
        const int64_t* children = nullptr;
        size_t childCount = 0;
        int32_t count = -1;
        bool childrenLoaded = false;
    };

    // Reads the key names and the root of the table, with preloadDepth levels
    // below it (0: KDefaultPreloadDepth), through its own copy of the stream.
    // With lowerCaseKeys the indexed texts are stored in lower case, and so is
    // the text searched for.
    CType1TextIndex(InputStream& stream, const Zrm1TableRange& table, uint32_t preloadDepth, bool lowerCaseKeys);
    ~CType1TextIndex();
    CType1TextIndex(const CType1TextIndex&) = delete;
    CType1TextIndex& operator=(const CType1TextIndex&) = delete;

    // The attribute names the index covers; key number k >= 1 stands for name k - 1.
    const std::vector<String>& KeyNames() const noexcept { return m_keyNames; }
    bool LowerCaseKeys() const noexcept { return m_lowerCaseKeys; }
    // Ends the running search; for value handlers.
    void Stop() noexcept { m_stop = true; }
    bool Stopped() const noexcept { return m_stop; }

private:
    friend class TType1TextSearch;

    TNode ReadNode(int64_t position, StackAllocatorBase& arena, bool root);
    void Preload(TNode& node, uint32_t depth, std::unordered_set<int64_t>& seen);
    void ResetSearchArena();
    void SetStop(bool stop) noexcept { m_stop = stop; }

    std::vector<TNode> m_nodes;
    std::unique_ptr<StackAllocatorBase> m_preloadArena;
    std::unique_ptr<StackAllocatorBase> m_searchArena;
    bool m_lowerCaseKeys;
    bool m_hasCounts = false;
    std::vector<String> m_keyNames;
    TNode m_root;
    std::unique_ptr<InputStream> m_stream;
    Zrm1TableRange m_table;
    bool m_stop = false;
};

// Takes one record position found by a search; may call Stop on the index.
using TextIndexHandler = std::function<void(int64_t position)>;
// Keeps a position when true.
using TextIndexFilter = std::function<bool(int64_t position)>;

// Reports to the handler the positions of the records whose indexed text
// matches the text under the flags (prefix, ignore symbols, fold accents,
// fuzzy, ignore white space; fold case is what lower-case keys give), in the
// layers listed (every layer when layers is null) and under the attribute
// names listed (every key when names is null or empty; the empty name is key
// 0, a name ending in "*" every key name beginning with the rest). Nothing is
// reported for a text made only of units the flags skip, or for names the
// index does not cover. Runs until the trie is walked or the handler stops
// the index.
void SearchTextIndex(CType1TextIndex& index, const TextIndexHandler& handler, const MString& text,
                     StringMatchFlags flags, const uint16_t* layers, size_t layerCount,
                     const std::vector<String>* attributeNames);

// SearchTextIndex appending every position the filter keeps (all of them
// without a filter) to the output; returns the output.
std::vector<int64_t>& SearchTextIndexToVector(CType1TextIndex& index, std::vector<int64_t>& output, const MString& text,
                                              StringMatchFlags flags, const uint16_t* layers, size_t layerCount,
                                              const std::vector<String>* attributeNames,
                                              const TextIndexFilter* filter = nullptr);

// The records filed under the key in the categories (key names) listed, in
// any layer, appended to the output when the filter keeps them (all of them
// without a filter); returns the output. The key is compared unit for unit,
// every unit kept as it stands, so that keys packed from numbers
// (StringFromPackedChars) find their own records only. Nothing is reported
// for an empty key or list, or for categories the index does not cover.
std::vector<int64_t>& SearchTextIndexByCategory(CType1TextIndex& index, std::vector<int64_t>& output,
                                                const MString& key, const std::vector<String>& categories,
                                                const TextIndexFilter* filter = nullptr);

} // namespace ZandrivelCore
