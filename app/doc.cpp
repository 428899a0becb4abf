// The documentation viewer: the file read whole into a doubly linked list of lines carved out
// of one arena, a page of 21 lines in the large window under the menu bar, two arrows in its
// frame, and printing on LPT1.
#include "app/doc.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/installer.h"
#include "app/menus.h"
#include "app/texts.h"
#include "dialog/dlg.h"
#include "input/event.h"
#include "input/mouse.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/pc/memory.h"
#include "platform/pc/pc.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/video.h"
#include "screen/winaktiv.h"
#include "screen/window.h"
#include "screen/wintext.h"
#include "system/services.h"

namespace {

// The window: rows 1 to 23 under the menu bar; its interior is 78 x 21.
constexpr uint16_t kX = 0, kY = 1, kBreite = 80, kHoehe = 23;
constexpr uint16_t kSpalten = kBreite - 2;
constexpr uint16_t kSeite = kHoehe - 2;  // lines on a page
constexpr uint16_t kBlaettern = 20;      // lines a PgUp or PgDn moves
constexpr uint8_t kTitelAttr = 0x1F, kRahmenAttr = 0x17, kInnenAttr = 0x70;
constexpr auto kTitel = " Informationsdatei "_cp;

// The arrows in the top frame line.
constexpr uint16_t kPfeilZeile = 1, kPfeilHoch = 74, kPfeilRunter = 76;
constexpr uint8_t kLinie = 196;  // ─
constexpr uint8_t kHoch = 24;    // ↑
constexpr uint8_t kRunter = 25;  // ↓

// Ticks a held button waits after the press on an arrow (up 1, down 6) and between repeats.
constexpr uint32_t kSchwelleHoch = 1, kSchwelleRunter = 6, kSchwelleFolge = 1;

constexpr int16_t kWartenX = 10, kWartenY = 5;

// A read yields at most 255 characters; a line never holds more.
constexpr std::size_t kPuffer = 256;
constexpr std::size_t kZeileMax = kPuffer - 1;
constexpr uint16_t kTabStop = 8;

constexpr uint8_t kStatusFehler = 0x01 | 0x08 | 0x20;  // time-out, I/O error, out of paper
constexpr uint8_t kStatusBereit = 0x10 | 0x80;         // selected, not busy

// The viewer's state; one document at a time. The nodes are references into the arena.
struct Viewer {
    uint32_t first = 0;
    uint32_t top = 0;       // on the first row; while loading, the node being filled
    uint32_t shownTop = 0;  // top at the last drawing of the text
    uint32_t last = 0;      // the final empty node
    uint32_t lastPageTop = 0;
    bool printRequest = false;
    bool loaded = false;
    uint32_t schwelle = kSchwelleHoch;  // ticks between steps while an arrow is held
    uint32_t schrittZeit = 0;           // time stamp of the event of the last arrow step
};
Viewer v;
// The document's nodes and texts, freed whole when it is released.
pc::MemArena arena;

DocLine& knoten(uint32_t ref) {
    return *static_cast<DocLine*>(pc::mem_arena_at(arena, ref));
}

const char* text(uint32_t ref) {
    return static_cast<const char*>(pc::mem_arena_at(arena, knoten(ref).text));
}

// The window last created, and whether it was on the window stack when the viewer last
// looked: a program started again in the same process (as the tests do) frees the window of
// the run before, unless the stack had it, whose restart frees what it holds.
Window* fenster = nullptr;
bool fensterAufStapel = false;

void stapelMerken() {
    fensterAufStapel = fenster != nullptr && (fenster->status & WS_AKTIV) != 0;
}

bool aufStapel(const Window* w) {
    for (uint16_t k = 1; k <= windowCount; ++k)
        if (windowStack[k] == w) return true;
    return false;
}

uint16_t markiert(uint16_t item) {
    return MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, item));
}

void markeLoeschen(uint16_t item) {
    if (item != 0) MnuMarker(MnuMarkerArg(MARKE_LOESCHEN, item));
}

// ---------------------------------------------------------------------------------------------
// Moving the page

bool hoch() {
    if (v.top == v.first) return false;
    v.top = knoten(v.top).previous;
    return true;
}

bool runter() {
    if (v.top == v.lastPageTop) return false;
    v.top = knoten(v.top).next;
    return true;
}

// Up to n lines; false when not even one was possible.
bool blaettern(bool (*schritt)(), uint16_t n) {
    bool bewegt = false;
    for (uint16_t i = 0; i < n && schritt(); ++i)
        bewegt = true;
    return bewegt;
}

