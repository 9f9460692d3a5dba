/*
 * Searches a trie read from a table in a stream and hands the values filed under matching keys to
 * a handler. Every key starts with a layer unit and a key-number unit, and the searched text
 * follows. The constructor reads the key names, the root and the upper levels into memory; deeper
 * nodes are read during a search into an arena that is dropped when the search ends. A search
 * builds its query, selects key numbers, then walks from the root once per pair of layer and key.
 * The stop flag kept in the index is cleared when a search starts and is tested between nodes and
 * values.
 */
#include "datasources/zrm1objects/Type1TextIndex.h"

#include "datasources/zrm1/Zrm1TableReader.h"
#include "foundation/core/CodePoint.h"
#include "foundation/core/CodePointIterator.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/text/FoldingIterator.h"
#include "foundation/text/StringCompare.h"
#include "foundation/text/TextConversion.h"
#include "mapdata/db/StackAllocatorBase.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace ZandrivelCore {

namespace {

// A query unit that matches any unit: the layer and key places when the
// search is not restricted.
constexpr char16_t KAnyUnit = 0xFFFF;
// Appended to a fuzzy query once per edit, so that a path may run that much
// longer than the query; dropped from the text searched for.
constexpr char16_t KEditPlace = 0xFDD0;
// The layer and key places at the start of every key.
constexpr size_t KKeyPlaces = 2;
// A node has at least its text's length byte and its two counts.
constexpr uint64_t KMinimumNodeBytes = 9;
constexpr char16_t KSharpS = 0x00DF;

// The memory is uninitialised and belongs to the arena: it goes when the arena does, and no
// destructor runs. The product is not checked for overflow here, so a caller bounds a stored count
// against the table first. A count of zero gives null, which goes with a length of zero.
template <typename T>
T* NewArray(StackAllocatorBase& arena, size_t count) {
    if (count == 0)
        return nullptr;
    return static_cast<T*>(arena.Allocate(count * sizeof(T)));
}

// Clamps instead of wrapping: a stored 3,000,000,000 becomes 2,147,483,647, where a plain cast
// would turn negative and be turned away by the test for negative counts in MatchNode.
int32_t StoredCount(uint64_t value) noexcept {
    return int32_t(std::min<uint64_t>(value, uint64_t(std::numeric_limits<int32_t>::max())));
}

} // namespace

// One search over an index: the query as the trie's keys hold it, the path of
// nodes from the root, and the positions of the nodes read in this walk.
class TType1TextSearch {
public:
    // How the text of a search becomes the query.
    enum class TQueryForm {
        // Units the flags skip, and the edit places, are dropped.
        Text,
        // Every unit is kept: keys packed from numbers may hold any unit.
        Key,
    };

    TType1TextSearch(CType1TextIndex& index, const TextIndexHandler& handler, StringMatchFlags flags)
        : m_index(index), m_handler(handler), m_flags(flags) {}

    // Builds the query from the text; false when nothing is left to search for.
    // Runs one search: SearchTextIndex.
    static void Search(CType1TextIndex& index, const TextIndexHandler& handler, const MString& text,
                       StringMatchFlags flags, const uint16_t* layers, size_t layerCount,
                       const std::vector<String>* attributeNames, TQueryForm form = TQueryForm::Text);

    // Has to succeed before Run, which writes the layer and key units into the two places this
    // puts at the front of the query.
    bool SetText(const MString& text, TQueryForm form);
    // The key numbers the names select; false when names are given and select none.
    bool SetKeys(const std::vector<String>* names);
    void Run(const uint16_t* layers, size_t layerCount);

private:
    // What the fuzzy comparison reads of the path: its text backwards from
    // the current place, without the layer and key units.
    class TSourceIterator;
    // The query backwards from a place down to the end of the key places.
    class TTargetIterator;

    struct TPathEntry {
        const CType1TextIndex::TNode* node;
        // Units of the node's text consumed so far.
        size_t consumed;
    };

