#pragma once

#include "foundation/text/AbbreviationDictionary.h"
#include "foundation/text/TextConversion.h"
#include "geometry/shapes/Envelope.h"
#include "geometry/shapes/Outline.h"
#include "graphics/text/TypefaceStore.h"

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace ZandrivelCore {

class CGlyphImage;
class CScanLineRasterizer;
class FileBufferCache;
class GraphicsContext;

// The engine object shared (by shared pointer) by every graphics context, font
// and icon made on it. It carries the drawing scratch state that must not be
// allocated per call (the scan converter with its cell pool and the buffer
// strokes are outlined into) and the block cache that all map and font files
// of the engine share, and the word lists that abbreviate and capitalise
// texts. The drawing state is not locked: drawing calls on objects sharing one
// engine must not overlap, which debug builds check.
class CEngine {
public:
    // Marks the calling thread as the user of the drawing state (scan
    // converter, stroke buffer, glyph cache and the sizes of the typefaces)
    // while it lives. Scopes nest on one thread, as the fill inside a stroke
    // does. In debug builds a second thread entering while another is inside
    // fails an assertion: an overlap would only show as a garbled picture.
    class TDrawingScope {
    public:
        explicit TDrawingScope(CEngine& engine) noexcept;
        ~TDrawingScope();
        TDrawingScope(const TDrawingScope&) = delete;
        TDrawingScope& operator=(const TDrawingScope&) = delete;

    private:
        CEngine& m_engine;
    };

    // Bytes of the scan converter's cell pool.
    static constexpr size_t KCellPoolBytes = 65536;

    // Blocks of the shared file cache.
    static constexpr uint64_t KFileCacheBlocks = 1024;

    // The languages whose built-in abbreviations and title-case words the
    // engine holds, in the order they are added: a later language's entry for
    // the same word and position replaces an earlier one's.
    static constexpr const char* KLanguages[] = {"en", "es", "fr", "de", "ca", "da", "se"};

    // Makes the cell pool, the scan converter over it, the stroke buffer, the
    // file cache and the word lists of the built-in languages.
    CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;
    ~CEngine();

    // The scan converter every fill, mark and path test of this engine uses;
    // only inside a drawing scope.
    CScanLineRasterizer& Rasterizer() noexcept {
        assert(InDrawingScope());
        return *m_rasterizer;
    }
    // The buffer strokes are outlined into before they are filled; only inside
    // a drawing scope.
    CEnvelope& StrokeOutline() noexcept {
        assert(InDrawingScope());
        return m_strokeOutline;
    }
    // The buffer the bands of a label are built in before they are tested and
    // drawn; only inside a drawing scope.
    Outline& LabelBandOutline() noexcept {
        assert(InDrawingScope());
        return m_labelBandOutline;
    }
    // The abbreviations of every built-in language in one dictionary, for
    // address search, route instructions and labels too long for their place.
    const AbbreviationDictionary& Abbreviations() const noexcept { return m_abbreviations; }
    // The words that title case keeps in lower case (in lower and upper case
    // spelling) or leaves as they are, for MString::SetCase.
    const TitleCaseExceptions& TitleCaseWords() const noexcept { return m_titleCaseWords; }
    // The block cache every buffered map and font file of this engine reads through.
    const std::shared_ptr<FileBufferCache>& FileCache() const noexcept { return m_fileCache; }

    // The typeface accessors, loaded fonts, glyph cache and drawn-glyph ring.
    CTypefaceStore& Typefaces() noexcept { return m_typefaces; }
    const CTypefaceStore& Typefaces() const noexcept { return m_typefaces; }
    // The best typeface for the font description having the code point (0: any); null only without fonts.
    std::shared_ptr<CTypeface> FindTypeface(const FontSpec& spec, uint32_t codePoint) const {
        return m_typefaces.FindTypeface(spec, codePoint);
    }
    // The cached glyph of the key, made on a miss; null when there is none.
    // Only inside a drawing scope.
    std::shared_ptr<CGlyph> CachedGlyph(const GlyphKey& key) {
        assert(InDrawingScope());
        return m_typefaces.CachedGlyph(key);
    }
    // Draws or measures a glyph through the engine's image cache
    // (CTypefaceStore::DrawGlyph); only inside a drawing scope.
    uint32_t DrawGlyph(CGlyph& glyph, GraphicsContext* context, double size, const AffineTransform& transform, double x,
                       double y, Rect& rect, std::shared_ptr<CGlyphImage>& image) {
        assert(InDrawingScope());
        return m_typefaces.DrawGlyph(glyph, context, size, transform, x, y, rect, image);
    }
    // Records a drawn glyph, the image it was drawn with, its rectangle and
    // colour in the ring of drawn glyphs; only inside a drawing scope.
    void AddToOutlineCache(std::shared_ptr<CGlyph> glyph, std::shared_ptr<CGlyphImage> image, const Rect& rect,
                           Color color) noexcept {
        assert(InDrawingScope());
        m_typefaces.AddToOutlineCache(std::move(glyph), std::move(image), rect, color);
    }
    // Loads the typefaces of font data; throws Result::UnknownDataFormat when no accessor reads them.
    void LoadTypeface(const TypefaceData& data) { m_typefaces.LoadTypeface(data); }
    // Loads a font file through the engine's block cache.
    void LoadTypefaceFile(const MString& fileName) { m_typefaces.LoadTypefaceFile(fileName, m_fileCache); }
    // The font step of copying an engine for another framework: a FreeType
    // accessor of its own and the other engine's fonts loaded again.
    void CopyTypefacesFrom(const CEngine& other) { m_typefaces.CopyTypefacesFrom(other.m_typefaces); }

    // Asks a running draw pass to stop before its next object; any thread may ask.
    void SetInterrupt() noexcept { m_interrupt.store(1, std::memory_order_relaxed); }
    // Withdraws a request to stop; a draw pass does so as it starts.
    void ClearInterrupt() noexcept { m_interrupt.store(0, std::memory_order_relaxed); }
    // True when a stop was asked for since the last clear.
    bool Interrupted() const noexcept { return m_interrupt.load(std::memory_order_relaxed) != 0; }

    // True when the calling thread is inside a drawing scope of this engine;
    // always true in release builds, which do not track scopes.
    bool InDrawingScope() const noexcept;

private:
    // uint64_t elements keep the pool aligned for the cell records.
    std::unique_ptr<uint64_t[]> m_cellPool;
    // Held by pointer so that the scan converter's cells stay inside graphics.
    std::unique_ptr<CScanLineRasterizer> m_rasterizer;
    CEnvelope m_strokeOutline;
    Outline m_labelBandOutline;
    AbbreviationDictionary m_abbreviations;
    TitleCaseExceptions m_titleCaseWords;
    std::shared_ptr<FileBufferCache> m_fileCache;
    // Declared last: typefaces and glyphs go before the file cache their streams read through.
    CTypefaceStore m_typefaces;
    // The thread inside a drawing scope (none when idle) and its nesting depth,
    // which only that thread touches. Present in release builds too, so that
    // the layout does not depend on NDEBUG.
    std::atomic<std::thread::id> m_drawingThread;
    int m_drawingDepth = 0;
    // Set from another thread (a user interface giving up on a frame), hence atomic.
    std::atomic<uint8_t> m_interrupt{0};
};

} // namespace ZandrivelCore