void nachOderTon(bool bewegt) {
    if (!bewegt) FesterTon();
}

bool aufPfeil(const Event& e) {
    return e.zeile == kPfeilZeile && (e.spalte == kPfeilHoch || e.spalte == kPfeilRunter);
}

void pfeilSchritt(const Event& e, uint32_t schwelle) {
    v.schwelle = schwelle;
    v.schrittZeit = e.zeit;
    nachOderTon(e.spalte == kPfeilHoch ? hoch() : runter());
}

void ereignis(const Event& e) {
    if (e.typ == EVENT_L_PRESS) {
        if (e.zeile == kPfeilZeile && e.spalte == kPfeilHoch) pfeilSchritt(e, kSchwelleHoch);
        if (e.zeile == kPfeilZeile && e.spalte == kPfeilRunter) pfeilSchritt(e, kSchwelleRunter);
        return;
    }
    if (e.typ == EVENT_TASTE) {
        switch (e.taste) {
            case TASTE_F8:
                v.printRequest = true;
                FesterTon();
                break;
            case TASTE_POS1:
                nachOderTon(v.top != v.first);
                v.top = v.first;
                break;
            case TASTE_HOCH:
                nachOderTon(hoch());
                break;
            case TASTE_BILD_HOCH:
                nachOderTon(blaettern(hoch, kBlaettern));
                break;
            case TASTE_ENDE:
                nachOderTon(v.top != v.lastPageTop);
                v.top = v.lastPageTop;
                break;
            case TASTE_RUNTER:
                nachOderTon(runter());
                break;
            case TASTE_BILD_RUNTER:
                nachOderTon(blaettern(runter, kBlaettern));
                break;
            default:
                FesterTon();
                break;
        }
        return;
    }
    // A held button repeats by the clock, whatever event the poll brought.
    if (e.maustasten == 1 && aufPfeil(e) && e.zeit - v.schrittZeit >= v.schwelle)
        pfeilSchritt(e, kSchwelleFolge);
}

// ---------------------------------------------------------------------------------------------
// Reading the file

uint32_t neuerKnoten(uint32_t previous) {
    const uint32_t neu = pc::mem_arena_alloc(arena, sizeof(DocLine), alignof(DocLine));
    if (neu != 0) new (pc::mem_arena_at(arena, neu)) DocLine{0, previous, 0};
    return neu;
}

// Gives the current node a text of laenge characters and appends a node after it: where the
// text goes (its NUL already set), or nullptr, with nothing changed, when the memory has run
// out.
char* zeileAnhaengen(std::size_t laenge) {
    uint32_t teile[2];
    if (!pc::mem_arena_alloc_pair(arena, {laenge + 1, 1}, {sizeof(DocLine), alignof(DocLine)},
                                  teile))
        return nullptr;
    new (pc::mem_arena_at(arena, teile[1])) DocLine{0, v.top, 0};
    DocLine& z = knoten(v.top);
    z.text = teile[0];
    z.next = teile[1];
    v.top = teile[1];
    auto* ziel = static_cast<char*>(pc::mem_arena_at(arena, teile[0]));
    ziel[laenge] = 0;
    return ziel;
}

// Form feed, carriage return and NUL show as one blank each.
constexpr char blank(char c) {
    return c == '\f' || c == '\r' || c == 0 ? ' ' : c;
}

// Whether any of the n characters is one below 14, as tab, form feed, CR and NUL are: ordinary
// text has none, and goes as it is. Sixteen at a time where the machine can, the rest as the
// last sixteen (the ones looked at twice do no harm).
bool steuerzeichen(const char* von, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        const auto unter14 = [&](std::size_t at) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(von + at));
            return _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(13)), b);
        };
        __m128i gefunden = unter14(n - 16);
        for (std::size_t at = 0; at + 16 <= n; at += 16)
            gefunden = _mm_or_si128(gefunden, unter14(at));
        return _mm_movemask_epi8(gefunden) != 0;
    }
#endif
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(von[i]) < 14) return true;
    return false;
}

bool zeileKopieren(const char* inhalt, std::size_t laenge) {
    char* ziel = zeileAnhaengen(laenge);
    if (ziel == nullptr) return false;
    std::memcpy(ziel, inhalt, laenge);
    return true;
}