    // Can turn false in SetText, which removes the flag for short texts, so ask again after it and
    // do not keep an earlier answer.
    bool Fuzzy() const noexcept { return m_flags.TestAny(StringMatchFlags::AllowEdits); }
    bool Skips(char16_t unit) const noexcept { return StringMatchIgnores(m_flags, unit); }
    // Applied to the query once, in SetText, and to stored units as they are compared, so both
    // sides meet in the same form.
    char16_t Folded(char16_t unit) const noexcept {
        return m_flags.TestAny(StringMatchFlags::FoldAccents) ? char16_t(CodePoint(unit).FoldAccent()) : unit;
    }
    // Only the layer and key places take any unit: past them 0xFFFF is a unit
    // of the text, as in keys packed from record positions.
    bool AnyUnitAt(size_t place) const noexcept { return place < KKeyPlaces && m_query[place] == KAnyUnit; }
    // A different first unit rules a node out only when units are compared exactly. With folding,
    // skipped units or edits the node may still match, so its order then says nothing.
    bool QuickOrderApplies(size_t place) const noexcept {
        return m_flags.Bits() == StringMatchFlags::None || m_flags.Bits() == StringMatchFlags::Prefix ||
               place < KKeyPlaces;
    }
    // Matches the node's text against the query from place on, and reports what it finds. Gives -1
    // or 1 when the node's first unit sorts below or above the query's unit, and 0 otherwise,
    // whether the node matched or not.
    int MatchNode(const CType1TextIndex::TNode& node, size_t place, uint32_t depth);
    void MatchChildren(const CType1TextIndex::TNode& node, size_t place, uint32_t depth);
    bool FuzzyPathMatches(size_t queryEnd);
    // Gives either a preloaded node or the given storage filled from the stream. In the second
    // case the next call with the same storage overwrites the node.
    const CType1TextIndex::TNode& Child(const CType1TextIndex::TNode& node, size_t index,
                                        CType1TextIndex::TNode& storage);
    void Report(const CType1TextIndex::TNode& node);
    void ReportSubtree(const CType1TextIndex::TNode& node, uint32_t depth);

    CType1TextIndex& m_index;
    const TextIndexHandler& m_handler;
    StringMatchFlags m_flags;
    String m_query;
    // The query without its appended edit places.
    size_t m_realEnd = 0;
    // Edits allowed: 0 for an exact search, otherwise 1 or 2 as SetText picks by length.
    int m_edits = 0;
    // Empty stands for any key, not for none; SetKeys returns false when names were given but none
    // was found, so that the two are not confused.
    std::vector<char16_t> m_keys;
    // Points at nodes held by the calls in progress; each entry is popped before its node's
    // storage is used for a sibling.
    std::vector<TPathEntry> m_path;
    // Cleared for each pair of layer and key, since the next walk may rightly read the same nodes
    // again.
    std::unordered_set<int64_t> m_read;
};

class TType1TextSearch::TSourceIterator final : public MIter<int> {
public:
    explicit TSourceIterator(const TType1TextSearch& search) : m_search(search) {
        m_entry = search.m_path.size();
        m_offset = 0;
        // Consumed units include the layer and key units, so this sum tells how far the iterator
        // is from the key's start. With entries of 1, 1 and 3 units it begins at 5, gives at most
        // three units and ends at 2.
        for (const TPathEntry& entry : search.m_path)
            m_keyPlace += entry.consumed;
        if (m_entry)
            m_offset = search.m_path[--m_entry].consumed;
    }

    Result Next(int& value) override {
        for (;;) {
            // Steps over entries that consumed nothing, such as a root with empty text.
            while (m_offset == 0) {
                if (m_entry == 0)
                    return Result(Result::EndOfData);
                m_offset = m_search.m_path[--m_entry].consumed;
            }
            // The layer and key units, which may lie in the root's children, end the text.
            if (m_keyPlace <= KKeyPlaces)
                return Result(Result::EndOfData);
            --m_keyPlace;
            const char16_t unit = m_search.m_path[m_entry].node->text[--m_offset];
            if (unit == KEditPlace || m_search.Skips(unit))
                continue;
            value = m_search.Folded(unit);
            return Result(Result::Success);
        }
    }
    void Back() override {}

private:
    const TType1TextSearch& m_search;
    size_t m_entry;
    size_t m_offset;
    size_t m_keyPlace = 0;
};

class TType1TextSearch::TTargetIterator final : public MIter<int> {
public:
    TTargetIterator(const String& query, size_t place) noexcept : m_query(query), m_place(place) {}

    Result Next(int& value) override {
        if (m_place <= KKeyPlaces)
            return Result(Result::EndOfData);
        // Above m_realEnd this gives edit places first. The path's iterator drops that unit, so an
        // edit place never equals a unit of the path.
        value = m_query[--m_place];
        return Result(Result::Success);
    }
    void Back() override {}

private:
    const String& m_query;
    size_t m_place;
};

