/*
 * Runs a Framework over small map files written on the spot and checks return codes, state and
 * notifications. The fixture writes the maps and fills a FrameworkParam; tests build a framework
 * from it, attach observers, make calls, then compare one shared list of strings with the expected
 * notifications. Because the observers of a test append to that same list, a comparison checks
 * order and number as well as kind. Tests clear the list between steps, so an expectation covers
 * just the calls since the last clear.
 */
#include "api/framework/Framework.h"

#include "api/framework/FrameworkParam.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "graphics/context/Engine.h"
#include "mapdata/db/MapDataBase.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/FileTestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Writes what it hears, with the thread it heard it on; may run a step once
// from inside its next notification.
class TObserver final : public MFrameworkObserver {
public:
    // Keeps a reference to the list, not a copy, so the list has to outlive the observer. Several
    // observers given the same list leave one interleaved record, with the name telling them
    // apart.
    explicit TObserver(std::string name, std::vector<std::string>& heard) : m_name(std::move(name)), m_heard(heard) {}

    void OnViewChange() override { Hear("view"); }
    void OnMapDataChange() override { Hear("maps"); }
    void OnStyleChange() override { Hear("style"); }
    void OnLayerChange() override { Hear("layer"); }
    void OnNoticeChange() override { Hear("notice"); }
    void OnFrameworkDestruction() override { Hear("destruction"); }

    // One-shot step: it runs inside the next notification, whichever kind that is, and is then
    // gone. What it captures by reference must still exist at that moment.
    std::function<void()> onNext;
    std::vector<std::thread::id> threads;

private:
    // The entry and the thread id are stored before the step runs, so anything the step triggers
    // is listed after the notification that caused it.
    void Hear(const char* what) {
        m_heard.push_back(m_name + ":" + what);
        threads.push_back(std::this_thread::get_id());
        // The exchange empties onNext before calling the old value. A step that causes another
        // notification therefore finds onNext empty and does not run itself again.
        if (onNext)
            std::exchange(onNext, nullptr)();
    }

    std::string m_name;
    std::vector<std::string>& m_heard;
};

// A bad sheet whose parse error expat places at line 2, column 4 (a
// mismatched tag, expat error 7), as Python's pyexpat reports it.
const std::string KMismatchedSheet = "<ZandrivelStyleSheet>\n  </b>\n";
// Columns count from 0 here: on the second line the two blanks are 0 and 1, the less-than sign 2,
// the slash 3, and the mismatched name b stands at 4.
const uint32_t KMismatchedCode = Result::Xml(7, 2, 4).Code();
const std::string KOtherSheet = "<ZandrivelStyleSheet> </ZandrivelStyleSheet>";

// The paths, the parameters and the list live in the fixture, so they outlast the frameworks and
// observers that are local to a test body.
class FrameworkTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // Both maps get the same bytes under two names, so a test that loads the second one
        // differs from the main map by path alone.
        mainPath = Put("main.zrm1", WriteZrm1(SmallZrm1Spec()).bytes);
        secondPath = Put("second.zrm1", WriteZrm1(SmallZrm1Spec()).bytes);
        param.mapFileName = String(mainPath.c_str());
        param.viewWidth = 300;
        param.viewHeight = 200;
    }
    // For tests in which creation must work. Tests of failing creation call Framework::New
    // themselves, as this helper reports anything but success as a test failure.
    std::unique_ptr<Framework> NewFramework(const FrameworkParam& p) {
        uint32_t code = 1;
        auto framework = Framework::New(p, code);
        EXPECT_EQ(code, Result::Success);
        EXPECT_TRUE(framework);
        return framework;
    }
    // The caller must keep the returned pointer for as long as notifications are wanted. The
    // framework does not keep the observer alive: tests drop this pointer to make an observer go
    // away.
    std::shared_ptr<TObserver> Observe(Framework& framework, const char* name) {
        auto observer = std::make_shared<TObserver>(name, heard);
        framework.AddObserver(observer);
        return observer;
    }

    std::string mainPath, secondPath;
    FrameworkParam param;
    // Shared by the observers made through Observe, and read by the tests on their own thread.
    std::vector<std::string> heard;
};

} // namespace

