/*
 * Builds the state that drawing on one engine shares, and in debug builds detects two threads
 * drawing at once. The constructor fills the word lists language by language; a drawing scope then
 * records its thread and nesting depth in the engine, which InDrawingScope checks.
 */
#include "graphics/context/Engine.h"

#include "foundation/io/FileBufferCache.h"
#include "graphics/internal/ScanLineRasterizer.h"

#include <cassert>

namespace ZandrivelCore {

namespace {

// Emplacing keeps the first kind a word was given.
void AddTitleCaseWords(TitleCaseExceptions& words, const BuiltInAbbreviations& builtIn) {
    for (size_t i = 0; i < builtIn.titleCaseLowerWordCount; ++i) {
        String word(builtIn.titleCaseLowerWords[i]);
        // The upper-case copy must be made before word is moved into the map.
        String upper(word);
        upper.SetCase(LetterCase::Upper);
        words.words.emplace(std::move(word), TitleCaseExceptions::LowerUnlessFirst);
        words.words.emplace(std::move(upper), TitleCaseExceptions::LowerUnlessFirst);
    }
    for (size_t i = 0; i < builtIn.titleCaseUnchangedWordCount; ++i)
        words.words.emplace(String(builtIn.titleCaseUnchangedWords[i]), TitleCaseExceptions::Unchanged);
}

} // namespace

// The scan converter works in the pool, so m_cellPool must stay declared before m_rasterizer. The
// pool has 65536 / 8 = 8192 elements.
CEngine::CEngine()
    : m_cellPool(new uint64_t[KCellPoolBytes / sizeof(uint64_t)]),
      m_rasterizer(std::make_unique<CScanLineRasterizer>(m_cellPool.get(), KCellPoolBytes)),
      m_fileCache(std::make_shared<FileBufferCache>(KFileCacheBlocks)) {
    // Reordering the languages affects the two lists in opposite ways: a later abbreviation
    // replaces an earlier one, while the first kind given to a title-case word stays.
    for (const char* language : KLanguages) {
        const BuiltInAbbreviations* builtIn = FindBuiltInAbbreviations(language);
        if (!builtIn)
            continue;
        m_abbreviations.Add(*builtIn);
        AddTitleCaseWords(m_titleCaseWords, *builtIn);
    }
}

// Defined here because the header only forward-declares CScanLineRasterizer, and unique_ptr needs
// the complete type to delete it.
CEngine::~CEngine() = default;

// Relaxed throughout: the check must not order one thread's drawing before
// another's, or ThreadSanitizer would take the check's own atomics for the
// synchronisation the callers owe.
CEngine::TDrawingScope::TDrawingScope(CEngine& engine) noexcept : m_engine(engine) {
#ifndef NDEBUG
    const std::thread::id self = std::this_thread::get_id();
    if (m_engine.m_drawingThread.load(std::memory_order_relaxed) == self) {
        ++m_engine.m_drawingDepth;
        return;
    }
    std::thread::id idle;
    // Succeeds only if the engine is idle, that is, holds the default id of no thread.
    const bool entered = m_engine.m_drawingThread.compare_exchange_strong(idle, self, std::memory_order_relaxed);
    assert(entered && "two threads draw with one engine at once");
    m_engine.m_drawingDepth = 1;
#endif
}

CEngine::TDrawingScope::~TDrawingScope() {
#ifndef NDEBUG
    assert(m_engine.InDrawingScope());
    // The depth goes 1, 2, 1, 0 for a fill inside a stroke, so only the outermost scope releases
    // the engine. The plain int is changed before the id is given up.
    if (--m_engine.m_drawingDepth == 0)
        m_engine.m_drawingThread.store(std::thread::id(), std::memory_order_relaxed);
#endif
}

bool CEngine::InDrawingScope() const noexcept {
#ifndef NDEBUG
    return m_drawingThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
#else
    return true;
#endif
}

} // namespace ZandrivelCore
