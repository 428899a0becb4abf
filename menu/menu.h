// The menu system: definition tables and the records built from them, the ten menu bars with
// their rings of menus, the bar line on row 0, pull-downs, menu input with hotkeys, item
// markers and bar options, and mouse tracking in menus.
//
// Modules (they name the file a fatal-error report points to):
//   mnueinr   registration and the ordered ring (MnuEinrichten, i_MnuInsList, ...), and the
//             menu data of this header except the input state
//   mnuentf   removal (MnuEntfernen)
//   mnuaktiv  bar layout, bar line, activation (MnuAktivieren, i_MnuCalcTitlePos, ...)
//   imnuutil  drawing of titles, pull-downs and the highlight bar (i_MnuTitel, ...)
//   mnueinga  the event reader and its state machine (MnuEingabe, ...), the input state
//   mnumaus   mouse tracking (i_MnuMaus)
//   mnumark   markers and bar options (MnuMarker, MnuRahmen, ...)
#pragma once

#include <cstdint>

#include "input/event.h"
#include "screen/palette.h"
#include "screen/video.h"

// ---- Definition tables (owned by the caller, read in place at every drawing) ----

// Row 0 is the title, then item and separator rows, then a row whose text is none.
struct MenuDefRow {
    uint16_t id;       // title or item identifier; 0 for a separator
    const char* text;  // code page 437; "#" before the hotkey letter; nullptr ends the table
    const char* help;  // help line for row 24, or nullptr
};

// The text of a separator row, exactly these seven letters (compared by contents).
inline constexpr char TRENNER[] = "TRENNER";

// Identifiers and numbers with a fixed meaning.
constexpr uint16_t MNU_HILFE = 31000;     // the help menu: right end of the bar, F1 opens it
constexpr uint16_t MNU_KEINE = 1000;      // aktMenuBar while no bar is active
constexpr uint16_t MNU_KENNUNG = 0x4D4B;  // MKB validation word ("KM" in memory)
constexpr uint16_t MNU_LEISTEN = 10;      // menu bars 0 to 9

// letzterFehler values of the menu system.
constexpr uint16_t MNU_FEHLER_WERT = 104;    // argument outside its set, or no such item
constexpr uint16_t MNU_FEHLER_LEISTE = 107;  // menu bar number 10 or more
constexpr uint16_t MNU_FEHLER_LEER = 109;    // no menu registered on that bar

// ---- Records ----

struct MKB;

// State of one non-separator row, in row order.
struct MenuItem {
    uint16_t code;  // MI_TASTE hotkey code | MI_MARKE | MI_WAEHLBAR
    uint16_t id;    // the row's identifier
};

constexpr uint16_t MI_TASTE = 0x3FFF;     // hotkey code (Alt code, or 8Eh/99h/9Ah), 0 none
constexpr uint16_t MI_MARKE = 0x4000;     // the marker is shown before the item
constexpr uint16_t MI_WAEHLBAR = 0x8000;  // the item can be chosen

// Menu control block: one per registered menu, owned by the menu system.
struct MKB {
    uint16_t magic;                // MNU_KENNUNG while valid
    uint16_t id;                   // the title row's identifier
    uint16_t titleX;               // column of the title's first displayed character
    uint16_t titleWidth;           // displayed title characters (without "#")
    uint16_t x;                    // column of the pull-down's left frame edge
    uint16_t width;                // pull-down width with both frame columns; 0 without items
    uint16_t height;               // pull-down height with both frame rows; 0 without items
    uint16_t current;              // highlighted row from 1 (separators count), 0 before any
    uint16_t currentIndex;         // index into items of row current
    const MenuDefRow* definition;  // the table, row 0
    uint16_t rows;                 // rows after the title up to the end row, separators included
    uint16_t hotkey;               // the title's hotkey letter in upper case, 0 for none
    MenuItem* items;               // room for rows entries, one used per non-separator row; or none
    MKB* prev;                     // ring of the bar, sorted by id
    MKB* next;
};

// One menu bar. All zero at program start.
struct MenuBar {
    MKB* first;            // menu with the lowest identifier, or none
    uint16_t flags;        // MB_ options
    uint16_t bufferCells;  // largest (width + 2) * (height + 1) of the bar's menus
    Cell* image;           // rendered open pull-down; from activation to deactivation
    Cell* saved;           // screen under the open pull-down and its shadow; with image
    Cell* line;            // the 80-cell bar line; allocated at the first generation, kept
};

