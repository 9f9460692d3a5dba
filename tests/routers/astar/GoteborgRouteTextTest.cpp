// Whole-route instruction texts of A* car routes on the Goteborg sample map,
// through real junction shapes: a motorway exit onto a link that carries a
// destination, and two roundabouts, one left onto a road with a reference.
// The texts are compared whole, in the six languages of the turn
// instructions and in imperial units for English, so that a fault of
// composition (a space, a capital, a decimal separator, an exit word, "on to"
// with a reference) shows. The ends of the routes are points of the source
// network (data/goteborg/large-network.json.gz), in WGS84 degrees; the map
// has no buildings, so each end is named by the street of its address.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/instructions/TurnInstruction.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "routing/instructions/RouteInstructionText.h"
#include "support/RoutingMapSupport.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Table-driven check of route instructions: each row of KRoutes gives two ends in degrees and the
// texts expected for the route between them. The fixture opens the sample map, turns the ends into
// map units and asks the route manager for a route. That one route is then written out once per
// language and unit system, and each result is compared with its literal. Routing and naming work
// on separate openings of the same map file: the manager searches one, the map view supplies the
// addresses from the other. SetUp must have filled the members before either helper is called.
struct TText {
    // Copied unchanged into the text options, so it must be a code that the instruction texts
    // know, such as "de" or "sv". Like the other pointers in these tables it points to a string
    // literal, which lives as long as the program, so nothing here owns or frees it.
    const char* language;
    // Imperial is used just by the last row of each route, where it changes both number and unit.
    // In the first route 152 metres becomes 166 yards (152 / 0.9144 = 166.2) and 80 km/h becomes
    // 50 mph. In the last route 853 metres, about 933 yards, is given as 0.5 miles instead.
    UnitSystem units;
    // Heading, total, blank line, then one line per instruction, with no line break after the
    // last. Distances add up (152 + 256 + 107 + 94 = 609 metres), but printed seconds need not: 7
    // + 11 + 4 + 6 is 28 under a total of 30. So take a new text's times from the whole route and
    // not from a sum of its lines.
    const char* expected;
};

// One route and every text wanted for it. The route does not depend on language or units, so it
// stands once beside a list of texts, and a new language needs one more TText in each case and no
// change to the test body.
struct TRouteCase {
    // Goes into the failure trace to tell which route a differing text belongs to; it has no
    // effect on the route or its text.
    const char* name;
    // Longitude and latitude of the start and of the end.
    std::pair<double, double> from;
    // Longitude comes first here, the reverse of the usual spoken order: {12.0244941, 57.7227459}
    // is about 12.02 east and 57.72 north. The street at this point also supplies the name after
    // "=>" in the heading, so moving an end can change the first line of each text as well as the
    // distances.
    std::pair<double, double> to;
    std::vector<TText> texts;
};