// One read as list lines: tabs to the next multiple of 8, form feed, carriage return and NUL
// as one blank each, without its final line feed. A read whose tabs take it past 255
// characters goes on in the next list line, from column 0 again, so that nothing is cut off.
// False when the memory has run out.
bool lesenVerarbeiten(const char* gelesen, std::size_t n) {
    if (n > 0 && gelesen[n - 1] == '\n') --n;
    if (!steuerzeichen(gelesen, n)) return zeileKopieren(gelesen, n);
    // Without tabs the read stays as long as it is, its blanks put straight into place.
    if (std::memchr(gelesen, '\t', n) == nullptr) {
        char* ziel = zeileAnhaengen(n);
        if (ziel == nullptr) return false;
        for (std::size_t i = 0; i < n; ++i)
            ziel[i] = blank(gelesen[i]);
        return true;
    }
    char zeile[kZeileMax];
    std::size_t spalte = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = blank(gelesen[i]);
        std::size_t blanks = c == '\t' ? kTabStop - spalte % kTabStop : 0;
        if (spalte == kZeileMax) {
            if (!zeileKopieren(zeile, spalte)) return false;
            spalte = 0;
            if (c == '\t') blanks = kTabStop;
        }
        if (blanks == 0) {
            zeile[spalte++] = c;
            continue;
        }
        // A tab that reaches the end of the line ends with it: the next starts at a tab stop.
        for (; blanks > 0 && spalte < kZeileMax; --blanks)
            zeile[spalte++] = ' ';
    }
    return zeileKopieren(zeile, spalte);
}

}  // namespace

void CreateInfoWindow() {
    // A new run: nothing of an earlier one is shown or loaded.
    DocRelease();
    v = Viewer{};
    if (fenster != nullptr && !fensterAufStapel && !aufStapel(fenster)) WinEntfernen(fenster);
    Window* w = WinEinrichten(kX, kY, kBreite, kHoehe);
    fenster = w;
    fensterAufStapel = false;
    installerState.infoWindow = w;
    if (w == nullptr) return;
    WinTitel(w, kTitel.data(), TITEL_OBEN_LINKS);
    WinFarben(w, kTitelAttr, kRahmenAttr, kInnenAttr);
}

uint16_t DocLoad(const char* path) {
    uint16_t fehler = 0;
    const int datei = pc::dos_open(path, &fehler);
    if (datei < 0) return 0;
    const uint32_t erster = neuerKnoten(0);
    if (erster == 0) {
        pc::dos_close(datei);
        return 0;
    }
    knoten(erster).previous = erster;
    v.first = v.top = erster;
    v.shownTop = 0;

    bool offen = false;  // the last read ended inside a line
    for (;;) {
        const char* puffer = nullptr;
        const std::size_t n = pc::dos_read_line_in_place(datei, kZeileMax, &puffer);
        if (n == 0) break;
        // The line feed of a line that filled the buffer exactly ends that line; it makes no
        // empty one.
        const bool nurZeilenende = offen && n == 1 && puffer[0] == '\n';
        offen = puffer[n - 1] != '\n';
        if (nurZeilenende) continue;
        // Out of memory: the document holds the lines read so far.
        if (!lesenVerarbeiten(puffer, n)) break;
    }
    pc::dos_close(datei);

    v.last = v.top;
    v.top = v.first;
    v.lastPageTop = v.last;
    for (uint16_t i = 0; i < kSeite && v.lastPageTop != v.first; ++i)
        v.lastPageTop = knoten(v.lastPageTop).previous;
    return 1;
}

void DocRelease() {
    pc::mem_arena_free(arena);
    v.first = v.top = v.shownTop = v.last = v.lastPageTop = 0;
}

void DocRedraw() {
    stapelMerken();
    if (v.first == 0) return;
    if (v.printRequest) {
        const uint8_t status = pc::bios_printer_status(0);
        const bool bereit =
            (status & kStatusFehler) == 0 && (status & kStatusBereit) == kStatusBereit;
        if (!bereit) {
            DlgHinweis(noticePrinter, DLG_WARNUNG);
        } else {
            char zeile[kPuffer + 1];
            for (uint32_t z = v.first; z != v.last; z = knoten(z).next) {
                const int l = std::snprintf(zeile, sizeof zeile, "%s\n", text(z));
                pc::dos_write(pc::kHandlePrinter, zeile, static_cast<std::size_t>(l));
            }
            pc::dos_write(pc::kHandlePrinter, "\f", 1);
        }
        v.printRequest = false;
    } else if (v.top != v.shownTop && WinIstOben(installerState.infoWindow)) {
        uint32_t z = v.top;
        for (uint16_t r = 0; r < kSeite && z != v.last; ++r, z = knoten(z).next) {
            WinFuelleZeichen(0, r, kSpalten, 1, ' ');
            WinSchreibe(0, r, text(z));
        }
        WinFokus(0, 0);  // the page's first cell
        v.shownTop = v.top;
    }

    PaletteEinrichten();
    const Palette& p = paletteTabelle[aktPalette < PAL_ANZAHL ? aktPalette : PAL_BLAU];
    const auto normal = static_cast<uint8_t>(p.windowNormal);
    const auto pfeil = static_cast<uint8_t>(p.scrollArrow);
    const bool oben = v.top == v.first, unten = v.top == v.lastPageTop;
    VidFuelleZelle(kPfeilHoch, kPfeilZeile, 1, 1, oben ? kLinie : kHoch, oben ? normal : pfeil);
    VidFuelleZelle(kPfeilRunter, kPfeilZeile, 1, 1, unten ? kLinie : kRunter,
                   unten ? normal : pfeil);
    MausZeigen();
}