constexpr uint16_t MB_SCHATTEN = 0x01;  // pull-downs cast a shadow
constexpr uint16_t MB_DOPPELT = 0x02;   // double lines (frame style 15 instead of 0)
constexpr uint16_t MB_PALETTE = 0x1C;   // bits 2-4: palette number the menus draw with
constexpr uint16_t MB_PALETTE_SHIFT = 2;
constexpr uint16_t MB_HILFSTEXTE = 0x20;  // some title or item has a help line (row 24 used)
constexpr uint16_t MB_F1 = 0x40;          // F1 opens the help menu of this bar

// ---- Global menu state (mnueinr) ----

extern MenuBar menuBars[MNU_LEISTEN];
extern uint16_t aktMenuBar;     // active bar, MNU_KEINE at start
extern uint8_t mnuStatus;       // MF_ bits
extern Cell* zeile0Sicherung;   // row 0 before the active bar was drawn, 80 cells
extern Cell* zeile24Sicherung;  // row 24 while menu mode uses it, 80 cells
extern uint16_t titelAbstand;   // blank columns between two titles: 2
extern char markerZeichen;      // shown before a marked item: FBh

constexpr uint8_t MF_MENUE = 0x01;    // menu mode: the menu system owns keyboard and mouse
constexpr uint8_t MF_TITEL = 0x02;    // a title is highlighted
constexpr uint8_t MF_FENSTER = 0x04;  // a pull-down is open
constexpr uint8_t MF_BALKEN = 0x08;   // the highlight bar is on a row of the pull-down

// ---- Input state (mnueinga); zero or none at start ----

extern uint16_t altAllein;             // Alt pressed alone outside menu mode, survives calls
extern uint16_t mnuErster;             // 1 until the first step of menu mode in this call ran
extern MKB* mnuZiel;                   // menu named by the event starting menu mode; none: first
extern MKB* mnuAktuell;                // current menu of menu mode
extern uint16_t altIgnorieren;         // swallow the next Alt release (first step: F10)
extern uint16_t gesicherterCursor[4];  // column, row, start line, end line before menu mode

// ---- Helpers shared by the modules ----

// A separator row: its text is "TRENNER".
bool i_MnuIstTrenner(const MenuDefRow& row);
// Used entries of m's items: its non-separator rows.
uint16_t i_MnuEintraege(const MKB* m);
// The palette the bar's menus draw with (its MB_PALETTE bits; a number above 4 reads as 0).
const Palette& i_MnuPalette(uint16_t bar);

// ---- Operation codes ----

// Type argument of i_MnuTitel, i_MnuFenster, i_MnuBalken, i_MnuNachbar.
constexpr uint16_t MNU_WEG = 0;       // take away / close
constexpr uint16_t MNU_SCHRITT1 = 1;  // i_MnuNachbar: n steps from the given MKB
constexpr uint16_t MNU_RELATIV = 20;  // n steps from the current one (rows: n item rows)
constexpr uint16_t MNU_ABSOLUT = 21;  // the one numbered n (titles: from first; rows: screen row)

// i_MnuBalken results.
constexpr uint16_t BALKEN_OK = 0;
constexpr uint16_t BALKEN_BEREICH = 1;  // row out of range
constexpr uint16_t BALKEN_TRENNER = 2;  // separator row
constexpr uint16_t BALKEN_KEINER = 3;   // no highlight bar to remove

// i_MnuFensterBild.
constexpr uint16_t BILD_ZURUECK = 30;   // put the saved background back
constexpr uint16_t BILD_SICHERN = 31;   // save the background
constexpr uint16_t BILD_ZEICHNEN = 32;  // draw the pull-down

// i_MnuStatusZeile.
constexpr uint16_t STATUS_SICHERN = 400;
constexpr uint16_t STATUS_ZURUECK = 401;

// MnuMarker: argument = 65536 * operation + identifier.
constexpr uint32_t MARKE_LOESCHEN = 0;
constexpr uint32_t MARKE_SETZEN = 1;
constexpr uint32_t MARKE_UMSCHALTEN = 2;
constexpr uint32_t MARKE_ABFRAGEN = 3;
constexpr uint32_t MnuMarkerArg(uint32_t operation, uint16_t id) {
    return operation * 65536u + id;
}