bool TType1TextSearch::SetText(const MString& text, TQueryForm form) {
    String query;
    for (char16_t unit : text.View()) {
        if (form == TQueryForm::Text && (unit == KEditPlace || Skips(unit)))
            continue;
        query.AppendChar(Folded(unit));
    }
    if (query.Empty())
        return false;
    // The length counts what is left after skipping: "lake" with 4 units gets one edit, "harbour"
    // with 7 gets two. Removing the flag for fewer than 4 units makes the rest of the search an
    // exact one.
    if (Fuzzy()) {
        // Short texts have too little to spare for an edit.
        if (query.Length() < 4)
            m_flags = StringMatchFlags(uint16_t(m_flags.Bits() & ~StringMatchFlags::AllowEdits));
        else
            m_edits = query.Length() < 7 ? 1 : 2;
    }
    if (m_index.m_lowerCaseKeys)
        query.SetCase(LetterCase::Lower);
    m_query.Set(u"\xFFFF\xFFFF", KKeyPlaces);
    m_query.Append(query);
    // For "harbour" with two edits this is 9: two key places and seven units. The query then grows
    // to 11.
    m_realEnd = m_query.Length();
    for (int i = 0; i < m_edits; ++i)
        m_query.AppendChar(KEditPlace);
    return true;
}

bool TType1TextSearch::SetKeys(const std::vector<String>* names) {
    if (!names || names->empty())
        return true;
    const std::vector<String>& keyNames = m_index.m_keyNames;
    for (const String& name : *names) {
        if (name.Empty()) {
            // An empty name selects key number 0; the named keys are numbered from 1, in the order
            // of m_keyNames.
            m_keys.push_back(0);
        } else if (name[name.Length() - 1] == u'*') {
            // With the names NAME, NOTE and TAG, "N*" selects 1 and 2. A lone "*" has an empty
            // stem and selects every named key, but not key 0.
            const std::u16string_view stem = name.View().substr(0, name.Length() - 1);
            for (size_t k = 0; k < keyNames.size(); ++k)
                if (keyNames[k].View().starts_with(stem))
                    m_keys.push_back(char16_t(k + 1));
        } else {
            for (size_t k = 0; k < keyNames.size(); ++k) {
                if (keyNames[k].Equals(name)) {
                    m_keys.push_back(char16_t(k + 1));
                    break;
                }
            }
        }
    }
    // Unknown names are passed over, so false means that none was known. A key selected twice is
    // walked twice, and its values are reported twice.
    return !m_keys.empty();
}

void TType1TextSearch::Run(const uint16_t* layers, size_t layerCount) {
    const std::vector<char16_t> anyKey = {KAnyUnit};
    const std::vector<char16_t>& keys = m_keys.empty() ? anyKey : m_keys;
    const uint16_t anyLayer = KAnyUnit;
    // Null layers mean any layer, while a list with a count of zero searches nothing. A listed
    // 0xFFFF also acts as any layer.
    if (!layers) {
        layers = &anyLayer;
        layerCount = 1;
    }
    char16_t* query = m_query.WritableData();
    for (size_t l = 0; l < layerCount && !m_index.m_stop; ++l) {
        query[0] = char16_t(layers[l]);
        for (size_t k = 0; k < keys.size() && !m_index.m_stop; ++k) {
            query[1] = keys[k];
            m_read.clear();
            m_path.clear();
            MatchNode(m_index.m_root, 0, 0);
        }
    }
}

