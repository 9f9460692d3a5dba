#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CEngine;
class CWorkerPool;
class FrameworkEngine;
struct TLabelTestContexts;

// The threads a map view draws the strips of its frames on, and what each
// drawer of strips keeps from frame to frame: an engine of its own (scan
// converter, stroke buffer and glyph cache used without a lock) and the
// bitmap its bridges are tested against. Drawer slots count the workers
// first and the calling thread last, which draws with the view's own engine.
// Made by the view for its first frame drawn on several threads and joined
// when the view goes or asks for another count.
class CStripWorkers {
public:
    // Threads in all, the calling thread among them (at least 2); each
    // worker's engine is a copy of the source without fonts (strips draw
    // no text), or a bare engine without a source. Throws what making an
    // engine or starting a thread throws.
    CStripWorkers(const FrameworkEngine* source, std::shared_ptr<CEngine> ownEngine, size_t threads);
    ~CStripWorkers();
    CStripWorkers(const CStripWorkers&) = delete;
    CStripWorkers& operator=(const CStripWorkers&) = delete;

    // Threads in all, the calling thread among them; also the count of drawer slots.
    size_t Threads() const noexcept { return m_engines.size(); }
    // The slot of the calling thread.
    size_t OwnSlot() const noexcept { return m_engines.size() - 1; }
    // The engine of the slot.
    const std::shared_ptr<CEngine>& Engine(size_t slot) const noexcept { return m_engines[slot]; }
    // The slot's bitmap of the size for bridge tests, made again (cleared) for
    // another size; its user leaves it cleared.
    TLabelTestContexts& Scratch(size_t slot, int32_t width, int32_t height);
    // The label bitmap of the size, on the calling thread's engine, for the
    // label pass of the number (from 1: the view holds the first); made again
    // (cleared) for another size, its user leaves it cleared.
    TLabelTestContexts& LabelPass(size_t pass, int32_t width, int32_t height);
    // Runs strip(slot) on every worker while the calling thread runs own();
    // returns when all are done and throws on the first failure.
    void Run(const std::function<void(size_t slot)>& strip, const std::function<void()>& own);

private:
    std::vector<std::shared_ptr<CEngine>> m_engines;
    // The engine handles the workers' engines came with, kept alive with them.
    std::vector<std::unique_ptr<FrameworkEngine>> m_handles;
    std::vector<std::unique_ptr<TLabelTestContexts>> m_scratch;
    std::vector<std::unique_ptr<TLabelTestContexts>> m_labelPasses;
    // Last: joined first, before the engines its threads draw with go.
    std::unique_ptr<CWorkerPool> m_pool;
};

} // namespace ZandrivelCore
