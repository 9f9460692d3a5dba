/*
 * Turns a phrase number into UTF-8 text in one of six languages. The texts sit in one constant
 * matrix with a row per phrase and a column per language, and a TurnPhraseTable is no more than
 * the number of the column it reads. GetTurnPhraseTable maps a language code to one of six
 * constant tables, and indexing that table with a TurnPhrase then picks the row. Everything is
 * constant data, so lookups allocate nothing, change no state and can be made in any order. The
 * columns, the codes and the tables share one order, which has to be kept in step.
 */
#include "mapdata/instructions/TurnPhraseTable.h"

#include <cstring>
#include <iterator>

namespace ZandrivelCore {

namespace {

// These numbers index the columns of KPhraseRows, the entries of KLanguageCodes and those of
// KTables, so all three follow this order. KLanguageCount stays last because its value, 6 here, is
// the size of each array. A new language goes in before it and needs a code, a cell in each phrase
// row and a table. A forgotten cell or code still compiles and leaves a null pointer, whereas a
// forgotten table does not compile, as TurnPhraseTable has no default constructor.
enum TLanguageColumn : uint32_t {
    KEnglish,
    KGerman,
    KFrench,
    KSpanish,
    KSwedish,
    KPortuguese,
    KLanguageCount
};

// Read in both directions: Language goes from column to code, GetTurnPhraseTable from code to
// column. Each code is two lower-case letters, because the search compares exactly two characters.
// They must differ from one another, or the later of two equal codes could never be found.
constexpr const char* KLanguageCodes[KLanguageCount] = {"en", "de", "fr", "es", "sv", "pt"};

// One row per phrase, the languages side by side so that a translation is read
// against its English row. Phrases are joined by single spaces, so each must
// read well both alone and before and after its neighbours: German turn
// phrases put the verb first because "after" ("nach") starts the sentence and
// takes the verb next; the compass words carry their own preposition because
// they follow the travel verb directly.
// clang-format off
constexpr const char* KPhraseRows[TurnPhraseTable::KPhraseCount][KLanguageCount] = {
//   English                       German                            French                               Spanish                                  Swedish                         Portuguese
    {"go straight ahead",          "fahren Sie geradeaus",           "continuez tout droit",              "sigue recto",                           "kör rakt fram",                "siga em frente"},
    {"turn slightly right",        "halten Sie sich rechts",         "tournez légèrement à droite",       "gira ligeramente a la derecha",         "sväng svagt höger",            "vire ligeiramente à direita"},
    {"turn right",                 "biegen Sie rechts ab",           "tournez à droite",                  "gira a la derecha",                     "sväng höger",                  "vire à direita"},
    {"turn sharp right",           "biegen Sie scharf rechts ab",    "tournez fortement à droite",        "gira bruscamente a la derecha",         "sväng skarpt höger",           "vire acentuadamente à direita"},
    {"turn around where possible", "wenden Sie, wenn möglich",       "faites demi-tour dès que possible", "cambia de sentido cuando sea posible",  "vänd när det är möjligt",      "inverta a marcha quando possível"},
    {"turn sharp left",            "biegen Sie scharf links ab",     "tournez fortement à gauche",        "gira bruscamente a la izquierda",       "sväng skarpt vänster",         "vire acentuadamente à esquerda"},
    {"turn left",                  "biegen Sie links ab",            "tournez à gauche",                  "gira a la izquierda",                   "sväng vänster",                "vire à esquerda"},
    {"turn slightly left",         "halten Sie sich links",          "tournez légèrement à gauche",       "gira ligeramente a la izquierda",       "sväng svagt vänster",          "vire ligeiramente à esquerda"},
    {"take the first exit",        "nehmen Sie die erste Ausfahrt",  "prenez la première sortie",         "toma la primera salida",                "ta första avfarten",           "saia na primeira saída"},
    {"take the second exit",       "nehmen Sie die zweite Ausfahrt", "prenez la deuxième sortie",         "toma la segunda salida",                "ta andra avfarten",            "saia na segunda saída"},
    {"take the third exit",        "nehmen Sie die dritte Ausfahrt", "prenez la troisième sortie",        "toma la tercera salida",                "ta tredje avfarten",           "saia na terceira saída"},
    {"take the fourth exit",       "nehmen Sie die vierte Ausfahrt", "prenez la quatrième sortie",        "toma la cuarta salida",                 "ta fjärde avfarten",           "saia na quarta saída"},
    {"take the fifth exit",        "nehmen Sie die fünfte Ausfahrt", "prenez la cinquième sortie",        "toma la quinta salida",                 "ta femte avfarten",            "saia na quinta saída"},
    {"take exit number",           "nehmen Sie die Ausfahrt Nummer", "prenez la sortie numéro",           "toma la salida número",                 "ta avfart nummer",             "saia na saída número"},
    {"enter the roundabout",       "fahren Sie in den Kreisverkehr", "entrez dans le rond-point",         "entra en la rotonda",                   "kör in i rondellen",           "entre na rotunda"},
    {"take the next exit",         "nehmen Sie die nächste Ausfahrt","prenez la prochaine sortie",        "toma la próxima salida",                "ta nästa avfart",              "saia na próxima saída"},
    {"you have arrived",           "Sie haben Ihr Ziel erreicht",    "vous êtes arrivé",                  "has llegado a tu destino",              "du har kommit fram",           "chegou ao seu destino"},
    {".",                          ",",                              ",",                                 ",",                                     ",",                            ","},
    {"kilometre",                  "km",                             "km",                                "km",                                    "km",                           "km"},
    {"kilometres",                 "km",                             "km",                                "km",                                    "km",                           "km"},
    {"metre",                      "m",                              "m",                                 "m",                                     "meter",                        "m"},
    {"metres",                     "m",                              "m",                                 "m",                                     "meter",                        "m"},
    {"mile",                       "Meile",                          "mile",                              "mile",                                  "engelska mil",                 "milha"},
    {"miles",                      "Meilen",                         "miles",                             "miles",                                 "engelska mil",                 "milhas"},
    {"yard",                       "Yard",                           "yard",                              "yarda",                                 "yard",                         "jarda"},
    {"yards",                      "Yards",                          "yards",                             "yardas",                                "yard",                         "jardas"},
    {"for",                        "für",                            "pendant",                           "durante",                               "i",                            "durante"},
    {"after",                      "nach",                           "dans",                              "en",                                    "om",                           "após"},
    {"stay on",                    "bleiben Sie auf",                "restez sur",                        "sigue por",                             "fortsätt på",                  "mantenha-se em"},
    {"continue",                   "fahren Sie weiter",              "continuez",                         "continúa",                              "fortsätt",                     "continue"},
    {"and",                        "und",                            "et",                                "y",                                     "och",                          "e"},
    {"toll",                       "mautpflichtig",                  "péage",                             "peaje",                                 "vägavgift",                    "portagem"},
    {"hour",                       "Stunde",                         "heure",                             "hora",                                  "timme",                        "hora"},
    {"hours",                      "Stunden",                        "heures",                            "horas",                                 "timmar",                       "horas"},
    {"minute",                     "Minute",                         "minute",                            "minuto",                                "minut",                        "minuto"},
    {"minutes",                    "Minuten",                        "minutes",                           "minutos",                               "minuter",                      "minutos"},
    {"second",                     "Sekunde",                        "seconde",                           "segundo",                               "sekund",                       "segundo"},
    {"seconds",                    "Sekunden",                       "secondes",                          "segundos",                              "sekunder",                     "segundos"},
    {"rerouting...",               "Route wird neu berechnet...",    "recalcul de l'itinéraire...",       "recalculando la ruta...",               "beräknar ny rutt...",          "a recalcular a rota..."},
    {"then",                       "dann",                           "puis",                              "luego",                                 "sedan",                        "depois"},
    {"on to",                      "auf",                            "sur",                               "hacia",                                 "in på",                        "para"},
    {"drive",                      "fahren Sie",                     "allez",                             "ve",                                    "kör",                          "dirija"},
    {"go",                         "fahren Sie",                     "allez",                             "ve",                                    "cykla",                        "và"},
    {"go",                         "geh",                            "allez",                             "ve",                                    "gå",                           "và"},
    {"north",                      "nach Norden",                    "vers le nord",                      "hacia el norte",                        "norrut",                       "para norte"},
    {"northeast",                  "nach Nordosten",                 "vers le nord-est",                  "hacia el noreste",                      "mot nordost",                  "para nordeste"},
    {"east",                       "nach Osten",                     "vers l'est",                        "hacia el este",                         "österut",                      "para este"},
    {"southeast",                  "nach Südosten",                  "vers le sud-est",                   "hacia el sureste",                      "mot sydost",                   "para sudeste"},
    {"south",                      "nach Süden",                     "vers le sud",                       "hacia el sur",                          "söderut",                      "para sul"},
    {"southwest",                  "nach Südwesten",                 "vers le sud-ouest",                 "hacia el suroeste",                     "mot sydväst",                  "para sudoeste"},
    {"west",                       "nach Westen",                    "vers l'ouest",                      "hacia el oeste",                        "västerut",                     "para oeste"},
    {"northwest",                  "nach Nordwesten",                "vers le nord-ouest",                "hacia el noroeste",                     "mot nordväst",                 "para noroeste"},
    {"on",                         "auf",                            "sur",                               "por",                                   "på",                           "em"},
    {"exit at junction",           "fahren Sie ab an der Anschlussstelle", "sortez à l'échangeur",        "sal en el enlace",                      "ta avfart",                    "saia no nó"},
    {"take the exit",              "nehmen Sie die Ausfahrt",        "prenez la sortie",                  "toma la salida",                        "ta avfarten",                  "saia na saída"},
    {"to",                         "Richtung",                       "direction",                         "dirección",                             "mot",                          "em direção a"},
    {"mph",                        "mph",                            "mph",                               "mph",                                   "mph",                          "mph"},
    {"km/h",                       "km/h",                           "km/h",                              "km/h",                                  "km/h",                         "km/h"},
    {"take the ferry",             "nehmen Sie die Fähre",           "prenez le ferry",                   "toma el ferry",                         "ta färjan",                    "apanhe o ferry"},
};
// clang-format on

constexpr TurnPhraseTable KTables[KLanguageCount] = {TurnPhraseTable(KEnglish), TurnPhraseTable(KGerman),
                                                     TurnPhraseTable(KFrench),  TurnPhraseTable(KSpanish),
                                                     TurnPhraseTable(KSwedish), TurnPhraseTable(KPortuguese)};

} // namespace

// Combines the two halves of the lookup: the phrase gives the row, the table gives the column.
// TurnRight is 2 and German is column 1, so the German table returns KPhraseRows[2][1], "biegen
// Sie rechts ab". The rows carry no number of their own, so a row inserted or moved without the
// same change in TurnPhrase shifts the phrases after it without any compiler error. The returned
// pointer refers to a string literal, which lives as long as the program and must not be freed or
// written to.
const char* TurnPhraseTable::operator[](TurnPhrase phrase) const noexcept {
    // TurnPhrase is a scoped enumeration and does not convert to an index by itself. Its
    // underlying type is uint32_t too, so the cast keeps the value and one upper bound is enough;
    // there is no negative case to test.
    const auto row = uint32_t(phrase);
    // KPhraseCount is 59, so 58, TakeTheFerry, is the last row read. A larger number, possible
    // through a cast to TurnPhrase, gets the fallback literal instead of an access past the rows,
    // so callers receive a pointer they can append without a null test. A phrase added to the
    // enumeration also needs KPhraseCount raised, or it ends in this fallback. The column has no
    // test here; it has to be below KLanguageCount, as it is for the entries of KTables.
    return row < KPhraseCount ? KPhraseRows[row][m_column] : "";
}

// Gives the language actually in use, which can differ from the one asked for: a table obtained
// for "sv-SE" answers "sv", and one obtained for a language without a column answers "en". Any
// region suffix is lost, since the table keeps only its column.
const char* TurnPhraseTable::Language() const noexcept { return KLanguageCodes[m_column]; }

// The reference points into KTables, which exists for the whole run, so a caller may keep its
// address as long as it likes and never releases it. Equal codes give the same object each time.
// For "de-AT" the length tests pass, column 0 with "en" does not match, column 1 with "de" does,
// and KTables[1] is returned; the rest of the code plays no part.
const TurnPhraseTable& GetTurnPhraseTable(const char* language) noexcept {
    // The order of the three tests matters. Null has to be ruled out before any character is read,
    // and the second character may be read only when the first is not the terminator, because
    // otherwise it lies past the end of the string. A single letter such as "d" is too short to
    // name a language and gives English, even though a code begins with it.
    if (language == nullptr || language[0] == '\0' || language[1] == '\0')
        return KTables[KEnglish];
    // A column found here also serves as the index of the table, which works because KTables is
    // built in the order of the codes. The codes differ, so at most one can match and the
    // direction of the search does not affect the result.
    for (uint32_t column = 0; column < KLanguageCount; ++column) {
        // Limiting the comparison to two characters lets a region suffix pass: "pt-BR" matches
        // "pt". It also means that any longer code with the same start matches, such as "deu" for
        // German. The comparison is exact in case, so "DE" finds no column. Callers holding codes
        // in upper case have to lower them first.
        if (std::strncmp(language, KLanguageCodes[column], 2) == 0)
            return KTables[column];
    }
    // Reached by codes of two or more characters that match no column, for example "it". Falling
    // back to English rather than reporting an error lets the function be noexcept and return a
    // reference, so callers have no failure to handle; those who need to know can ask Language.
    return KTables[KEnglish];
}

} // namespace ZandrivelCore
