#pragma once

#include <map>
#include <memory>
#include <string>

namespace ZandrivelCore {

class CEngine;

// Named text settings shared by the frameworks of one engine (UTF-8 keys and values).
using SettingDictionary = std::map<std::string, std::string>;

// The handle a framework and its map-data set hold on the engine: the engine
// that is expensive to build and the shared dictionary of named settings.
class FrameworkEngine {
public:
    // A new engine without fonts and an empty setting dictionary.
    FrameworkEngine();
    // Shares an engine made elsewhere, with a new empty setting dictionary.
    explicit FrameworkEngine(std::shared_ptr<CEngine> engine);

    // The shared engine.
    const std::shared_ptr<CEngine>& Engine() const noexcept { return m_engine; }
    // The shared setting dictionary.
    const std::shared_ptr<SettingDictionary>& Settings() const noexcept { return m_settings; }

private:
    std::shared_ptr<CEngine> m_engine;
    std::shared_ptr<SettingDictionary> m_settings;
};

} // namespace ZandrivelCore