// Consumes the node's text against the query, then decides among three outcomes: leave the branch,
// report here, or go on into the children with the place reached. The depth limit bounds the
// recursion on a damaged table.
int TType1TextSearch::MatchNode(const CType1TextIndex::TNode& node, size_t place, uint32_t depth) {
    if (depth > CType1TextIndex::KMaxDepth)
        throw Result(Result::Corrupt);
    const char16_t* text = node.text;
    const size_t length = node.textLength;
    const size_t queryLength = m_query.Length();
    // The order of a child against the query, for the caller's bisection.
    if (QuickOrderApplies(place) && length > 0 && place < queryLength && !AnyUnitAt(place)) {
        if (text[0] < m_query[place])
            return -1;
        if (text[0] > m_query[place])
            return 1;
    }
    // The layer and key units are compared exactly, without folding, skipping or edits. They may
    // be spread over several nodes, so the loop can end with the text used up before both places
    // are.
    size_t i = 0;
    size_t q = place;
    for (; i < length && q < KKeyPlaces; ++i, ++q)
        if (!AnyUnitAt(q) && text[i] != m_query[q])
            return 0;
    while (i < length) {
        const char16_t unit = text[i];
        if (Skips(unit)) {
            ++i;
        } else if (q >= queryLength) {
            // A fuzzy walk does not compare here. It moves through text and query in step and
            // leaves the judgement to FuzzyMatch below.
            break;
        } else if (Fuzzy() || Folded(unit) == m_query[q]) {
            ++i;
            // One stored sharp s takes two query units: the query "strasse" runs through the text
            // "straße" with i moving by one and q by two.
            ++q;
        } else if (unit == KSharpS && q + 1 < queryLength && m_query[q] == u's' && m_query[q + 1] == u's') {
            ++i;
            q += 2;
        } else {
            return 0;
        }
    }
    while (i < length && Skips(text[i]))
        ++i;

    m_path.push_back({&node, i});
    // Pops on every way out, including a Result thrown from a child, so the path holds just the
    // nodes from the root to the current one.
    struct TPop {
        std::vector<TPathEntry>& path;
        ~TPop() { path.pop_back(); }
    } pop{m_path};

    // Compares the whole path so far with the query up to q, and leaves the branch once they
    // differ by more than the allowed edits. Nothing is carried over from the parent's comparison.
    if (Fuzzy() && q > KKeyPlaces) {
        TSourceIterator source(*this);
        TTargetIterator target(m_query, q);
        if (!FuzzyMatch(source, target, m_edits))
            return 0;
    }
    bool prefixMatch = false;
    if (i < length) {
        // The query ended inside the node's text.
        if (Fuzzy()) {
            // A fuzzy query ending inside a node takes everything below it, but only for a stored
            // count from 0 to the limit. A negative count is refused as well.
            if (node.count < 0 || node.count > CType1TextIndex::KFuzzyPrefixCount)
                return 0;
            prefixMatch = true;
        } else if (!m_flags.TestAny(StringMatchFlags::Prefix)) {
            return 0;
        }
    }
    const bool done = q >= m_realEnd;
    // Accepts a key shorter than the query. For "harbour" with two edits m_realEnd is 9; a path
    // ending at q = 7 leaves two units, so it is compared with the full query rather than with its
    // first five units.
    const bool fuzzyMatch =
        !done && Fuzzy() && i == length && m_realEnd - q <= size_t(m_edits) && FuzzyPathMatches(m_realEnd);
    if (done || fuzzyMatch) {
        if (m_flags.TestAny(StringMatchFlags::Prefix) || prefixMatch) {
            ReportSubtree(node, depth);
            return 0;
        }
        // After a match short of the query's end the walk goes on, since longer keys below may
        // match too.
        Report(node);
        // Children may still begin with units these flags skip.
        if (m_index.m_stop ||
            (done && !m_flags.TestAny(StringMatchFlags::IgnoreSymbols, StringMatchFlags::IgnoreWhitespace)))
            return 0;
    }
    MatchChildren(node, q, depth);
    return 0;
}

bool TType1TextSearch::FuzzyPathMatches(size_t queryEnd) {
    TSourceIterator source(*this);
    TTargetIterator target(m_query, queryEnd);
    return FuzzyMatch(source, target, m_edits);
}

void TType1TextSearch::MatchChildren(const CType1TextIndex::TNode& node, size_t place, uint32_t depth) {
    const bool used = place >= m_query.Length();
    CType1TextIndex::TNode storage;
    // Bisection needs a definite unit to look for, so an unrestricted layer or key place is
    // scanned. A search with any flag set also scans past the key places, even where MatchNode can
    // turn a child away by its first unit.
    if ((place < KKeyPlaces || m_flags.Empty()) && (used || !AnyUnitAt(place))) {
        // Children are sorted by their first unit.
        size_t low = 0;
        size_t high = node.childCount;
        while (low < high && !m_index.m_stop) {
            const size_t middle = low + (high - low) / 2;
            // An order of 0 ends the bisection even when the child did not match further on:
            // siblings differ in their first unit, so no other child can match.
            const int order = MatchNode(Child(node, middle, storage), place, depth + 1);
            if (order < 0)
                low = middle + 1;
            else if (order > 0)
                high = middle;
            else
                break;
        }
        return;
    }
    for (size_t c = 0; c < node.childCount && !m_index.m_stop; ++c)
        MatchNode(Child(node, c, storage), place, depth + 1);
}

