// The find dialog on its own: finding as the user types on the sample map, the
// options, the keys between the text and the list, and which objects an
// accepted dialog hands over.

#include "dialogs/FindDialog.h"

#include "FindDialogSupport.h"
#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/find/MapObjectGroup.h"
#include "support/FoundObjectTestSupport.h"

#include <algorithm>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

using namespace ShellTesting;
using ZandrivelCore::MapObject;
using ZandrivelCore::MapObjectGroup;
using ZandrivelCore::Result;

namespace {

// Groups of one-point objects with the names given; each object's identifier
// tells the group and place it was made for (group * 100 + place).
std::vector<MapObjectGroup> MadeGroups(const std::vector<std::pair<const char*, int>>& namesAndSizes) {
    std::vector<MapObjectGroup> groups;
    for (size_t group = 0; group < namesAndSizes.size(); ++group) {
        MapObjectGroup& made = groups.emplace_back();
        made.name = ZandrivelCore::String(namesAndSizes[group].first);
        for (int place = 0; place < namesAndSizes[group].second; ++place) {
            ZandrivelCore::Testing::TObjectSpec spec;
            spec.points = {ZandrivelCore::Point(place, int32_t(group))};
            spec.identifier = group * 100 + uint64_t(place);
            made.objects.push_back(ZandrivelCore::Testing::MakeObject(spec));
        }
    }
    return groups;
}

std::vector<uint64_t> Identifiers(const ZandrivelCore::MapObjectList& objects) {
    std::vector<uint64_t> identifiers;
    for (const auto& object : objects)
        identifiers.push_back(object->Identifier());
    return identifiers;
}

void PressKey(QWidget& widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
}

// A dialog over a framework of the sample map, shown, as its map view leaves
// it after Prepare; the framework goes first, as in a map view.
class SampleMapFind : public ::testing::Test {
protected:
    void SetUp() override {
        ZandrivelCore::FrameworkParam param;
        param.mapFileName = ZandrivelCore::String(ZC_SAMPLE_MAP);
        param.styleSheetFileName = ZandrivelCore::String(ZC_SOURCE_DIR "/resources/style/standard.zrstyle");
        uint32_t code = Result::Success;
        m_framework = ZandrivelCore::Framework::New(param, code);
        ASSERT_EQ(code, Result::Success);
        m_dialog = std::make_unique<FindDialog>(nullptr);
        m_text = m_dialog->findChild<QLineEdit*>("findText");
        m_list = m_dialog->findChild<QListWidget*>("findList");
        m_dialog->Prepare(*m_framework);
        m_dialog->show();
    }

    void TearDown() override {
        m_framework.reset();
        m_dialog.reset();
    }

    // Types the text and waits until the list holds the name; with onlyText,
    // until every name listed also begins with the text, so that the list is
    // the answer to this text and not to one typed before it.
    void FindUntilListed(const QString& text, const QString& name, bool onlyText = false) {
        m_text->setText(text);
        const auto answered = [&] {
            const QStringList shown = ListTexts(*m_dialog);
            return shown.contains(name) &&
                   (!onlyText || std::all_of(shown.begin(), shown.end(), [&](const QString& listed) {
                       return listed.startsWith(text, Qt::CaseInsensitive);
                   }));
        };
        bool listed = false;
        for (int attempt = 0; attempt < KListMilliseconds / KRetypeMilliseconds && !listed; ++attempt) {
            if (attempt > 0)
                Retype(*m_dialog, text);
            listed = WaitUntil(answered, KRetypeMilliseconds);
        }
        ASSERT_TRUE(listed) << text.toStdString() << " gave " << ::testing::PrintToString(ListTexts(*m_dialog));
    }

    std::unique_ptr<ZandrivelCore::Framework> m_framework;
    std::unique_ptr<FindDialog> m_dialog;
    QLineEdit* m_text = nullptr;
    QListWidget* m_list = nullptr;
};

} // namespace

