/*
 * Changes how the map looks: style sheets, variables, blend styles, night and monochrome modes,
 * layers and drawing switches. Changes to sheets meet in ApplyStyleSheets, which installs a
 * complete list and puts the previous one back if that fails; the methods before it only build the
 * new list. Style sheets and modes live in m_map, while layers and drawing switches live in
 * m_drawParam. A change that affects the picture first clears m_mapImageValid and then tells the
 * observers, so they do not meet an old image.
 */
#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "foundation/core/String.h"
#include "foundation/io/FileSection.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/BlendStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/style/VariableDictionary.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ZandrivelCore {

namespace {

// Empty means neither text nor a file name; a sheet with a file name but no text still counts as
// one.
bool IsEmpty(const StyleSheetData& data) noexcept { return data.Text().empty() && data.FileName().empty(); }

} // namespace

// Installs the list as a whole. A null variables or blendStyles means that the caller is not
// replacing them, so no copy of the current ones is kept for the way back.
void Framework::ApplyStyleSheets(const StyleSheetList& styleSheets, const VariableDictionary* variables,
                                 const std::vector<BlendStyle>* blendStyles) {
    // A copy and not a reference, since the list in the map is about to be replaced and this one
    // must survive to be restored.
    const StyleSheetList keptSheets = m_map->StyleSheets();
    std::optional<VariableDictionary> keptVariables;
    if (variables)
        keptVariables = m_map->Variables();
    std::optional<std::vector<BlendStyle>> keptBlendStyles;
    if (blendStyles)
        keptBlendStyles = *m_map->CurrentBlendStyles();
    m_map->SetLocale(String(m_locale.c_str()));
    // The previous style stays in force, except while the first sheet is
    // still the empty slot of a new map (during Init).
    TScopeGuard keepStyle([&]() noexcept {
        if (!keptSheets.empty() && keptSheets[0] && !IsEmpty(*keptSheets[0])) {
            // The guard runs while an exception is already under way and is noexcept, so a second
            // failure must be caught here or the program would end. Its code is dropped; the
            // caller receives the first failure.
            ResultOf([&] {
                m_map->SetStyleSheets(&keptSheets, keptVariables ? &*keptVariables : nullptr,
                                      keptBlendStyles ? &*keptBlendStyles : nullptr, nullptr);
            });
        }
    });
    m_map->SetStyleSheets(&styleSheets, variables, blendStyles, nullptr);
    // From here on the new style counts as accepted. Without this call the guard would put the old
    // sheets back at the end of a successful change too.
    keepStyle.Dismiss();
    m_mapImageValid = false;
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnStyleChange(); });
}

// Works on a copy of the list, so the map does not see the change until ApplyStyleSheets installs
// it. The callers check the index first and answer InvalidArgument; at() is the last barrier.
void Framework::ReplaceStyleSheet(std::shared_ptr<const StyleSheetData> data, size_t index) {
    StyleSheetList styleSheets = m_map->StyleSheets();
    styleSheets.at(index) = std::move(data);
    ApplyStyleSheets(styleSheets, nullptr, nullptr);
}

uint32_t Framework::SetStyleSheetsAndBlendStyle(const StyleSheetList& styleSheets, const VariableDictionary* variables,
                                                const std::vector<BlendStyle>* blendStyles) {
    return ResultOf([&] { SetStyleSheetsSteps(styleSheets, variables, blendStyles); });
}

void Framework::SetStyleSheetsSteps(const StyleSheetList& styleSheets, const VariableDictionary* variables,
                                    const std::vector<BlendStyle>* blendStyles) {
    m_map->SetBlendStyle(blendStyles);
    ApplyStyleSheets(styleSheets, variables, nullptr);
}

uint32_t Framework::AppendStyleSheet(const char* text, size_t length) {
    return ResultOf([&] {
        auto data = std::make_shared<const StyleSheetData>(text, length);
        StyleSheetList styleSheets = m_map->StyleSheets();
        // Added at the end, so the indices of the existing sheets remain valid.
        styleSheets.push_back(std::move(data));
        ApplyStyleSheets(styleSheets, nullptr, nullptr);
    });
}

uint32_t Framework::SetStyleSheetFile(const MString& fileName, size_t index) {
    return ResultOf([&] { SetStyleSheetFileSteps(fileName, index); });
}

void Framework::SetStyleSheetFileSteps(const MString& fileName, size_t index) {
    // Checked before the sheet is made, so a wrong index costs no file access.
    if (index >= m_map->StyleSheets().size())
        throw Result(Result::InvalidArgument);
    // PathsOnly makes the name count as a plain path, without the special forms of file names.
    ReplaceStyleSheet(std::make_shared<const StyleSheetData>(fileName.ToUtf8(), FileNameForms::PathsOnly), index);
}

uint32_t Framework::SetStyleSheetText(const char* text, size_t length, size_t index) {
    return ResultOf([&] { SetStyleSheetTextSteps(text, length, index); });
}

void Framework::SetStyleSheetTextSteps(const char* text, size_t length, size_t index) {
    if (index >= m_map->StyleSheets().size())
        throw Result(Result::InvalidArgument);
    ReplaceStyleSheet(std::make_shared<const StyleSheetData>(text, length), index);
}

uint32_t Framework::SetStyleSheetData(std::shared_ptr<const StyleSheetData> data, size_t index) {
    return ResultOf([&] {
        if (index >= m_map->StyleSheets().size())
            throw Result(Result::InvalidArgument);
        // The data is shared, not copied, so several frameworks can use one loaded sheet.
        ReplaceStyleSheet(std::move(data), index);
    });
}