const CType1TextIndex::TNode& TType1TextSearch::Child(const CType1TextIndex::TNode& node, size_t index,
                                                      CType1TextIndex::TNode& storage) {
    // For loaded children the entries are indices into m_nodes; otherwise they are positions in
    // the stream. A search does not resize m_nodes, so the reference stays good.
    if (node.childrenLoaded)
        return m_index.m_nodes[size_t(node.children[index])];
    const int64_t position = node.children[index];
    // A node met twice in one walk would be walked again and again.
    if (!m_read.insert(position).second)
        throw Result(Result::Corrupt);
    storage = m_index.ReadNode(position, *m_index.m_searchArena, false);
    return storage;
}

void TType1TextSearch::Report(const CType1TextIndex::TNode& node) {
    for (size_t v = 0; v < node.valueCount; ++v) {
        m_handler(node.values[v]);
        // Tested after each value, so a handler that sets the stop flag gets no further value.
        if (m_index.m_stop)
            return;
    }
}

// Reports the node and all below it without comparing text, for queries that match by prefix. The
// depth continues from the matched node, so the limit still counts from the root.
void TType1TextSearch::ReportSubtree(const CType1TextIndex::TNode& node, uint32_t depth) {
    if (depth > CType1TextIndex::KMaxDepth)
        throw Result(Result::Corrupt);
    Report(node);
    CType1TextIndex::TNode storage;
    for (size_t c = 0; c < node.childCount && !m_index.m_stop; ++c)
        ReportSubtree(Child(node, c, storage), depth + 1);
}

// The table holds the key count, the names, then the root. The root is read before any other node
// because it settles whether nodes carry counts. A preload depth of 0 selects the default; 1 loads
// just the root's children.
CType1TextIndex::CType1TextIndex(InputStream& stream, const Zrm1TableRange& table, uint32_t preloadDepth,
                                 bool lowerCaseKeys)
    : m_preloadArena(std::make_unique<StackAllocatorBase>()), m_searchArena(std::make_unique<StackAllocatorBase>()),
      m_lowerCaseKeys(lowerCaseKeys), m_stream(stream.Copy()), m_table(table) {
    TZrm1TableReader reader(*m_stream, table);
    const int32_t keyCount = int32_t(m_stream->ReadUint32BigEndian());
    // The count is taken as signed, so one with the top bit set reads as no names, and the root is
    // then expected right after it.
    if (keyCount > 0) {
        reader.ExpectRoomFor(uint32_t(keyCount), 1);
        m_keyNames.reserve(size_t(keyCount));
        for (int32_t k = 0; k < keyCount; ++k)
            m_keyNames.push_back(reader.ReadShortString());
    }
    m_root = ReadNode(m_stream->Position(), *m_preloadArena, true);
    std::unordered_set<int64_t> seen;
    Preload(m_root, preloadDepth ? preloadDepth : KDefaultPreloadDepth, seen);
}

CType1TextIndex::~CType1TextIndex() = default;

CType1TextIndex::TNode CType1TextIndex::ReadNode(int64_t position, StackAllocatorBase& arena, bool root) {
    if (position < m_table.start || position >= m_table.end)
        throw Result(Result::Corrupt);
    InputStream& stream = *m_stream;
    stream.Seek(position);
    TZrm1TableReader table(stream, m_table);
    // Seeks again because making the table reader may have moved the stream.
    stream.Seek(position);
    TNode node;
    const String text = table.ReadShortString();
    char16_t* units = NewArray<char16_t>(arena, text.Length());
    if (units)
        std::memcpy(units, text.Data(), text.Length() * sizeof(char16_t));
    node.text = units;
    node.textLength = text.Length();

    const uint64_t width = uint64_t(stream.PositionWidth());
    const uint32_t valueCount = stream.ReadUint32BigEndian();
    // Checked before the array is allocated, so a damaged count cannot ask for more memory than
    // the table could fill: 1,000 values of 8 bytes need 8,000 bytes left.
    table.ExpectRoomFor(valueCount, width);
    int64_t* values = NewArray<int64_t>(arena, valueCount);
    for (uint32_t v = 0; v < valueCount; ++v)
        values[v] = stream.ReadPosition();
    node.values = values;
    node.valueCount = valueCount;

    const uint32_t childCount = stream.ReadUint32BigEndian();
    table.ExpectRoomFor(childCount, width);
    int64_t* children = NewArray<int64_t>(arena, childCount);
    for (uint32_t c = 0; c < childCount; ++c)
        children[c] = stream.ReadPosition();
    node.children = children;
    node.childCount = childCount;

    // The four bytes after the root's children tell whether every node ends with a count. The
    // answer is kept in m_hasCounts for all later reads.
    if (root)
        m_hasCounts = stream.ReadUint32BigEndian() == 0xFFFFFFFF;
    if (m_hasCounts)
        node.count = StoredCount(stream.ReadVarUint64());
    table.ExpectInside();
    return node;
}

