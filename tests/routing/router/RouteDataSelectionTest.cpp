/*
 * Checks which data bases ChooseRouteData picks for a requested router type, and under which table
 * identifier. Each row describes its data bases by their route tables and online kind; the test
 * builds them, makes the choice and compares the result by object identity. Together the rows fix
 * the order of preference per type, the fallback order and when several data bases may be used at
 * once.
 */
#include "routing/router/RouteDataSelection.h"

#include "support/RouterTestSupport.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

using K = RouteTableKind;

// With online left at None, a row can give the tables alone: {{K::AStar}} is an offline data base
// with one table, and {{}} one without route data.
struct TDataBaseSpec {
    std::vector<RouteTableKind> tables;
    OnlineRouterKind online = OnlineRouterKind::None;
};

struct TCase {
    const char* name;
    std::vector<TDataBaseSpec> dataBases;
    RouterType requested;
    // Indexes of the chosen data bases.
    std::vector<size_t> chosen;
    // Zero goes both with an empty choice and with a chosen online data base, so only together
    // with the chosen list does it tell the two apart.
    int32_t tableId;
};

// Made by a cast instead of a named enumerator; the rows expect a data base of this kind to be
// chosen as an online one.
constexpr OnlineRouterKind KOnline = OnlineRouterKind(1);

} // namespace

TEST(ChooseRouteData, Cases) {
    // Two data bases sharing table 10, 11 or 15 and two sharing 16 or 17 are different cases: two
    // with table 15 give no choice, while three with table 16 are all chosen. An ambiguous group
    // is passed over rather than ending the search, so two with table 15 beside one with table 10
    // give the latter, even for type TECH.
    const TCase cases[] = {
        {"no data bases", {}, RouterType::Default, {}, 0},
        {"no route data", {{{}}, {{}}}, RouterType::Default, {}, 0},
        {"tables 10 and 15 join group 10 only",
         {{{K::AStar, K::TurnExpandedContractionHierarchy}}},
         RouterType::Default,
         {0},
         10},
        {"tables 11 and 15 join group 11 only",
         {{{K::TurnExpandedContractionHierarchy, K::ContractionHierarchy}}},
         RouterType::Default,
         {0},
         11},
        {"two data bases with table 15",
         {{{K::TurnExpandedContractionHierarchy}}, {{K::TurnExpandedContractionHierarchy}}},
         RouterType::Default,
         {},
         0},
        {"two with table 15 and one with table 10",
         {{{K::TurnExpandedContractionHierarchy}}, {{K::TurnExpandedContractionHierarchy}}, {{K::AStar}}},
         RouterType::TECH,
         {2},
         10},
        {"two data bases with table 11, type 3",
         {{{K::ContractionHierarchy}}, {{K::ContractionHierarchy}}},
         RouterType::StandardContractionHierarchy,
         {},
         0},
        {"three tiled hierarchies",
         {{{K::TiledContractionHierarchy}}, {{}}, {{K::TiledContractionHierarchy}}, {{K::TiledContractionHierarchy}}},
         RouterType::Default,
         {0, 2, 3},
         16},
        {"two tiled turn-expanded hierarchies",
         {{{K::TiledTurnExpandedContractionHierarchy}}, {{K::TiledTurnExpandedContractionHierarchy}}},
         RouterType::StandardAStar,
         {0, 1},
         17},
        {"type 2 prefers table 18",
         {{{K::TurnExpanded}}, {{K::CompactTurnExpanded}}},
         RouterType::TurnExpandedAStar,
         {1},
         18},
        {"type 2 without table 18 takes 13",
         {{{K::TurnExpanded}}, {{K::AStar}}},
         RouterType::TurnExpandedAStar,
         {0},
         13},
        {"type 1 takes 10 before 15",
         {{{K::TurnExpandedContractionHierarchy}}, {{K::AStar}}},
         RouterType::StandardAStar,
         {1},
         10},
        {"type 3 takes 11",
         {{{K::TurnExpandedContractionHierarchy}}, {{K::ContractionHierarchy}}},
         RouterType::StandardContractionHierarchy,
         {1},
         11},
        {"type 0 takes 15 first",
         {{{K::AStar}}, {{K::TurnExpandedContractionHierarchy}}},
         RouterType::Default,
         {1},
         15},
        {"fallback order: 18 before 13 and 10",
         {{{K::AStar}}, {{K::TurnExpanded}}, {{K::CompactTurnExpanded}}},
         RouterType::StandardContractionHierarchy,
         {2},
         18},
        {"fallback order: 16 before 14",
         {{{K::StandAloneContractionHierarchy}}, {{K::TiledContractionHierarchy}}},
         RouterType::Default,
         {1},
         16},
        {"one online data base", {{{}, KOnline}}, RouterType::Default, {0}, 0},
        {"the directions service", {{{}, OnlineRouterKind::DirectionsService}}, RouterType::Default, {0}, 0},
        {"two online data bases", {{{}, KOnline}, {{}, KOnline}}, RouterType::Default, {}, 0},
        {"tables before the online service", {{{}, KOnline}, {{K::AStar}}}, RouterType::Default, {1}, 10},
        {"a table puts an online data base in its group", {{{K::AStar}, KOnline}}, RouterType::Default, {0}, 10},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Owns the data bases for the whole pass; the selection and the expected list hold only
        // plain pointers into it.
        CMapDataBaseArray dataBases;
        for (const TDataBaseSpec& spec : row.dataBases)
            dataBases.push_back(std::make_shared<TRouteTableDataBase>(spec.tables, spec.online));
        const RouteDataSelection selection = ChooseRouteData(dataBases, row.requested);
        std::vector<CMapDataBase*> expected;
        // The data bases are new for each row, so the row can name them only by index. The vectors
        // compare element by element, which makes the order of the chosen data bases part of the
        // check.
        for (const size_t index : row.chosen)
            expected.push_back(dataBases[index].get());
        EXPECT_EQ(selection.DataBases, expected);
        EXPECT_EQ(selection.TableId, row.tableId);
    }
}
