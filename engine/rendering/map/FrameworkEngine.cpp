/*
 * Pairs a shared engine with a new, empty setting dictionary; the default constructor makes the
 * engine and delegates.
 */
#include "rendering/map/FrameworkEngine.h"

#include "graphics/context/Engine.h"

namespace ZandrivelCore {

FrameworkEngine::FrameworkEngine() : FrameworkEngine(std::make_shared<CEngine>()) {}

FrameworkEngine::FrameworkEngine(std::shared_ptr<CEngine> engine)
    : m_engine(std::move(engine)), m_settings(std::make_shared<SettingDictionary>()) {}

} // namespace ZandrivelCore
