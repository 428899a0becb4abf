/*
 * Checks how menu tables become records in the ring of a bar and how they are removed again.
 * MnuEinrichten() turns a table into a record with its items, sorts it into the ring by identifier
 * and enlarges the bar's image buffer when needed; MnuEntfernen() releases the records and, once
 * no other bar holds menus, the saved screen rows. The tests compare the ring in both directions,
 * the computed sizes and the count of live blocks. Errors that end the program are caught with
 * EXPECT_FATAL and matched by their message and origin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "menu/menu_test_util.h"
#include "platform/pc/memory.h"

namespace {

// Tables that live as long as the test: a title and one item per text.
struct Tabellen {
    // Records point back to their table, so each table has to stay here as long as the fixture; a
    // deque does not move its elements when it grows at the end.
    std::deque<std::vector<MenuDefRow>> alle;
    // Short strings usually keep their characters inside the object. A vector would move them on
    // growth and leave the pointers from c_str() dangling; a deque leaves them in place.
    std::deque<std::string> texte;

    // Numbers the items from id + 1 and gives separators identifier 0 without using up a number:
    // neu(500, {TRENNER, "x", TRENNER, "#yz"}) yields 500, 0, 501, 0, 502 and the end row.
    const MenuDefRow* neu(uint16_t id, std::vector<const char*> items,
                          const char* titelHilfe = nullptr, const char* itemHilfe = nullptr) {
        std::vector<MenuDefRow> t{{id, "#Titel", titelHilfe}};
        uint16_t n = 1;
        for (const char* text : items) {
            const bool trenner = std::string(text) == TRENNER;
            t.push_back({static_cast<uint16_t>(trenner ? 0 : id + n++), text,
                         trenner ? nullptr : itemHilfe});
        }
        t.push_back({0, nullptr, nullptr});
        alle.push_back(std::move(t));
        return alle.back().data();
    }
    // Copies the text first, so a caller may pass a temporary string.
    const MenuDefRow* ausText(uint16_t id, const std::string& text) {
        texte.push_back(text);
        return neu(id, {texte.back().c_str()});
    }
};

class MnuEinrTest : public ::testing::Test {
  protected:
    Maschine pc_;
    Tabellen tab_;
};

// Goes through all 24 orders of four identifiers. Read as signed 16-bit, 40000 would be -25536 and
// come first, which the expected order rules out.
TEST_F(MnuEinrTest, RingIsSortedForEveryRegistrationOrder) {
    // 40000 is above the signed range: the order is by unsigned identifiers.
    std::vector<uint16_t> ids{100, 300, 31000, 40000};
    std::vector<const MenuDefRow*> tabellen;
    for (uint16_t id : ids)
        tabellen.push_back(tab_.neu(id, {"#Eins"}));
    // Has to begin in ascending order: next_permutation() returns false after the last order in
    // sequence, so another start would skip some.
    std::vector<int> reihenfolge{0, 1, 2, 3};
    do {
        // Empties the ring between orders; otherwise the first registration of the next order
        // would end the program as a duplicate.
        i_MnuNeustart();
        std::string fall;
        for (int i : reihenfolge) {
            MnuEinrichten(0, tabellen[i]);
            fall += std::to_string(ids[i]) + " ";
        }
        EXPECT_EQ(ringVorwaerts(0), ids) << fall;
        EXPECT_EQ(ringRueckwaerts(0), (std::vector<uint16_t>{40000, 31000, 300, 100})) << fall;
    } while (std::next_permutation(reihenfolge.begin(), reihenfolge.end()));

    // A ring of one points to itself.
    i_MnuNeustart();
    MKB* m = MnuEinrichten(3, tabellen[2]);
    EXPECT_EQ(menuBars[3].first, m);
    EXPECT_EQ(m->next, m);
    EXPECT_EQ(m->prev, m);
}

TEST_F(MnuEinrTest, DuplicateIdentifierEndsTheProgram) {
    for (uint16_t doppelt : {100, 300, 31000}) {
        SCOPED_TRACE(doppelt);
        const MenuDefRow* zweite = tab_.neu(doppelt, {"#Zwei"});
        EXPECT_FATAL(
            pc_.host,
            {
                for (uint16_t id : {100, 300, 31000})
                    MnuEinrichten(0, tab_.neu(id, {"#Eins"}));
                MnuEinrichten(0, zweite);
            },
            bericht("i_MnuInsList()", "mnueinr", 224, "Doppelte FensterID"));
    }
}

// After the damage 300 points back to 31000 instead of 100. The new identifier 200 belongs exactly
// between 100 and 300, so inserting it has to notice the mismatch.
TEST_F(MnuEinrTest, BrokenRingEndsTheProgram) {
    EXPECT_FATAL(
        pc_.host,
        {
            for (uint16_t id : {100, 300, 31000})
                MnuEinrichten(0, tab_.neu(id, {"#Eins"}));
            MKB* erster = menuBars[0].first;
            erster->next->prev = erster->prev;  // 300 no longer follows 100
            MnuEinrichten(0, tab_.neu(200, {"#Eins"}));
        },
        bericht("i_MnuSetzeZeiger()", "mnueinr", 272, "Verkettete Liste MKBs zerstört"));
}

// The expected sizes are the longest displayed text plus 5 and the number of rows plus 2. For
// {"abcd", "#abcdef"} that is 6 + 5 = 11 and 2 + 2 = 4.
TEST_F(MnuEinrTest, SizesItemsAndHelpFlagFollowTheTable) {
    struct Fall {
        const char* name;
        std::vector<const char*> items;
        const char* titelHilfe;
        const char* itemHilfe;
        uint16_t rows, width, height, benutzt;
        bool hilfstexte;
    };
    const std::vector<Fall> faelle = {
        // "#" takes no cell: four displayed characters either way.
        {"hash", {"abc", "#abcd", "abcd"}, nullptr, nullptr, 3, 9, 5, 3, false},
        {"longer with hash", {"abcd", "#abcdef"}, nullptr, nullptr, 2, 11, 4, 2, false},
        // A separator is a row but no item, and its seven letters are no width.
        {"separator", {"ab", TRENNER}, nullptr, nullptr, 2, 7, 4, 1, false},
        {"separator first", {TRENNER, "x", TRENNER, "#yz"}, nullptr, nullptr, 4, 7, 6, 2, false},
        {"help on title", {"x"}, "t", nullptr, 1, 6, 3, 1, true},
        {"help on item", {"x"}, nullptr, "i", 1, 6, 3, 1, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Needed because every case reuses identifier 500 on bar 2, and because bufferCells keeps
        // its largest value: 66 from the first case would hide the 45 of "separator".
        i_MnuNeustart();
        const MenuDefRow* t = tab_.neu(500, f.items, f.titelHilfe, f.itemHilfe);
        MKB* m = MnuEinrichten(2, t);
        EXPECT_EQ(m->magic, MNU_KENNUNG);
        EXPECT_EQ(m->id, 500);
        EXPECT_EQ(m->definition, t);
        EXPECT_EQ(m->rows, f.rows);
        EXPECT_EQ(m->width, f.width);
        EXPECT_EQ(m->height, f.height);
        EXPECT_EQ(i_MnuEintraege(m), f.benutzt);
        EXPECT_EQ((menuBars[2].flags & MB_HILFSTEXTE) != 0, f.hilfstexte);
        EXPECT_EQ(menuBars[2].bufferCells, (f.width + 2) * (f.height + 1));
        EXPECT_EQ(m->current, 0);
        EXPECT_EQ(m->hotkey, 0);  // set by the layout at activation
        // Entries in row order, every one choosable, no marker, no hotkey yet.
        std::vector<uint16_t> erwartet;
        for (uint16_t k = 1; k <= m->rows; ++k) {
            if (!i_MnuIstTrenner(t[k])) erwartet.push_back(t[k].id);
        }
        std::vector<uint16_t> ids;
        for (uint16_t i = 0; i < f.benutzt; ++i) {
            ids.push_back(m->items[i].id);
            EXPECT_EQ(m->items[i].code, MI_WAEHLBAR) << i;
        }
        EXPECT_EQ(ids, erwartet);
    }
}

TEST_F(MnuEinrTest, MenuWithoutItemsHasNoPullDownAndKeepsTheBuffer) {
    MnuEinrichten(0, tab_.neu(100, {"#Treiber kopieren"}));
    MnuEinrichten(0, tab_.neu(300, {"ab"}));  // smaller: the largest stays
    // "Treiber kopieren" shows 16 characters, so width 21 and height 3, which makes 23 * 4 = 92
    // cells. The second menu would need only 9 * 4 = 36.
    const uint16_t zellen = (21 + 2) * (3 + 1);
    EXPECT_EQ(menuBars[0].bufferCells, zellen);

    const long vorher = pc::mem_live_blocks();
    // A title directly followed by the end row. The record is still allocated and sorted into the
    // ring, but there are no items to allocate.
    const MenuDefRow leer[] = {{200, "#Leer", nullptr}, {0, nullptr, nullptr}};
    MKB* m = MnuEinrichten(0, leer);
    EXPECT_EQ(pc::mem_live_blocks(), vorher + 1);  // the record alone
    EXPECT_EQ(m->rows, 0);
    EXPECT_EQ(m->width, 0);
    EXPECT_EQ(m->height, 0);
    EXPECT_EQ(m->items, nullptr);
    EXPECT_EQ(menuBars[0].bufferCells, zellen);
    EXPECT_EQ(ringVorwaerts(0), (std::vector<uint16_t>{100, 200, 300}));
}

TEST_F(MnuEinrTest, MenuRegisteredOnTheActiveBarGetsRoomForItsPullDown) {
    VidFuelleBild(219, 0x01);
    MnuSchatten(0, 1);
    MKB* klein = MnuEinrichten(0, tab_.neu(100, {"#Eins"}));
    ASSERT_EQ(MnuAktivieren(0), 1);
    const std::string leer = pc_.host.screen(true);
    // Registered while the small pull-down is open: its background must survive.
    i_MnuFenster(&klein, 0, MNU_ABSOLUT);
    const std::string text(40, 'y');
    MKB* gross = MnuEinrichten(0, tab_.neu(200, std::vector<const char*>(15, text.c_str())));
    // Forty letters and 15 rows make a frame of 45 by 17, or 846 cells against 44 for the small
    // menu, so the buffer must grow while it holds the saved background.
    EXPECT_EQ(menuBars[0].bufferCells, (45 + 2) * (17 + 1));
    i_MnuFenster(&klein, 0, MNU_WEG);
    EXPECT_EQ(pc_.host.screen(true), leer);

    // The larger one is reached along the ring before the bar is laid out again.
    i_MnuFenster(&klein, 1, MNU_RELATIV);
    ASSERT_EQ(klein, gross);
    // The frame begins at row 1 and is 17 high, so its bottom edge lies in row 17.
    EXPECT_EQ(pc_.host.row(17, gross->x, 2), "└─");
    i_MnuFenster(&gross, 0, MNU_WEG);
    EXPECT_EQ(pc_.host.screen(true), leer);

    // The record, its items, then the grown image.
    const MenuDefRow* groesser = tab_.neu(300, std::vector<const char*>(16, text.c_str()));
    EXPECT_FATAL(pc_.host, (pc::mem_fail_nth(3), MnuEinrichten(0, groesser)),
                 (std::vector<std::string>{"Speicherplatz konnte nicht allokiert werden.",
                                           "MnuEinrichten()", "mnueinr"}));
}

TEST_F(MnuEinrTest, PullDownThatCannotFitOnTheScreenIsRefused) {
    // 21 rows and 73 displayed characters still fit: height 23 and width 78.
    std::vector<const char*> einundzwanzig(20, "x");
    const std::string text73 = "#" + std::string(73, 'a');
    einundzwanzig.push_back(text73.c_str());
    MKB* m = MnuEinrichten(0, tab_.neu(100, einundzwanzig));
    EXPECT_EQ(m->height, 23);
    EXPECT_EQ(m->width, 78);

    EXPECT_FATAL(pc_.host, MnuEinrichten(1, tab_.neu(100, std::vector<const char*>(22, "x"))),
                 (std::vector<std::string>{"Initialisiertes Menü ist in der Höhe zu groß.",
                                           "MnuEinrichten()", "mnueinr"}));
    EXPECT_FATAL(pc_.host, MnuEinrichten(1, tab_.ausText(100, std::string(74, 'a'))),
                 (std::vector<std::string>{"Menüoption ist zu lang.", "MnuEinrichten()"}));
}

TEST_F(MnuEinrTest, NoMemoryForTheRecordOrItsItemsEndsTheProgram) {
    const MenuDefRow* t = tab_.neu(100, {"#Eins"});
    const std::string keinSpeicher = "Speicherplatz konnte nicht allokiert werden.";
    // The failure is armed inside the checked expression, directly before the call, so the count
    // starts with the record; the second allocation is for the items.
    EXPECT_FATAL(pc_.host, (pc::mem_fail_nth(1), MnuEinrichten(0, t)),
                 bericht("MnuEinrichten()", "mnueinr", 72, keinSpeicher));
    EXPECT_FATAL(pc_.host, (pc::mem_fail_nth(2), MnuEinrichten(0, t)),
                 bericht("MnuEinrichten()", "mnueinr", 139, keinSpeicher));
}

TEST_F(MnuEinrTest, RemovingTheActiveBarRestoresRowZeroAndFreesEverything) {
    VidSchreibe(0, 0, "vorher");
    const std::string zeile0 = pc_.host.row(0);
    const long vorher = pc::mem_live_blocks();
    for (uint16_t id : {31000, 100, 300})
        MnuEinrichten(0, tab_.neu(id, {"#Eins", TRENNER, "#Zwei"}, "hilfe"));
    MnuSchatten(0, 1);
    ASSERT_EQ(MnuAktivieren(0), 1);
    EXPECT_NE(pc_.host.row(0), zeile0);

    EXPECT_EQ(MnuEntfernen(0), 1);
    EXPECT_EQ(pc_.host.row(0), zeile0);
    EXPECT_EQ(aktMenuBar, MNU_KEINE);
    EXPECT_EQ(menuBars[0].first, nullptr);
    EXPECT_EQ(menuBars[0].image, nullptr);
    EXPECT_EQ(menuBars[0].saved, nullptr);
    EXPECT_EQ(zeile0Sicherung, nullptr);
    EXPECT_EQ(zeile24Sicherung, nullptr);
    // Only the bar line is kept, with the options for menus registered later.
    ASSERT_NE(menuBars[0].line, nullptr);
    // Counted from before the registrations: records, items, image and row buffers are gone, and
    // the one block left is the line asserted above.
    EXPECT_EQ(pc::mem_live_blocks(), vorher + 1);
    EXPECT_EQ(menuBars[0].flags, MB_SCHATTEN | MB_HILFSTEXTE);

    letzterFehler = 0;
    EXPECT_EQ(MnuEntfernen(0), 0);
    EXPECT_EQ(letzterFehler, MNU_FEHLER_LEER);
    i_MnuNeustart();
    EXPECT_EQ(pc::mem_live_blocks(), vorher);
}

TEST_F(MnuEinrTest, RowBuffersStayWhileAnotherBarHoldsMenus) {
    MnuEinrichten(0, tab_.neu(100, {"#Eins"}, "hilfe"));
    // The same identifier is accepted twice because each bar has its own ring.
    MnuEinrichten(4, tab_.neu(100, {"#Eins"}, "hilfe"));
    ASSERT_EQ(MnuAktivieren(4), 1);
    const std::string leiste = pc_.host.row(0);

    EXPECT_EQ(MnuEntfernen(0), 1);  // not the active bar: the screen stays
    EXPECT_EQ(aktMenuBar, 4);
    EXPECT_EQ(pc_.host.row(0), leiste);
    // Both row buffers are shared by the bars; they go only when the last bar with menus is
    // removed, as the second half shows.
    EXPECT_NE(zeile0Sicherung, nullptr);
    EXPECT_NE(zeile24Sicherung, nullptr);

    EXPECT_EQ(MnuEntfernen(4), 1);
    EXPECT_EQ(zeile0Sicherung, nullptr);
    EXPECT_EQ(zeile24Sicherung, nullptr);
}

// Damages the second of three records, so MnuEntfernen() has to check the word on its way along
// the ring and not just in the first record.
TEST_F(MnuEinrTest, RemovingARecordWithoutItsValidationWordEndsTheProgram) {
    EXPECT_FATAL(
        pc_.host,
        {
            for (uint16_t id : {100, 300, 31000})
                MnuEinrichten(0, tab_.neu(id, {"#Eins"}));
            menuBars[0].first->next->magic = 0;
            MnuEntfernen(0);
        },
        bericht("MnuEntfernen()", "mnuentf", 84, "Zeiger zeigt nicht mehr auf Struktur."));
}

TEST_F(MnuEinrTest, BarNumbersAboveNineAreRefused) {
    const long vorher = pc::mem_live_blocks();
    // 10 is the first number past the bars 0 to 9 and 65535 the largest a uint16_t holds. The
    // block count at the end shows that a refused call leaves nothing allocated.
    for (uint16_t bar : {10, 1000, 65535}) {
        SCOPED_TRACE(bar);
        letzterFehler = 0;
        EXPECT_EQ(MnuEinrichten(bar, tab_.neu(100, {"#Eins"})), nullptr);
        EXPECT_EQ(letzterFehler, MNU_FEHLER_LEISTE);
        letzterFehler = 0;
        EXPECT_EQ(MnuEntfernen(bar), 0);
        EXPECT_EQ(letzterFehler, MNU_FEHLER_LEISTE);
    }
    EXPECT_EQ(pc::mem_live_blocks(), vorher);
}

}  // namespace