TEST(FindDialogForm, WidgetsAndStartingState) {
    FindDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Find a place");
    EXPECT_EQ(dialog.size(), QSize(591, 361));
    EXPECT_EQ(dialog.font().pointSize(), 10);
    EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>("findText"));
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("symbols")->isChecked());
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("fuzzyMatch")->isChecked());
    EXPECT_EQ(dialog.findChild<QListWidget*>("findList")->minimumWidth(), 400);
    // Tab order: text, list, Symbols, Fuzzy match.
    QStringList order;
    QWidget* widget = dialog.findChild<QLineEdit*>("findText");
    for (int i = 0; i < 4; ++i, widget = widget->nextInFocusChain()) {
        while (widget->focusPolicy() == Qt::NoFocus || widget->objectName().startsWith("qt_"))
            widget = widget->nextInFocusChain();
        order << widget->objectName();
    }
    EXPECT_EQ(order, (QStringList{"findText", "findList", "symbols", "fuzzyMatch"}));
    EXPECT_EQ(dialog.SelectedGroupIndex(), -1);
    EXPECT_TRUE(dialog.TakeSelectedObjects().empty());
}

TEST_F(SampleMapFind, TypingListsTheStreet) {
    FindUntilListed("Kungsg", "Kungsgatan");
    EXPECT_EQ(m_text->text(), "Kungsg") << "a refresh never writes the find text";
    EXPECT_EQ(m_dialog->SelectedGroupIndex(), -1);
}

TEST_F(SampleMapFind, OptionsGiveTheMatchFlags) {
    struct Case {
        bool symbols;
        bool fuzzy;
        uint16_t flags;
    };
    const Case cases[] = {{false, false, 55}, {true, false, 53}, {false, true, 62}, {true, true, 60}};
    m_text->setText("Kungsg");
    auto* symbols = m_dialog->findChild<QCheckBox*>("symbols");
    auto* fuzzy = m_dialog->findChild<QCheckBox*>("fuzzyMatch");
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << "symbols " << row.symbols << ", fuzzy " << row.fuzzy);
        // Toggled both ways, so that each row starts a find of its own.
        symbols->setChecked(!row.symbols);
        fuzzy->setChecked(!row.fuzzy);
        const uint64_t finds = m_dialog->FindsStarted();
        symbols->setChecked(row.symbols);
        fuzzy->setChecked(row.fuzzy);
        EXPECT_EQ(m_dialog->FindsStarted(), finds + 2);
        EXPECT_EQ(m_dialog->LastFindFlags().Bits(), row.flags);
    }
}

TEST_F(SampleMapFind, EmptyTextClearsTheListAndStartsNoFind) {
    FindUntilListed("Kungsg", "Kungsgatan");
    // Let the find settle, so that no answer is still on its way.
    Settle(1000);
    const uint64_t finds = m_dialog->FindsStarted();
    m_text->clear();
    EXPECT_EQ(m_list->count(), 0);
    EXPECT_EQ(m_dialog->FindsStarted(), finds);
    Settle(500);
    EXPECT_EQ(m_list->count(), 0);
    EXPECT_TRUE(m_dialog->TakeSelectedObjects().empty());
}

TEST_F(SampleMapFind, DownAndUpMoveBetweenTextAndList) {
    m_text->setFocus();
    PressKey(*m_text, Qt::Key_Down);
    EXPECT_EQ(m_dialog->focusWidget(), m_text) << "an empty list takes no focus";

    FindUntilListed("Kungs", "Kungsgatan");
    ASSERT_GE(m_list->count(), 2);
    PressKey(*m_text, Qt::Key_Down);
    EXPECT_EQ(m_dialog->focusWidget(), m_list);
    PressKey(*m_list, Qt::Key_Up);
    EXPECT_EQ(m_dialog->focusWidget(), m_text) << "Up with nothing selected";

    m_list->setFocus();
    m_list->setCurrentRow(1);
    PressKey(*m_list, Qt::Key_Up);
    EXPECT_EQ(m_dialog->focusWidget(), m_list) << "Up below the first row moves the selection";
    EXPECT_EQ(m_list->currentRow(), 0);
    PressKey(*m_list, Qt::Key_Up);
    EXPECT_EQ(m_dialog->focusWidget(), m_text) << "Up on the first row";
}

TEST_F(SampleMapFind, SelectingAnItemWritesItsNameAndStartsNoFind) {
    FindUntilListed("Kungsg", "Kungsgatan");
    const uint64_t finds = m_dialog->FindsStarted();
    const QStringList shown = ListTexts(*m_dialog);
    const int row = int(shown.indexOf("Kungsgatan"));
    m_list->setCurrentRow(row);
    EXPECT_EQ(m_text->text(), "Kungsgatan");
    EXPECT_EQ(m_dialog->SelectedGroupIndex(), row);
    EXPECT_EQ(m_dialog->FindsStarted(), finds);
    Settle(500);
    EXPECT_EQ(ListTexts(*m_dialog), shown);
}

