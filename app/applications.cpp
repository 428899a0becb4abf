// The application-name table: which application program each driver directory of a KALDO
// diskette belongs to, as the browser shows it beside the directory.
#include "app/applications.h"

#include <cstring>
#include <iterator>
#include <string>

#include "platform/pc/cp437.h"

namespace {

struct Anwendung {
    const char* verzeichnis;
    const char* beschreibung;
};

// Searched in this order; the first row with the entry's name wins.
constexpr Anwendung kAnwendungen[] = {
    {"123V30", pc::cp437_text<"Lotus 1-2-3 Version 3.0">.data()},
    {"123V31", pc::cp437_text<"Lotus 1-2-3 Version 3.1">.data()},
    {"123V31P", pc::cp437_text<"Lotus 1-2-3 Version 3.1+">.data()},
    {"123V34", pc::cp437_text<"Lotus 1-2-3 Version 3.4">.data()},
    {"123R30", pc::cp437_text<"Lotus 1-2-3 release 3.0">.data()},
    {"123R31", pc::cp437_text<"Lotus 1-2-3 release 3.1">.data()},
    {"123R31P", pc::cp437_text<"Lotus 1-2-3 release 3.1+">.data()},
    {"123R34", pc::cp437_text<"Lotus 1-2-3 release 3.4">.data()},
    {"ACAD", pc::cp437_text<"AutoCad Version 2.5ff">.data()},
    {"ACAD10", pc::cp437_text<"AutoCad Version 2.5ff">.data()},
    {"ACAD11", pc::cp437_text<"AutoCad Version 11">.data()},
    {"ACAD12", pc::cp437_text<"AutoCad Version 12">.data()},
    {"AUTOSK", pc::cp437_text<"Skizzenprogramm Version 2">.data()},
    {"CHART", pc::cp437_text<"Diagrammprogramm Version 3">.data()},
    {"DBASE", pc::cp437_text<"Ashton Tate dBase III">.data()},
    {"DBASEIII", pc::cp437_text<"Ashton Tate dBase III Plus">.data()},
    {"DBASEIV", pc::cp437_text<"Ashton Tate dBase IV">.data()},
    {"KD24", pc::cp437_text<"KALDO KD 24 Konfiguration Version 1.2">.data()},
    {"KD48", pc::cp437_text<"KALDO KD 48 Konfiguration Version 1.0">.data()},
    {"ES3", pc::cp437_text<"Tabellenkalkulation Version 3">.data()},
    {"FA", pc::cp437_text<"Frage & Antwort Version 3">.data()},
    {"FA3", pc::cp437_text<"Frage & Antwort Version 3">.data()},
    {"QA3", pc::cp437_text<"Question & answer release 3">.data()},
    {"FA4", pc::cp437_text<"Frage & Antwort Version 4">.data()},
    {"QA4", pc::cp437_text<"Question & answer release 4">.data()},
    {"FA40", pc::cp437_text<"Frage & Antwort Version 4.0">.data()},
    {"FREE3", pc::cp437_text<"Präsentationsgrafik Version 3">.data()},
    {"FWII", pc::cp437_text<"Integriertes Paket Version II">.data()},
    {"FWIII", pc::cp437_text<"Integriertes Paket Version III">.data()},
    {"GEM", pc::cp437_text<"Grafische Oberfläche Version 2">.data()},
    {"GEM3", pc::cp437_text<"Grafische Oberfläche Version 3">.data()},
    {"GEM4", pc::cp437_text<"Grafische Oberfläche Version 4">.data()},
    {"HARD", pc::cp437_text<"Hardcopyprogramm">.data()},
    {"HG3", pc::cp437_text<"Geschäftsgrafik Version 3">.data()},
    {"KL10", pc::cp437_text<"KALDO KL 10 Konfiguration Version 2.1">.data()},
    {"KL12", pc::cp437_text<"KALDO KL 12 Konfiguration Version 2.1">.data()},
    {"KL16", pc::cp437_text<"KALDO KL 16 Konfiguration Version 2.0">.data()},
    {"KL20", pc::cp437_text<"KALDO KL 20 Konfiguration Version 1.3">.data()},
    {"KEMUL", pc::cp437_text<"KALDO Emulationsumschaltung Version 1">.data()},
    {"LOTUS2", pc::cp437_text<"Lotus 1-2-3 Version 2">.data()},
    {"MM", pc::cp437_text<"MultiMate Version: 3.6">.data()},
    {"OAII", pc::cp437_text<"Bürosystem Version II">.data()},
    {"OAIII", pc::cp437_text<"Bürosystem Version III">.data()},
    {"OA3", pc::cp437_text<"Bürosystem Version 3">.data()},
    {"OS2", pc::cp437_text<"Betriebssystem Version 2">.data()},
    {"PCT4", pc::cp437_text<"Textverarbeitung Version 4">.data()},
    {"PCT425", pc::cp437_text<"Textverarbeitung Version 4.25">.data()},
    {"SMARTII", pc::cp437_text<"Bürosoftware Version II">.data()},
    {"STAR", pc::cp437_text<"Starwriter Version 1">.data()},
    {"STAR3", pc::cp437_text<"Starwriter Version 3">.data()},
    {"STAR55", pc::cp437_text<"Starwriter Version 5.5">.data()},
    {"STARW_55", pc::cp437_text<"Starwriter Version 5.5">.data()},
    {"STAR6", pc::cp437_text<"Starwriter Version 6">.data()},
    {"TEX", pc::cp437_text<"Tex Ass Window Version 88x.x">.data()},
    {"TWIN4", pc::cp437_text<"Tabellenkalkulation Version 4">.data()},
    {"VP2", pc::cp437_text<"Satzprogramm Version 2">.data()},
    {"WIN203", pc::cp437_text<"Microsoft Windows Version 2.03">.data()},
    {"WIN3", pc::cp437_text<"Microsoft Windows Version 3.0">.data()},
    {"WIN31", pc::cp437_text<"Microsoft Windows Version 3.1">.data()},
    {"WITCH", pc::cp437_text<"Textsystem Version 1">.data()},
    {"WORD4", pc::cp437_text<"Microsoft Word Version 4">.data()},
    {"WORD5", pc::cp437_text<"Microsoft Word Version 5">.data()},
    {"WORD5X", pc::cp437_text<"Microsoft Word Version 5.x">.data()},
    {"WORD55", pc::cp437_text<"Microsoft Word Version 5.5">.data()},
    {"WORD6", pc::cp437_text<"Microsoft Word Version 6">.data()},
    {"WORKS", pc::cp437_text<"Integriertes Paket Version 1">.data()},
    {"WORKS2", pc::cp437_text<"Integriertes Paket Version 2">.data()},
    {"WP42", pc::cp437_text<"WordPerfect Version 4.2">.data()},
    {"WP50", pc::cp437_text<"WordPerfect Version 5.0">.data()},
    {"WP51", pc::cp437_text<"WordPerfect Version 5.1">.data()},
    {"WP60", pc::cp437_text<"WordPerfect Version 6.0">.data()},
    {"WS2000.V2", pc::cp437_text<"Wordstar 2000 Version 2">.data()},
    {"WS2000", pc::cp437_text<"Wordstar 2000 Version 3">.data()},
    {"WS2000.V3", pc::cp437_text<"Wordstar 2000 Version 3">.data()},
    {"WS34", pc::cp437_text<"Wordstar Version 3.4">.data()},
    {"WS40", pc::cp437_text<"Wordstar Version 4.0">.data()},
    {"WS50", pc::cp437_text<"Wordstar Version 5.0">.data()},
    {"WS60", pc::cp437_text<"Wordstar Version 6.0">.data()},
    {"SK1", pc::cp437_text<"KALDO Schriftkarte SK 1 Version 1.0">.data()},
};

constexpr bool tabelleGueltig() {
    for (const Anwendung& a : kAnwendungen) {
        if (std::char_traits<char>::length(a.beschreibung) > kApplicationNameWidth) return false;
        // An entry holds "[", the name and "]" in 14 characters.
        if (std::char_traits<char>::length(a.verzeichnis) > 12) return false;
    }
    return true;
}
static_assert(std::size(kAnwendungen) == 79, "the table names 79 driver directories");
static_assert(tabelleGueltig(), "every description fits its field, every name an entry");

}  // namespace

const char* ApplicationName(const char* directory) {
    if (directory == nullptr) return nullptr;
    for (const Anwendung& a : kAnwendungen) {
        if (std::strcmp(a.verzeichnis, directory) == 0) return a.beschreibung;
    }
    return nullptr;
}