// Reads the children down to the given depth into m_nodes and turns the node's child positions
// into indices. The node must not itself be an element of m_nodes, as the resize may move them.
void CType1TextIndex::Preload(TNode& node, uint32_t depth, std::unordered_set<int64_t>& seen) {
    if (depth == 0 || node.childCount == 0)
        return;
    // Room for every child first: their indices are fixed before any of them
    // reads children of its own.
    const size_t first = m_nodes.size();
    // Each child needs at least 9 bytes of its own, so a table of 900 bytes can hold no more than
    // 100. This bounds the resize below.
    if (node.childCount > (uint64_t(m_table.Length()) / KMinimumNodeBytes))
        throw Result(Result::Corrupt);
    m_nodes.resize(first + node.childCount);
    int64_t* indices = NewArray<int64_t>(*m_preloadArena, node.childCount);
    for (size_t c = 0; c < node.childCount; ++c) {
        const int64_t position = node.children[c];
        // A node filed twice would be read again for every parent, without bound.
        if (!seen.insert(position).second)
            throw Result(Result::Corrupt);
        TNode child = ReadNode(position, *m_preloadArena, false);
        // The child is completed as a local and stored afterwards, since the recursion may move
        // m_nodes. If the root's three children take 0 to 2, the first child's own children start
        // at 3.
        Preload(child, depth - 1, seen);
        m_nodes[first + c] = child;
        indices[c] = int64_t(first + c);
    }
    // Replaced only after the loop, which still reads the stream positions from the old array.
    node.children = indices;
    node.childrenLoaded = true;
}

void CType1TextIndex::ResetSearchArena() { m_searchArena = std::make_unique<StackAllocatorBase>(); }

// The handler must not start another search on the same index: that would drop the arena holding
// the nodes of this walk and clear the stop flag.
void TType1TextSearch::Search(CType1TextIndex& index, const TextIndexHandler& handler, const MString& text,
                              StringMatchFlags flags, const uint16_t* layers, size_t layerCount,
                              const std::vector<String>* attributeNames, TQueryForm form) {
    index.SetStop(false);
    TType1TextSearch search(index, handler, flags);
    if (!search.SetText(text, form) || !search.SetKeys(attributeNames))
        return;
    // Also done before the walk, because a Result thrown from an earlier one skips the reset after
    // Run.
    index.ResetSearchArena();
    search.Run(layers, layerCount);
    index.ResetSearchArena();
}

void SearchTextIndex(CType1TextIndex& index, const TextIndexHandler& handler, const MString& text,
                     StringMatchFlags flags, const uint16_t* layers, size_t layerCount,
                     const std::vector<String>* attributeNames) {
    TType1TextSearch::Search(index, handler, text, flags, layers, layerCount, attributeNames);
}

// Appends to the output without clearing it or removing duplicates; a value filed under several
// matching keys appears once for each. A null filter accepts every value.
std::vector<int64_t>& SearchTextIndexToVector(CType1TextIndex& index, std::vector<int64_t>& output, const MString& text,
                                              StringMatchFlags flags, const uint16_t* layers, size_t layerCount,
                                              const std::vector<String>* attributeNames,
                                              const TextIndexFilter* filter) {
    SearchTextIndex(
        index,
        [&](int64_t position) {
            if (!filter || (*filter)(position))
                output.push_back(position);
        },
        text, flags, layers, layerCount, attributeNames);
    return output;
}

std::vector<int64_t>& SearchTextIndexByCategory(CType1TextIndex& index, std::vector<int64_t>& output,
                                                const MString& key, const std::vector<String>& categories,
                                                const TextIndexFilter* filter) {
    // Needed because SetKeys takes an empty list as any key; without this, no categories would
    // mean all of them.
    if (categories.empty())
        return output;
    TType1TextSearch::Search(
        index,
        [&](int64_t position) {
            if (!filter || (*filter)(position))
                output.push_back(position);
        },
        key, StringMatchFlags(), nullptr, 0, &categories, TType1TextSearch::TQueryForm::Key);
    // With no flags set the key has to match exactly, in any layer. An empty key finds nothing.
    return output;
}

} // namespace ZandrivelCore