TEST_F(SampleMapFind, FastTypingLeavesTheResultsOfTheLastText) {
    // First a text with answers of its own, then the name letter by letter
    // faster than the finds run.
    FindUntilListed("Vasa", "Vasagatan");
    for (const char* text : {"K", "Ku", "Kun", "Kung", "Kungs", "Kungsg"})
        m_text->setText(text);
    // An earlier text's answer may list the name too; on a busy machine the
    // last text's answer can come seconds later.
    FindUntilListed("Kungsg", "Kungsgatan", true);
    // An answer to an earlier text arriving late would show by then.
    Settle(2000);
    const QStringList shown = ListTexts(*m_dialog);
    EXPECT_TRUE(shown.contains("Kungsgatan"));
    for (const QString& name : shown)
        EXPECT_TRUE(name.startsWith("Kungsg", Qt::CaseInsensitive)) << name.toStdString();
}

TEST_F(SampleMapFind, ReopeningShowsTheLastTextAndResultsAndFindsAgain) {
    FindUntilListed("Kungsg", "Kungsgatan");
    Settle(1000);
    const QStringList shown = ListTexts(*m_dialog);
    m_dialog->hide();
    const uint64_t finds = m_dialog->FindsStarted();
    m_framework->SetViewCentre(ZandrivelCore::Point2<double>(11.95, 57.70), ZandrivelCore::CoordType::Degrees);
    m_dialog->Prepare(*m_framework);
    m_dialog->show();
    EXPECT_EQ(m_text->text(), "Kungsg");
    EXPECT_EQ(ListTexts(*m_dialog), shown);
    EXPECT_EQ(m_dialog->FindsStarted(), finds + 1);
    EXPECT_EQ(m_dialog->SelectedGroupIndex(), -1);
    FindUntilListed("Kungsg", "Kungsgatan");
}

TEST(FindDialogResults, AcceptingTakesEveryGroupOrTheChosenOne) {
    FindDialog dialog(nullptr);
    auto* list = dialog.findChild<QListWidget*>("findList");
    dialog.FindCompleted(MadeGroups({{"Kungsgatan", 2}, {"Kungsgatan 4", 1}, {"Kungstorget", 2}}));
    ASSERT_TRUE(WaitUntil([&] { return list->count() == 3; }));

    EXPECT_EQ(Identifiers(dialog.TakeSelectedObjects()), (std::vector<uint64_t>{0, 1, 100, 200, 201}));
    EXPECT_TRUE(dialog.TakeSelectedObjects().empty()) << "the objects were moved out";

    dialog.FindCompleted(MadeGroups({{"Kungsgatan", 2}, {"Kungsgatan 4", 1}, {"Kungsporten", 2}}));
    ASSERT_TRUE(WaitUntil([&] { return ListTexts(dialog).contains("Kungsporten"); }));
    list->setCurrentRow(2);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("findText")->text(), "Kungsporten");
    EXPECT_EQ(Identifiers(dialog.TakeSelectedObjects()), (std::vector<uint64_t>{200, 201}));
    EXPECT_TRUE(dialog.TakeSelectedObjects().empty());
    EXPECT_EQ(list->count(), 3) << "the names stay listed";
}

// A find that completes after the user picked a row and before its refresh
// ran must not change what the row stands for: the user never saw the new
// groups.
TEST(FindDialogResults, AnswerBetweenThePickAndTheRefreshLeavesThePickedGroup) {
    FindDialog dialog(nullptr);
    auto* list = dialog.findChild<QListWidget*>("findList");
    dialog.FindCompleted(MadeGroups({{"Kungsgatan", 1}, {"Kungsportsavenyn", 2}}));
    ASSERT_TRUE(WaitUntil([&] { return list->count() == 2; }));
    list->setCurrentRow(1);

    // The answer of the find still running, its refresh not yet run.
    dialog.FindCompleted(MadeGroups({{"Kungsbacka", 1}, {"Kungshöjd", 3}}));
    EXPECT_EQ(Identifiers(dialog.TakeSelectedObjects()), (std::vector<uint64_t>{100, 101}));

    // The refresh then shows the new groups, with no row chosen.
    ASSERT_TRUE(WaitUntil([&] { return ListTexts(dialog).contains("Kungsbacka"); }));
    EXPECT_EQ(dialog.SelectedGroupIndex(), -1);
    EXPECT_EQ(Identifiers(dialog.TakeSelectedObjects()), (std::vector<uint64_t>{0, 100, 101, 102}));
}