uint32_t Framework::ReloadStyleSheet(size_t index) {
    return ResultOf([&] {
        const StyleSheetList& styleSheets = m_map->StyleSheets();
        if (index >= styleSheets.size())
            throw Result(Result::InvalidArgument);
        // Only a sheet that came from a file can be read again; one given as text has no file name
        // and is refused.
        if (!styleSheets[index] || styleSheets[index]->FileName().empty())
            throw Result(Result::Unimplemented);
        // Copied out because replacing the sheet may release the old data that held the name.
        const std::string fileName = styleSheets[index]->FileName();
        ReplaceStyleSheet(std::make_shared<const StyleSheetData>(fileName, FileNameForms::PathsOnly), index);
    });
}

// An index past the end gives null, where the setters answer InvalidArgument. StyleSheetText turns
// that null into an empty string.
std::shared_ptr<const StyleSheetData> Framework::GetStyleSheetData(size_t index) const {
    const StyleSheetList& styleSheets = m_map->StyleSheets();
    return index < styleSheets.size() ? styleSheets[index] : nullptr;
}

std::string Framework::StyleSheetText(size_t index) const {
    const std::shared_ptr<const StyleSheetData> data = GetStyleSheetData(index);
    return data ? data->Text() : std::string();
}

uint32_t Framework::SetStyleSheetVariable(const MString& name, const MString& value) {
    return ResultOf([&] {
        // False means that nothing changed, which is no failure: the call still succeeds, but the
        // image is kept and no observer is disturbed.
        if (!m_map->SetStyleSheetVariable(name, value))
            return;
        m_mapImageValid = false;
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnStyleChange(); });
    });
}

std::vector<BlendStyle> Framework::GetBlendStyle() const { return *m_map->CurrentBlendStyles(); }

std::vector<BlendStyle> Framework::SetBlendStyle(const std::vector<BlendStyle>* blendStyles) {
    // Copied before the change, because the return value must be the styles in force until now.
    std::vector<BlendStyle> previous = GetBlendStyle();
    if (m_map->SetBlendStyle(blendStyles)) {
        m_mapImageValid = false;
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnStyleChange(); });
    }
    return previous;
}

// Returns the earlier setting so that a caller can restore it. Setting the mode it already has
// keeps the image and notifies nobody; SetMonochrome works the same way.
bool Framework::SetNightMode(bool on) {
    const bool previous = m_map->SetNightMode(on);
    if (previous != on) {
        m_mapImageValid = false;
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnStyleChange(); });
    }
    return previous;
}

bool Framework::SetMonochrome(bool on) {
    const bool previous = m_map->SetMonochrome(on);
    if (previous != on) {
        m_mapImageValid = false;
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnStyleChange(); });
    }
    return previous;
}

bool Framework::NightMode() const noexcept { return m_map->NightMode(); }

bool Framework::Monochrome() const noexcept { return m_map->Monochrome(); }

// The set holds the names of disabled layers, so a layer never mentioned is enabled. Enabling
// therefore erases a name and disabling inserts one.
void Framework::EnableLayer(const MString& layerName, bool enable) {
    const String name(layerName);
    auto& disabled = m_drawParam->disabledLayers;
    const bool enabledNow = !disabled.contains(name);
    // Asking for the present state ends here, which spares a redraw and a notification.
    if (enabledNow == enable)
        return;
    if (enable)
        disabled.erase(name);
    else
        disabled.insert(name);
    m_mapImageValid = false;
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnLayerChange(); });
}

bool Framework::LayerIsEnabled(const MString& layerName) const {
    return !m_drawParam->disabledLayers.contains(String(layerName));
}

// Takes over only the disabled layers; the other drawing settings of this framework stay.
void Framework::SetLayerSelection(const CMapDrawParam& other) { m_drawParam->disabledLayers = other.disabledLayers; }

bool Framework::SetDrawBackground(bool on) {
    // std::exchange stores the new value and yields the old one, which serves both the comparison
    // and the return value.
    const bool previous = std::exchange(m_drawParam->drawBackground, on);
    if (previous != on) {
        m_mapImageValid = false;
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnViewChange(); });
    }
    return previous;
}

bool Framework::Draw3DBuildings() const { return m_drawParam->buildings3D; }

bool Framework::SetDraw3DBuildings(bool on) {
    const bool previous = std::exchange(m_drawParam->buildings3D, on);
    if (previous != on) {
        m_mapImageValid = false;
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnLayerChange(); });
    }
    return previous;
}

bool Framework::FixedLabels() const { return m_drawParam->fixedLabels; }

bool Framework::SetFixedLabels(bool on) { return std::exchange(m_drawParam->fixedLabels, on); }

bool Framework::AnimateTransitions() const { return m_drawParam->animateTransitions; }

// Returns the setting before the call; the animation scope of the navigation code relies on this
// to put it back.
bool Framework::SetAnimateTransitions(bool on) { return std::exchange(m_drawParam->animateTransitions, on); }

double Framework::LabelUpdateFrequency() const { return m_drawParam->labelUpdateFrequency; }

// Holds the value between 1 and 30 times per second and returns the earlier one: 0.2 is stored as
// 1, 12 as 12 and 60 as 30. The result is not the value now in force; LabelUpdateFrequency gives
// that.
double Framework::SetLabelUpdateFrequency(double timesPerSecond) {
    // A NaN is held at the lower end like any other value below it.
    const double held = timesPerSecond >= 1 ? std::min(timesPerSecond, 30.0) : 1.0;
    return std::exchange(m_drawParam->labelUpdateFrequency, held);
}

uint32_t Framework::DrawThreads() const { return m_drawParam->drawThreads; }

// Stores the number as given, without limits, and returns the one before.
uint32_t Framework::SetDrawThreads(uint32_t threads) { return std::exchange(m_drawParam->drawThreads, threads); }

} // namespace ZandrivelCore