// Holds what both helpers need for the length of one test. Members are destroyed in reverse order
// of declaration, so the map view and the manager go before the fixture's own hold on the
// database.
class GoteborgRouteText : public ::testing::Test {
protected:
    // Runs before each TEST_F of the fixture. As the single test loops over all the routes, the
    // map is opened and the manager built once for the 21 texts (3 routes of 7); another TEST_F on
    // this fixture would repeat that work.
    void SetUp() override {
        auto mapData = std::make_shared<CMapDataBaseArray>();
        // Kept in a member as well as in the array because CarRoute converts degrees with it. The
        // ends are thus expressed in the map units of the very database the routes are searched
        // on.
        m_dataBase = std::make_shared<CType1MapDataBase>(
            InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr));
        mapData->push_back(m_dataBase);
        // The route is asked of the manager with the default router type, not of an A* router
        // built by hand. The expected roads and times therefore rest on the defaults as well: a
        // change to them can alter these texts without any change to the wording code.
        m_manager =
            std::make_unique<CRouteManager>(Testing::MapOverDataBases(mapData), RouterType::Default, MakeRouter);
        // A map view of its own over the same file names the route's ends.
        auto dataSet = std::make_shared<FrameworkMapDataSet>(
            std::make_shared<FrameworkEngine>(),
            std::make_unique<CType1MapDataBase>(
                InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
        // The view takes no part in the search; it is used when a finished route is put into
        // words. Its data set is given a database object of its own, so it shares none with the
        // manager.
        m_map = std::make_unique<CMap>(dataSet, 640, 480);
    }

    // The fastest car route from the start to the end.
    std::unique_ptr<Route> CarRoute(const TRouteCase& row) {
        // Just the points are filled in and the rest of the job keeps its defaults, so the rows of
        // the table differ in nothing but their ends.
        RouteJob job;
        // The order of this list is the direction of travel, start first. Swapping the two would
        // route the other way, which changes the heading and the turns.
        for (const auto& [lon, lat] : {row.from, row.to}) {
            const Point2<double> units = m_dataBase->DegreesToMapUnits({lon, lat});
            RoutePoint point;
            // Map units are whole numbers, so each coordinate is rounded to the nearest one, where
            // a bare cast would cut towards zero. At about 32 units a metre the shift is at most
            // half a unit, under 2 cm on each axis, too little to move an end to another street.
            point.Position = {int32_t(std::lround(units.x)), int32_t(std::lround(units.y))};
            job.Points.push_back(point);
        }
        // The caller owns the route and must test it for null before use, as the test below does.
        return m_manager->CreateRoute(job, nullptr);
    }

    // The whole-route text, headed by the addresses of the route's ends.
    std::string Text(const Route& route, const TText& text) {
        // Language and units are the two options set; the others stay at their defaults, and the
        // expected texts include whatever those defaults print.
        TurnTextOptions options;
        options.Language = text.language;
        options.Units = text.units;
        // The comparison is by bytes, so the text is turned into UTF-8 to match the literals,
        // where "ä" takes two bytes. The literals must be compiled as UTF-8 too, or each name with
        // such a letter would differ.
        return RouteInstructionText(route, *m_map, options).ToUtf8();
    }

    std::shared_ptr<CType1MapDataBase> m_dataBase;
    std::unique_ptr<CRouteManager> m_manager;
    std::unique_ptr<CMap> m_map;
};

// clang-format off
const TRouteCase KRoutes[] = {
    // Eastwards on the E 20 (Alingsåsleden), off by the Munkebäcksmotet link
    // (destination "Munkebäckstorget;Sävenäs"), whose slip road to the right
    // leads to Munkebäcks Allé.
    {"motorway exit onto a link with a destination", {12.0156685, 57.7242988}, {12.0244941, 57.7227459}, {
            {"en", UnitSystem::Metric,
             "Alingsåsleden (E 20) => Munkebäcks Allé\n"
             "609 metres (30 seconds)\n"
             "\n"
             "[00:00:00] Drive east on Alingsåsleden (E 20). (152 metres; 7 seconds; 70 km/h)\n"
             "[00:00:08] Take the exit on to Munkebäcksmotet to Munkebäckstorget, Sävenäs. (256 metres; 11 seconds; 80 km/h)\n"
             "[00:00:19] Turn slightly right. (107 metres; 4 seconds; 80 km/h)\n"
             "[00:00:24] Turn slightly right on to Munkebäcks Allé. (94 metres; 6 seconds; 50 km/h)"},
            {"de", UnitSystem::Metric,
             "Alingsåsleden (E 20) => Munkebäcks Allé\n"
             "609 m (30 Sekunden)\n"
             "\n"
             "[00:00:00] Fahren Sie nach Osten auf Alingsåsleden (E 20). (152 m; 7 Sekunden; 70 km/h)\n"
             "[00:00:08] Nehmen Sie die Ausfahrt auf Munkebäcksmotet Richtung Munkebäckstorget, Sävenäs. (256 m; 11 Sekunden; 80 km/h)\n"
             "[00:00:19] Halten Sie sich rechts. (107 m; 4 Sekunden; 80 km/h)\n"
             "[00:00:24] Halten Sie sich rechts auf Munkebäcks Allé. (94 m; 6 Sekunden; 50 km/h)"},
            {"es", UnitSystem::Metric,
             "Alingsåsleden (E 20) => Munkebäcks Allé\n"
             "609 m (30 segundos)\n"
             "\n"
             "[00:00:00] Ve hacia el este por Alingsåsleden (E 20). (152 m; 7 segundos; 70 km/h)\n"
             "[00:00:08] Toma la salida hacia Munkebäcksmotet dirección Munkebäckstorget, Sävenäs. (256 m; 11 segundos; 80 km/h)\n"
             "[00:00:19] Gira ligeramente a la derecha. (107 m; 4 segundos; 80 km/h)\n"
             "[00:00:24] Gira ligeramente a la derecha hacia Munkebäcks Allé. (94 m; 6 segundos; 50 km/h)"},
            {"fr", UnitSystem::Metric,
             "Alingsåsleden (E 20) => Munkebäcks Allé\n"
             "609 m (30 secondes)\n"
             "\n"
             "[00:00:00] Allez vers l'est sur Alingsåsleden (E 20). (152 m; 7 secondes; 70 km/h)\n"
             "[00:00:08] Prenez la sortie sur Munkebäcksmotet direction Munkebäckstorget, Sävenäs. (256 m; 11 secondes; 80 km/h)\n"
             "[00:00:19] Tournez légèrement à droite. (107 m; 4 secondes; 80 km/h)\n"
             "[00:00:24] Tournez légèrement à droite sur Munkebäcks Allé. (94 m; 6 secondes; 50 km/h)"},
            {"pt", UnitSystem::Metric,
             "Alingsåsleden (E 20) => Munkebäcks Allé\n"
             "609 m (30 segundos)\n"
             "\n"
             "[00:00:00] Dirija para este em Alingsåsleden (E 20). (152 m; 7 segundos; 70 km/h)\n"
             "[00:00:08] Saia na saída para Munkebäcksmotet em direção a Munkebäckstorget, Sävenäs. (256 m; 11 segundos; 80 km/h)\n"
             "[00:00:19] Vire ligeiramente à direita. (107 m; 4 segundos; 80 km/h)\n"
             "[00:00:24] Vire ligeiramente à direita para Munkebäcks Allé. (94 m; 6 segundos; 50 km/h)"},
            {"sv", UnitSystem::Metric,
             "Alingsåsleden (E 20) => Munkebäcks Allé\n"
             "609 meter (30 sekunder)\n"
             "\n"
             "[00:00:00] Kör österut på Alingsåsleden (E 20). (152 meter; 7 sekunder; 70 km/h)\n"
             "[00:00:08] Ta avfarten in på Munkebäcksmotet mot Munkebäckstorget, Sävenäs. (256 meter; 11 sekunder; 80 km/h)\n"
             "[00:00:19] Sväng svagt höger. (107 meter; 4 sekunder; 80 km/h)\n"
             "[00:00:24] Sväng svagt höger in på Munkebäcks Allé. (94 meter; 6 sekunder; 50 km/h)"},
            {"en", UnitSystem::Imperial,
             "Alingsåsleden (E 20) => Munkebäcks Allé\n"
             "0.4 miles (30 seconds)\n"
             "\n"
             "[00:00:00] Drive east on Alingsåsleden (E 20). (166 yards; 7 seconds; 43 mph)\n"
             "[00:00:08] Take the exit on to Munkebäcksmotet to Munkebäckstorget, Sävenäs. (280 yards; 11 seconds; 50 mph)\n"
             "[00:00:19] Turn slightly right. (117 yards; 4 seconds; 50 mph)\n"
             "[00:00:24] Turn slightly right on to Munkebäcks Allé. (103 yards; 6 seconds; 31 mph)"},
    }},
    // From Sommarvädersgatan through the Björlandavägen roundabout, left by
    // Björlandavägen (a tertiary road, whose reference O 565 is not spoken),
    // then right into Klaravägen and Bubergsvägen. The right turn after the
    // roundabout was once swallowed by the roundabout's line.
    {"roundabout, then two right turns", {11.8996725, 57.7381255}, {11.9040, 57.7405}, {
            {"en", UnitSystem::Metric,
             "Sommarvädersgatan => Bubergsvägen\n"
             "670 metres (1 minute 11 seconds)\n"
             "\n"
             "[00:00:00] Drive northeast on Sommarvädersgatan. (292 metres; 21 seconds; 50 km/h)\n"
             "[00:00:21] Enter the roundabout and take the second exit on to Björlandavägen. (187 metres; 21 seconds; 31 km/h)\n"
             "[00:00:42] Turn right on to Klaravägen. (52 metres; 8 seconds; 22 km/h)\n"
             "[00:00:51] Turn right on to Bubergsvägen. (139 metres; 20 seconds; 24 km/h)"},
            {"de", UnitSystem::Metric,
             "Sommarvädersgatan => Bubergsvägen\n"
             "670 m (1 Minute 11 Sekunden)\n"
             "\n"
             "[00:00:00] Fahren Sie nach Nordosten auf Sommarvädersgatan. (292 m; 21 Sekunden; 50 km/h)\n"
             "[00:00:21] Fahren Sie in den Kreisverkehr und nehmen Sie die zweite Ausfahrt auf Björlandavägen. (187 m; 21 Sekunden; 31 km/h)\n"
             "[00:00:42] Biegen Sie rechts ab auf Klaravägen. (52 m; 8 Sekunden; 22 km/h)\n"
             "[00:00:51] Biegen Sie rechts ab auf Bubergsvägen. (139 m; 20 Sekunden; 24 km/h)"},
            {"es", UnitSystem::Metric,
             "Sommarvädersgatan => Bubergsvägen\n"
             "670 m (1 minuto 11 segundos)\n"
             "\n"
             "[00:00:00] Ve hacia el noreste por Sommarvädersgatan. (292 m; 21 segundos; 50 km/h)\n"
             "[00:00:21] Entra en la rotonda y toma la segunda salida hacia Björlandavägen. (187 m; 21 segundos; 31 km/h)\n"
             "[00:00:42] Gira a la derecha hacia Klaravägen. (52 m; 8 segundos; 22 km/h)\n"
             "[00:00:51] Gira a la derecha hacia Bubergsvägen. (139 m; 20 segundos; 24 km/h)"},
            {"fr", UnitSystem::Metric,
             "Sommarvädersgatan => Bubergsvägen\n"
             "670 m (1 minute 11 secondes)\n"
             "\n"
             "[00:00:00] Allez vers le nord-est sur Sommarvädersgatan. (292 m; 21 secondes; 50 km/h)\n"
             "[00:00:21] Entrez dans le rond-point et prenez la deuxième sortie sur Björlandavägen. (187 m; 21 secondes; 31 km/h)\n"
             "[00:00:42] Tournez à droite sur Klaravägen. (52 m; 8 secondes; 22 km/h)\n"
             "[00:00:51] Tournez à droite sur Bubergsvägen. (139 m; 20 secondes; 24 km/h)"},
            {"pt", UnitSystem::Metric,
             "Sommarvädersgatan => Bubergsvägen\n"
             "670 m (1 minuto 11 segundos)\n"
             "\n"
             "[00:00:00] Dirija para nordeste em Sommarvädersgatan. (292 m; 21 segundos; 50 km/h)\n"
             "[00:00:21] Entre na rotunda e saia na segunda saída para Björlandavägen. (187 m; 21 segundos; 31 km/h)\n"
             "[00:00:42] Vire à direita para Klaravägen. (52 m; 8 segundos; 22 km/h)\n"
             "[00:00:51] Vire à direita para Bubergsvägen. (139 m; 20 segundos; 24 km/h)"},
            {"sv", UnitSystem::Metric,
             "Sommarvädersgatan => Bubergsvägen\n"
             "670 meter (1 minut 11 sekunder)\n"
             "\n"
             "[00:00:00] Kör mot nordost på Sommarvädersgatan. (292 meter; 21 sekunder; 50 km/h)\n"
             "[00:00:21] Kör in i rondellen och ta andra avfarten in på Björlandavägen. (187 meter; 21 sekunder; 31 km/h)\n"
             "[00:00:42] Sväng höger in på Klaravägen. (52 meter; 8 sekunder; 22 km/h)\n"
             "[00:00:51] Sväng höger in på Bubergsvägen. (139 meter; 20 sekunder; 24 km/h)"},
            {"en", UnitSystem::Imperial,
             "Sommarvädersgatan => Bubergsvägen\n"
             "0.4 miles (1 minute 11 seconds)\n"
             "\n"
             "[00:00:00] Drive northeast on Sommarvädersgatan. (319 yards; 21 seconds; 31 mph)\n"
             "[00:00:21] Enter the roundabout and take the second exit on to Björlandavägen. (205 yards; 21 seconds; 19 mph)\n"
             "[00:00:42] Turn right on to Klaravägen. (57 yards; 8 seconds; 13 mph)\n"
             "[00:00:51] Turn right on to Bubergsvägen. (152 yards; 20 seconds; 15 mph)"},
    }},
    // From Knipplekullen through the Tuvevägen roundabout, left by its third
    // exit onto Tuvevägen (O 570), a secondary road, southwards.
    {"roundabout left onto a road with a reference", {11.9438093, 57.7421769}, {11.941767, 57.7343127}, {
            {"en", UnitSystem::Metric,
             "Knipplekullen => Tuvevägen (O 570)\n"
             "1.1 kilometres (1 minute 14 seconds)\n"
             "\n"
             "[00:00:00] Drive southwest on Knipplekullen. (200 metres; 22 seconds; 32 km/h)\n"
             "[00:00:22] Enter the roundabout and take the third exit on to Tuvevägen (O 570). (853 metres; 51 seconds; 59 km/h)"},
            {"de", UnitSystem::Metric,
             "Knipplekullen => Tuvevägen (O 570)\n"
             "1,1 km (1 Minute 14 Sekunden)\n"
             "\n"
             "[00:00:00] Fahren Sie nach Südwesten auf Knipplekullen. (200 m; 22 Sekunden; 32 km/h)\n"
             "[00:00:22] Fahren Sie in den Kreisverkehr und nehmen Sie die dritte Ausfahrt auf Tuvevägen (O 570). (853 m; 51 Sekunden; 59 km/h)"},
            {"es", UnitSystem::Metric,
             "Knipplekullen => Tuvevägen (O 570)\n"
             "1,1 km (1 minuto 14 segundos)\n"
             "\n"
             "[00:00:00] Ve hacia el suroeste por Knipplekullen. (200 m; 22 segundos; 32 km/h)\n"
             "[00:00:22] Entra en la rotonda y toma la tercera salida hacia Tuvevägen (O 570). (853 m; 51 segundos; 59 km/h)"},
            {"fr", UnitSystem::Metric,
             "Knipplekullen => Tuvevägen (O 570)\n"
             "1,1 km (1 minute 14 secondes)\n"
             "\n"
             "[00:00:00] Allez vers le sud-ouest sur Knipplekullen. (200 m; 22 secondes; 32 km/h)\n"
             "[00:00:22] Entrez dans le rond-point et prenez la troisième sortie sur Tuvevägen (O 570). (853 m; 51 secondes; 59 km/h)"},
            {"pt", UnitSystem::Metric,
             "Knipplekullen => Tuvevägen (O 570)\n"
             "1,1 km (1 minuto 14 segundos)\n"
             "\n"
             "[00:00:00] Dirija para sudoeste em Knipplekullen. (200 m; 22 segundos; 32 km/h)\n"
             "[00:00:22] Entre na rotunda e saia na terceira saída para Tuvevägen (O 570). (853 m; 51 segundos; 59 km/h)"},
            {"sv", UnitSystem::Metric,
             "Knipplekullen => Tuvevägen (O 570)\n"
             "1,1 km (1 minut 14 sekunder)\n"
             "\n"
             "[00:00:00] Kör mot sydväst på Knipplekullen. (200 meter; 22 sekunder; 32 km/h)\n"
             "[00:00:22] Kör in i rondellen och ta tredje avfarten in på Tuvevägen (O 570). (853 meter; 51 sekunder; 59 km/h)"},
            {"en", UnitSystem::Imperial,
             "Knipplekullen => Tuvevägen (O 570)\n"
             "0.7 miles (1 minute 14 seconds)\n"
             "\n"
             "[00:00:00] Drive southwest on Knipplekullen. (219 yards; 22 seconds; 20 mph)\n"
             "[00:00:22] Enter the roundabout and take the third exit on to Tuvevägen (O 570). (0.5 miles; 51 seconds; 37 mph)"},
    }},
};
// clang-format on

TEST_F(GoteborgRouteText, WholeRouteTextsInSixLanguages) {
    for (const TRouteCase& row : KRoutes) {
        SCOPED_TRACE(row.name);
        // Created once per row and shared by its seven texts, so a difference that shows in one
        // language alone comes from the wording and not from another route.
        const std::unique_ptr<Route> route = CarRoute(row);
        // A fatal check, since the route is dereferenced below. It ends the whole test, so later
        // rows are not tried after a route that could not be made.
        ASSERT_TRUE(route);
        for (const TText& text : row.texts) {
            // The unit is added because "en" occurs twice in each row: the trace reads "en" for
            // the metric text and "en, imperial" for the other.
            SCOPED_TRACE(std::string(text.language) + (text.units == UnitSystem::Imperial ? ", imperial" : ""));
            // Not fatal, so one run reports each text that differs. A std::string on the left
            // makes this a comparison of contents, not of pointers.
            EXPECT_EQ(Text(*route, text), text.expected);
        }
    }
}

} // namespace
} // namespace ZandrivelCore