// A failed creation must give both a null pointer and the specific code. The sheet case names a
// map that exists, so the style sheet is the only thing left to fail, and the parse position comes
// through in the code.
TEST_F(FrameworkTest, CreationCodes) {
    const struct {
        const char* name;
        std::string mapName;
        std::string styleText;
        uint32_t code;
    } cases[] = {
        {"an empty map name", "", "", Result::InvalidArgument},
        {"a missing map file", PathOf("missing.zrm1"), "", Result::MapNotFound},
        {"a sheet that does not parse", mainPath, KMismatchedSheet, KMismatchedCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one case's map name or sheet cannot leak into the
        // next.
        FrameworkParam p = param;
        p.mapFileName = String(c.mapName.c_str());
        p.styleSheetText = c.styleText;
        uint32_t code = 0;
        EXPECT_EQ(Framework::New(p, code), nullptr);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(FrameworkTest, NoStyleSheetMeansTheEmptySheet) {
    auto framework = NewFramework(param);
    EXPECT_EQ(framework->StyleSheetText(0), Framework::KEmptyStyleSheet);
    // The empty sheet counts as a real one: it takes index 0 and is compiled. That is why index 1
    // is the first invalid index in StyleSheetCalls.
    EXPECT_EQ(framework->Map()->StyleSheets().size(), 1u);
    EXPECT_TRUE(framework->Map()->CompiledStyle());
    // One map file was given, yet the set counts 2. The tile test builds on this figure: one
    // loaded tile makes it 3.
    EXPECT_EQ(framework->MapDataSet()->MapCount(), 2u);
    EXPECT_EQ(framework->View().Width(), 300);
    EXPECT_FALSE(framework->View().Perspective());
    // The default matters later: SettingsAndTheirNotifications sets mode 7 again and expects no
    // notification from it.
    EXPECT_EQ(framework->FollowMode(), 7);
    EXPECT_TRUE(framework->MetricUnits());
    EXPECT_EQ(framework->Engine()->Engine()->Typefaces().Resources().size(), 1u) << "the built-in font";
}

TEST_F(FrameworkTest, ACopyHasItsOwnViewAndNoObservers) {
    auto framework = NewFramework(param);
    auto observer = Observe(*framework, "a");
    ASSERT_EQ(framework->SetStyleSheetText(KOtherSheet.data(), KOtherSheet.size(), 0), Result::Success);
    framework->EnableLayer(String("water"), false);
    const std::string locale = "de";
    framework->SetLocale(&locale);
    ASSERT_EQ(framework->SetResolutionDpi(144), Result::Success);
    // The settings above notified the observer. Clearing here, before the loop, makes the final
    // check cover both the making of the copies and the changes to them.
    heard.clear();
    for (const FontCopy fonts : {FontCopy::With, FontCopy::Without}) {
        uint32_t code = 1;
        auto copy = framework->Copy(code, CloneMode::Share, fonts);
        ASSERT_EQ(code, Result::Success);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->ObserverCount(), 0u);
        EXPECT_EQ(copy->StyleSheetText(0), KOtherSheet);
        EXPECT_FALSE(copy->LayerIsEnabled(String("water")));
        // Even with CloneMode::Share, the draw parameters, the engine and the data set are
        // separate objects; the values in them are carried over.
        EXPECT_NE(copy->DrawParam(), framework->DrawParam());
        EXPECT_EQ(copy->Locale(), "de");
        EXPECT_EQ(copy->ResolutionDpi(), 144);
        EXPECT_NE(copy->Engine(), framework->Engine());
        EXPECT_NE(copy->MapDataSet(), framework->MapDataSet());
        // The original holds one font resource, the built-in one. A copy with fonts has 1 as well,
        // a copy without has 0.
        EXPECT_EQ(copy->Engine()->Engine()->Typefaces().Resources().size(), fonts == FontCopy::With ? 1u : 0u);
        EXPECT_EQ(copy->Map()->DisplayWidth(), 300);
        // The copy goes from 144 to 300 dpi and from 0 to 45 degrees, while the original must stay
        // at 144 and 0. The second round also starts from an original that the first copy left
        // untouched.
        ASSERT_EQ(copy->SetResolutionDpi(300), Result::Success);
        copy->Map()->SetRotation(45);
        EXPECT_EQ(framework->ResolutionDpi(), 144);
        EXPECT_EQ(framework->Map()->Rotation(), 0);
    }
    EXPECT_TRUE(heard.empty()) << "the copies' changes reach none of the original's observers";
}

TEST_F(FrameworkTest, ObserverRegistration) {
    auto framework = NewFramework(param);
    auto a = Observe(*framework, "a");
    // Observe has already registered this observer, so the second call must not add an entry, or
    // it would hear each change twice.
    framework->AddObserver(a);
    EXPECT_EQ(framework->ObserverCount(), 1u) << "registered once";
    std::weak_ptr<MFrameworkObserver> gone;
    {
        auto temporary = std::make_shared<TObserver>("gone", heard);
        gone = temporary;
    }
    framework->AddObserver(gone);
    EXPECT_EQ(framework->ObserverCount(), 1u) << "an observer that has gone adds nothing";
    auto b = Observe(*framework, "b");
    auto c = Observe(*framework, "c");
    // Dropping the last owner does not tell the framework. The entry still counts, giving 3 for a,
    // b and c, until the next notification finds it dead and removes it, leaving 2.
    b.reset();
    EXPECT_EQ(framework->ObserverCount(), 3u);
    framework->EnableLayer(String("water"), false);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:layer", "c:layer"})) << "one layer change, no view change";
    EXPECT_EQ(framework->ObserverCount(), 2u) << "the gone entry was purged";
    heard.clear();
    // Water is already off and roads was never switched off, so neither call changes anything.
    framework->EnableLayer(String("water"), false);
    framework->EnableLayer(String("roads"), true);
    EXPECT_TRUE(heard.empty()) << "no change, no notification";
}

TEST_F(FrameworkTest, RegisteringFromInsideANotification) {
    auto framework = NewFramework(param);
    auto a = Observe(*framework, "a");
    auto late = std::make_shared<TObserver>("late", heard);
    // Adds to the observer list while the framework is going through it. The newcomer is
    // registered at once, so the count is 2, but it hears nothing of the round in progress; its
    // first notification is the next one.
    a->onNext = [&] { framework->AddObserver(late); };
    framework->SetNightMode(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:style"}));
    EXPECT_EQ(framework->ObserverCount(), 2u);
    heard.clear();
    framework->SetNightMode(false);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:style", "late:style"}));
}

TEST_F(FrameworkTest, DestructionIsToldFirstToEveryLiveObserver) {
    auto framework = NewFramework(param);
    auto a = Observe(*framework, "a");
    auto b = Observe(*framework, "b");
    auto c = Observe(*framework, "c");
    b.reset();
    bool membersAlive = false;
    // A raw pointer is needed because unique_ptr::reset clears the pointer before it deletes the
    // object: inside the destruction notification, framework itself is already null.
    Framework* going = framework.get();
    // Checks from within the notification that the map, data set, engine and draw parameters still
    // exist, so observers may use them at that point.
    a->onNext = [&] { membersAlive = going->Map() && going->MapDataSet() && going->Engine() && going->DrawParam(); };
    // This second owner keeps the data set alive past its framework. The load further down then
    // changes a set whose framework is gone, and must still succeed.
    std::shared_ptr<FrameworkMapDataSet> set = framework->MapDataSet();
    framework.reset();
    EXPECT_EQ(heard, (std::vector<std::string>{"a:destruction", "c:destruction"}));
    EXPECT_TRUE(membersAlive);
    heard.clear();
    EXPECT_EQ(set->LoadMap(InputStreamKind::BufferedSharedCache, String(secondPath.c_str()), ""), Result::Success);
    EXPECT_TRUE(heard.empty()) << "a set that outlives its framework reports to nobody";
}

// The loader thread changes the data set, but observers are told only when the framework's thread
// calls UpdateTiles. Observers can thus rely on being called on that thread.
TEST_F(FrameworkTest, ATileLoadedOnTheLoaderThreadReachesObserversAtUpdateTiles) {
    auto framework = NewFramework(param);
    auto a = Observe(*framework, "a");
    // The load callback captures this promise by reference, so the test has to wait for the result
    // before it leaves the scope.
    std::promise<uint32_t> loaded;
    framework->MapDataSet()->QueueTileLoad(
        InputStreamKind::BufferedSharedCache,
        [&](uint32_t code, const String&, const std::string&) { loaded.set_value(code); }, String(secondPath.c_str()),
        "", TileCoord(1, 2, 12));
    // Blocks until the callback has delivered its code. The checks after it depend on this wait,
    // since the load runs on another thread.
    ASSERT_EQ(loaded.get_future().get(), Result::Success);
    EXPECT_EQ(framework->MapDataSet()->MapCount(), 3u);
    EXPECT_TRUE(heard.empty()) << "nothing reached the framework's side on the loader thread";
    framework->UpdateTiles();
    EXPECT_EQ(heard, (std::vector<std::string>{"a:maps"}));
    ASSERT_EQ(a->threads.size(), 1u);
    EXPECT_EQ(a->threads[0], std::this_thread::get_id());
    // Applying the change also marks the drawn map image as out of date.
    EXPECT_FALSE(framework->MapImageValid());
    heard.clear();
    framework->UpdateTiles();
    EXPECT_TRUE(heard.empty()) << "a change is applied once";
    // A change made on the framework's thread is applied at once.
    framework->MapDataSet()->UnloadTiles();
    // No UpdateTiles in between: the unload happens on the test's own thread, so the notification
    // arrives during the call.
    EXPECT_EQ(heard, (std::vector<std::string>{"a:maps"}));
}

TEST_F(FrameworkTest, StyleSheetCalls) {
    auto framework = NewFramework(param);
    auto a = Observe(*framework, "a");
    // The rows share one framework and depend on their order. Index 1 is refused while there is
    // one sheet, appending makes two, and the same call then succeeds. The file row at index 1
    // names a file that exists, so its code must come from the index and not from the file.
    const struct {
        const char* name;
        std::function<uint32_t()> call;
        uint32_t code;
        std::vector<std::string> heard;
    } cases[] = {
        {"text at index 1 of one sheet",
         [&] { return framework->SetStyleSheetText(KOtherSheet.data(), KOtherSheet.size(), 1); },
         Result::InvalidArgument,
         {}},
        {"file at index 1 of one sheet",
         [&] { return framework->SetStyleSheetFile(String(mainPath.c_str()), 1); },
         Result::InvalidArgument,
         {}},
        {"an empty text", [&] { return framework->SetStyleSheetText("", 0, 0); }, Result::InvalidArgument, {}},
        {"a missing file",
         [&] { return framework->SetStyleSheetFile(String(PathOf("none.zrstyle").c_str()), 0); },
         Result::NotFound,
         {}},
        {"reloading a sheet given as text", [&] { return framework->ReloadStyleSheet(0); }, Result::Unimplemented, {}},
        {"reloading index 3", [&] { return framework->ReloadStyleSheet(3); }, Result::InvalidArgument, {}},
        {"appending",
         [&] { return framework->AppendStyleSheet(KOtherSheet.data(), KOtherSheet.size()); },
         Result::Success,
         {"a:style"}},
        {"then index 1 is valid",
         [&] { return framework->SetStyleSheetText(KOtherSheet.data(), KOtherSheet.size(), 1); },
         Result::Success,
         {"a:style"}},
        {"a bad first sheet",
         [&] { return framework->SetStyleSheetText(KMismatchedSheet.data(), KMismatchedSheet.size(), 0); },
         KMismatchedCode,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls that fail must leave the list empty: observers hear of a style change only when
        // one took effect.
        heard.clear();
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(heard, c.heard);
    }
    // The last row put a bad sheet at index 0 and failed. The old text must be there again, and
    // the appended sheet must not be lost.
    EXPECT_EQ(framework->StyleSheetText(0), Framework::KEmptyStyleSheet) << "the previous sheets are back";
    EXPECT_EQ(framework->Map()->StyleSheets().size(), 2u);
    EXPECT_TRUE(framework->Map()->CompiledStyle()) << "and compiled";
    // With two sheets the valid indices are 0 and 1. Reading past them gives null for the data and
    // an empty string for the text.
    EXPECT_EQ(framework->GetStyleSheetData(2), nullptr);
    EXPECT_EQ(framework->StyleSheetText(5), "");
}

TEST_F(FrameworkTest, ASheetReadFromAFileReloads) {
    const std::string path = Put("style.zrstyle", Bytes(KOtherSheet.begin(), KOtherSheet.end()));
    FrameworkParam p = param;
    p.styleSheetFileName = String(path.c_str());
    auto framework = NewFramework(p);
    EXPECT_EQ(framework->StyleSheetText(0), KOtherSheet);
    // Overwrites the file under the same name, so the reload reads new content from the path the
    // framework was created with.
    Put("style.zrstyle", Bytes(KMismatchedSheet.begin(), KMismatchedSheet.end()));
    EXPECT_EQ(framework->ReloadStyleSheet(0), KMismatchedCode);
    // A failed reload keeps the sheet that was in use, just as a failed set does.
    EXPECT_EQ(framework->StyleSheetText(0), KOtherSheet);
    // The first 21 characters are exactly the opening tag, so the root element is never closed.
    // Only failure is required here, not a particular code.
    Put("style.zrstyle", Bytes(KMismatchedSheet.begin(), KMismatchedSheet.begin() + 21));
    EXPECT_NE(framework->ReloadStyleSheet(0), Result::Success);
}

TEST_F(FrameworkTest, NightAndMonochromeReplaceEachOther) {
    auto framework = NewFramework(param);
    EXPECT_FALSE(framework->NightMode());
    EXPECT_FALSE(framework->Monochrome()) << "no monochrome set made yet";
    framework->SetMonochrome(true);
    EXPECT_TRUE(framework->Monochrome());
    framework->SetNightMode(true);
    EXPECT_TRUE(framework->NightMode());
    EXPECT_FALSE(framework->Monochrome()) << "one colour set is in force";
    framework->SetNightMode(false);
    EXPECT_FALSE(framework->NightMode());
    // Switching night mode off does not bring back the monochrome set it replaced; the result is
    // neither of the two.
    EXPECT_FALSE(framework->Monochrome());
}

TEST_F(FrameworkTest, SettingsAndTheirNotifications) {
    auto framework = NewFramework(param);
    auto a = Observe(*framework, "a");
    // The setter returns the previous value and limits the new one. The first call returns the
    // default 2 and stores 1 for 0.5; the second returns that 1 and stores 30 for 100.
    EXPECT_EQ(framework->SetLabelUpdateFrequency(0.5), 2);
    EXPECT_EQ(framework->SetLabelUpdateFrequency(100), 1);
    EXPECT_EQ(framework->LabelUpdateFrequency(), 30);
    EXPECT_FALSE(framework->SetNightMode(false)) << "the current state, and nothing sent";
    EXPECT_FALSE(framework->SetMonochrome(false));
    // The returned false is the earlier state, as with the other setters here. Fixed labels and
    // animated transitions do change, but send no notification.
    EXPECT_FALSE(framework->SetFixedLabels(true));
    EXPECT_FALSE(framework->SetAnimateTransitions(true));
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(framework->SetDrawBackground(false));
    EXPECT_FALSE(framework->SetDraw3DBuildings(true));
    EXPECT_EQ(framework->SetFollowMode(7), Result::Success);
    // Three calls but two entries, because follow mode 7 was already set.
    EXPECT_EQ(heard, (std::vector<std::string>{"a:view", "a:layer"}));
    heard.clear();
    EXPECT_EQ(framework->SetFollowMode(1), Result::Success);
    EXPECT_EQ(framework->SetResolutionDpi(0), Result::InvalidArgument);
    EXPECT_EQ(framework->SetResolutionDpi(96), Result::Success);
    EXPECT_DOUBLE_EQ(framework->ResolutionDpi(), 96);
    // One view change for follow mode 1 and one for 96 dpi. The refused 0 dpi sends nothing and
    // leaves the resolution alone.
    EXPECT_EQ(heard, (std::vector<std::string>{"a:view", "a:view"}));
    heard.clear();
    const std::string de = "de";
    framework->SetLocale(&de);
    // The same locale again is no change. The two style entries expected below come from the first
    // call and from the null pointer, which clears the locale and with it the name key.
    framework->SetLocale(&de);
    EXPECT_EQ(framework->Map()->LocalizedNameKey().ToUtf8(), "name:de");
    framework->SetLocale(nullptr);
    EXPECT_TRUE(framework->Map()->LocalizedNameKey().Empty());
    EXPECT_EQ(heard, (std::vector<std::string>{"a:style", "a:style"}));
    framework->SetMetricUnits(false);
    EXPECT_FALSE(framework->MetricUnits());
    heard.clear();
    EXPECT_EQ(framework->SetStyleSheetVariable(String("x"), String("1")), Result::Success);
    // Setting a variable to the value it already has succeeds too, but only the first call
    // notifies.
    EXPECT_EQ(framework->SetStyleSheetVariable(String("x"), String("1")), Result::Success);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:style"}));
}