uint16_t DocHandleEvent(const char* path, const Event* event) {
    stapelMerken();
    if (path == nullptr) {
        DocRelease();
        v.loaded = false;
        v.printRequest = false;
        return 1;
    }
    if (!v.loaded) {
        DlgWarten(waitLoading, kWartenX, kWartenY);
        const uint16_t geladen = DocLoad(path);
        DlgWarten(nullptr, 0, 0);
        if (!geladen) {
            DlgHinweis(noticeCannotOpen, DLG_WARNUNG);
            return 0;
        }
        DocRedraw();
        v.loaded = true;
        return 1;
    }
    if (event != nullptr) ereignis(*event);
    DocRedraw();
    return 1;
}

void ToggleDocumentation(uint16_t item) {
    InstallerState& s = installerState;
    const auto verbergen = [&] {
        markeLoeschen(s.docOwner);
        s.docOwner = 0;
        DocHandleEvent(nullptr, nullptr);
        if (s.infoWindow != nullptr && (s.infoWindow->status & WS_AKTIV))
            WinVerbergen(s.infoWindow);
        stapelMerken();
        MnuHilfeTaste(INSTALLER_BAR, 1);
    };
    if (item == 0 || item == s.docOwner) {
        verbergen();
        return;
    }
    markeLoeschen(s.docOwner);
    MnuMarker(MnuMarkerArg(MARKE_SETZEN, item));
    s.docOwner = item;

    // The chosen source directory, else the root of the drive the source path names (the
    // current drive when there is none).
    const bool quelle = markiert(ID_SOURCE_DIR) != 0;
    const char laufwerk = s.sourcePath[0];
    if (laufwerk >= 'A' && laufwerk <= 'Z')
        SysLaufwerkSetzen(static_cast<uint16_t>(laufwerk - 'A'));
    // A directory that cannot be entered has no documentation: none from elsewhere is shown.
    pc::DosFind gefunden;
    const bool betreten = pc::dos_chdir(quelle ? s.sourcePath : "\\") == pc::kDosOk;
    if (!betreten || pc::dos_find_first("*.dok", 0, &gefunden) != pc::kDosOk) {
        verbergen();
        DlgHinweis(noticeNoInfoFile, DLG_WARNUNG);
        return;
    }

    char pfad[sizeof s.sourcePath + sizeof gefunden.name + 4];
    const int verzeichnis = static_cast<int>(strnlen(s.sourcePath, sizeof s.sourcePath - 1));
    if (quelle) {
        std::snprintf(pfad, sizeof pfad, "%.*s\\%s", verzeichnis, s.sourcePath, gefunden.name);
    } else {
        std::snprintf(pfad, sizeof pfad, "%c:\\%s", 'A' + SysLaufwerk(), gefunden.name);
    }
    // The path is the window's title and the main loop's argument: one that does not fit
    // cannot be shown.
    if (std::strlen(pfad) >= sizeof s.docPath || s.infoWindow == nullptr) {
        verbergen();
        DlgHinweis(noticeCannotOpen, DLG_WARNUNG);
        return;
    }
    std::memcpy(s.docPath, pfad, std::strlen(pfad) + 1);

    MnuHilfeTaste(INSTALLER_BAR, 0);
    DocHandleEvent(nullptr, nullptr);
    WinTitel(s.infoWindow, s.docPath, TITEL_OBEN_LINKS);
    WinAktivieren(s.infoWindow);
    // A new document starts on a clean page: nothing of an earlier one shows below its end.
    WinFuelleZeichen(0, 0, kSpalten, kSeite, ' ');
    DocHandleEvent(s.docPath, nullptr);
    stapelMerken();
}