// ---- Registration and removal (mnueinr, mnuentf) ----

// Registers the table on the bar; the table stays the caller's. Bar 10 or more: none, with
// letzterFehler 107.
MKB* MnuEinrichten(uint16_t bar, const MenuDefRow* table);
// Removes all menus of the bar: 1, or 0 with letzterFehler 109 when it has none (107 for
// bar 10 or more).
uint16_t MnuEntfernen(uint16_t bar);
void i_MnuInsList(uint16_t bar, MKB* neu);
void i_MnuSetzeZeiger(MKB* prev, MKB* neu, MKB* next);

// Back to program start: every menu, item array, pull-down buffer, bar line and row buffer
// freed, all bars zero, aktMenuBar MNU_KEINE, mnuStatus 0 (for tests that run more than once).
// The input state of mnueinga is not touched.
void i_MnuNeustart();

// ---- Bar layout and activation (mnuaktiv) ----

// 1 on success or when already active; 0 with 107 (bar >= 10) or 109 (no menus).
uint16_t MnuAktivieren(uint16_t bar);
// Takes the active bar off the screen: 1, or 0 when none is active.
uint16_t i_MnuDeaktivieren();
void i_MnuCalcTitlePos(uint16_t bar);
void i_MnuGenMenuZeile(uint16_t bar, uint16_t mark);
void i_MnuZeileEinblenden(uint16_t bar, uint16_t mark);
void i_MnuZeileZeigen(uint16_t mark);

// ---- Drawing (imnuutil) ----

// *current is the current MKB; it is updated when n selects another one.
uint16_t i_MnuTitel(MKB** current, int16_t n, uint16_t type);
uint16_t i_MnuFenster(MKB** current, int16_t n, uint16_t type);
uint16_t i_MnuBalken(MKB* m, int16_t n, uint16_t type);  // BALKEN_ result
MKB* i_MnuNachbar(MKB* m, int16_t n, uint16_t type);
void i_MnuBalkenZeichnen(MKB* m, uint16_t k, uint16_t on);
void i_MnuFensterBild(MKB* m, uint16_t what);
// Renders width * height cells of the pull-down into buffer; sets the items' hotkey codes.
void i_MnuToBuffer(MKB* m, uint16_t bar, Cell* buffer);
// Renders one separator row at pos; gives the position after it.
Cell* i_MnuTrennerZeile(MKB* m, Cell* pos, uint16_t bar);
void i_MnuVerbinder(MKB* m);
// Forgets the cell that had the focus before a title or item took it, for a program started
// again (i_MnuNeustart).
void i_MnuFokusVergessen();

// ---- Input (mnueinga) ----

// Reads one event for the caller, running menu mode when an event starts it. Needs an
// active bar.
void MnuEingabe(Event* ereignis);
void i_MnuSchritt(Event* ereignis, MKB* menu, uint16_t erster);
MKB* i_MnuIsMenuHK(Event* ereignis);  // may change ereignis->taste to upper case
MKB* i_MnuAufMenutitel(const Event* ereignis);
int16_t i_MnuSucheTaste(MKB* m, uint16_t taste);  // index into items, or -1
void i_MnuStatusZeile(uint16_t what);

// ---- Markers and bar options (mnumark) ----

// 1 when the item's marker is set after the operation, else 0 (0 with 104 for an unknown
// identifier or an operation above 3).
uint16_t MnuMarker(uint32_t argument);
// The MKB holding item id (lowest bar first), with the item's index and the bar; or none.
MKB* i_MnuSucheOption(uint16_t id, uint16_t* index, uint16_t* bar);
uint16_t MnuRahmen(uint16_t bar, uint16_t style);  // style 0 single, 15 double
uint16_t MnuSchatten(uint16_t bar, uint16_t on);
uint16_t MnuHilfeTaste(uint16_t bar, uint16_t value);  // value 2+: query

// ---- Mouse tracking (mnumaus) ----

// Follows the pointer while the left button is held; *m is the current menu. Gives 0.
uint16_t i_MnuMaus(Event* ereignis, MKB** m);
