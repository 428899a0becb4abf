/*
 * Checks markers on menu items and the options of a bar. A marker call takes one 32-bit number
 * with the operation in the high word and the item identifier in the low word; the item is
 * searched from the lowest bar upwards and its marker is one bit of its code. Options are flags of
 * the bar itself, so they outlive its menus, while markers go with the records. No test here
 * activates a bar, so the results are read from the records and flags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menus.h"
#include "menu/menu.h"
#include "menu/menu_test_util.h"

namespace {

class MnuMarkTest : public ::testing::Test {
  protected:
    Maschine pc_;
    void SetUp() override {
        MnuEinrichten(0, menuFile);
        MnuEinrichten(0, menuOptions);
        MnuEinrichten(0, menuHelp);
    }
    // Reads the whole code word, so a test can see that the bits beside the marker stay as they
    // were. 0xFFFF reports an identifier that was not found.
    static uint16_t codeVon(uint16_t id) {
        uint16_t index = 0;
        MKB* m = i_MnuSucheOption(id, &index, nullptr);
        return m != nullptr ? m->items[index].code : 0xFFFF;
    }
};

TEST_F(MnuMarkTest, MarkerOperationsByIdentifier) {
    // The result is the marker state after the operation, not before: toggling a cleared item
    // returns 1. The argument 196709 is 3 * 65536 + 101, a query of item 101.
    struct Schritt {
        uint32_t argument;
        uint16_t ergebnis;
    };
    // set, query, clear, query, toggle twice; the argument is 65536 * operation + identifier.
    const std::vector<Schritt> schritte = {
        {1 * 65536 + 101, 1}, {196709, 1},          {101, 0},
        {3 * 65536 + 101, 0}, {2 * 65536 + 101, 1}, {196709, 1},
        {2 * 65536 + 101, 0}, {196709, 0},
    };
    for (const Schritt& s : schritte) {
        // A result of 0 can mean a cleared marker as well as a refusal, so the error word is reset
        // and checked to tell them apart.
        letzterFehler = 0;
        EXPECT_EQ(MnuMarker(s.argument), s.ergebnis) << s.argument;
        EXPECT_EQ(letzterFehler, 0) << s.argument;
    }
    // Only the marker bit of that one item changes; hotkey code and choosable stay.
    EXPECT_EQ(MnuMarker(MnuMarkerArg(MARKE_SETZEN, 306)), 1);
    EXPECT_EQ(codeVon(306), MI_WAEHLBAR | MI_MARKE);
    EXPECT_EQ(codeVon(305), MI_WAEHLBAR);
    EXPECT_EQ(codeVon(31004), MI_WAEHLBAR);  // the last item of the last menu is found too
    EXPECT_EQ(MnuMarker(MnuMarkerArg(MARKE_SETZEN, 31004)), 1);
    EXPECT_EQ(codeVon(31004), MI_WAEHLBAR | MI_MARKE);
}

TEST_F(MnuMarkTest, UnknownIdentifiersAndOperationsChangeNothing) {
    // Sets 302 and leaves 301 clear; both are queried after each refused call, so a change in
    // either direction would be noticed.
    ASSERT_EQ(MnuMarker(MnuMarkerArg(MARKE_SETZEN, 302)), 1);
    struct Fall {
        const char* name;
        uint32_t argument;
    };
    for (const Fall f :
         {Fall{"title 300", 65836}, Fall{"title 31000", 3 * 65536 + 31000},
          Fall{"separator", MnuMarkerArg(MARKE_SETZEN, 0)},
          Fall{"unknown", MnuMarkerArg(MARKE_UMSCHALTEN, 999)},
          Fall{"operation 4", 4 * 65536 + 302}, Fall{"operation 4, clear item", 4 * 65536 + 301},
          Fall{"high operation", 0xFFFF0000u + 302}}) {
        SCOPED_TRACE(f.name);
        letzterFehler = 0;
        EXPECT_EQ(MnuMarker(f.argument), 0);
        EXPECT_EQ(letzterFehler, MNU_FEHLER_WERT);
        EXPECT_EQ(MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, 302)), 1);
        EXPECT_EQ(MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, 301)), 0);
    }
}

TEST_F(MnuMarkTest, SearchFindsTheLowestBarAndItemsWithIdentifierZero) {
    // Identifier 0 as a real item; 101 again on bars 7 and 3.
    const MenuDefRow nullItem[] = {{900, "#Null", nullptr},
                                   {0, TRENNER, nullptr},
                                   {901, "#Erstes", nullptr},
                                   {0, "#Zweites", nullptr},
                                   {0, nullptr, nullptr}};
    MnuEinrichten(7, nullItem);
    MnuEinrichten(7, menuFile);
    MnuEinrichten(3, menuFile);

    // Starts with values that no bar or entry here has, so the checks below pass only if the
    // search wrote both.
    uint16_t index = 99, bar = 99;
    MKB* m = i_MnuSucheOption(0, &index, &bar);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, 900);
    EXPECT_EQ(index, 1);  // the separator has no entry
    EXPECT_EQ(bar, 7);

    m = i_MnuSucheOption(104, &index, &bar);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, menuBars[0].first);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(bar, 0);

    // With bar 0 gone, the lowest bar holding 101 is bar 3. The help menu was registered only on
    // bar 0, so its item can no longer be found at the end.
    MnuEntfernen(0);
    EXPECT_EQ(MnuMarker(MnuMarkerArg(MARKE_SETZEN, 101)), 1);
    EXPECT_EQ(i_MnuSucheOption(101, &index, &bar), menuBars[3].first);
    EXPECT_EQ(bar, 3);
    EXPECT_EQ(menuBars[3].first->items[0].code & MI_MARKE, MI_MARKE);
    EXPECT_EQ(menuBars[7].first->next->items[0].code & MI_MARKE, 0);
    EXPECT_EQ(i_MnuSucheOption(31001, &index, &bar), nullptr);
}

TEST_F(MnuMarkTest, MarkersAreDiscardedWithTheirMenus) {
    ASSERT_EQ(MnuMarker(MnuMarkerArg(MARKE_SETZEN, 303)), 1);
    MnuEntfernen(0);
    letzterFehler = 0;
    EXPECT_EQ(MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, 303)), 0);
    EXPECT_EQ(letzterFehler, MNU_FEHLER_WERT);
    // Registering the same table again builds a new record with cleared markers, so the mark was
    // kept in the record and not in the table.
    MnuEinrichten(0, menuOptions);
    EXPECT_EQ(MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, 303)), 0);
}

// The rows depend on their order: each checks the flags of bar 2, which carry over from row to
// row. "shadow 2" is refused, for example, and keeps MB_SCHATTEN from the row before.
TEST_F(MnuMarkTest, BarOptionsCheckBarThenValue) {
    struct Fall {
        const char* name;
        uint16_t (*op)(uint16_t, uint16_t);
        uint16_t bar, wert, ergebnis, fehler, flags;  // fehler 0: letzterFehler untouched
    };
    const std::vector<Fall> faelle = {
        {"double", MnuRahmen, 2, 15, 1, 0, MB_DOPPELT},
        {"single", MnuRahmen, 2, 0, 1, 0, 0},
        {"style 1", MnuRahmen, 2, 1, 0, MNU_FEHLER_WERT, 0},
        {"bar 10 first", MnuRahmen, 10, 1, 0, MNU_FEHLER_LEISTE, 0},
        {"shadow on", MnuSchatten, 2, 1, 1, 0, MB_SCHATTEN},
        {"shadow 2", MnuSchatten, 2, 2, 0, MNU_FEHLER_WERT, MB_SCHATTEN},
        {"shadow bar 10", MnuSchatten, 10, 2, 0, MNU_FEHLER_LEISTE, MB_SCHATTEN},
        {"shadow off", MnuSchatten, 2, 0, 1, 0, 0},
        {"F1 on", MnuHilfeTaste, 2, 1, 1, 0, MB_F1},
        {"F1 query on", MnuHilfeTaste, 2, 2, 1, 0, MB_F1},
        {"F1 bar 10", MnuHilfeTaste, 10, 1, 0, 0, MB_F1},
        {"F1 off", MnuHilfeTaste, 2, 0, 1, 0, 0},
        {"F1 query off", MnuHilfeTaste, 2, 7, 0, 0, 0},
    };
    const std::string zeile0 = pc_.host.row(0);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // A value none of the rows expects as an error, so it is still there after a success; "F1
        // bar 10" leaves it too, returning 0 without an error.
        letzterFehler = 4711;
        EXPECT_EQ(f.op(f.bar, f.wert), f.ergebnis);
        EXPECT_EQ(letzterFehler, f.fehler != 0 ? f.fehler : 4711);
        EXPECT_EQ(menuBars[2].flags, f.flags);
    }
    EXPECT_EQ(pc_.host.row(0), zeile0);  // nothing is drawn
}

TEST_F(MnuMarkTest, OptionsSurviveRemovalAndRegistration) {
    // The options are set before the bar has any menu. MB_HILFSTEXTE in the final check is not set
    // here; it comes from the registered tables.
    MnuSchatten(5, 1);
    MnuRahmen(5, 15);
    MnuHilfeTaste(5, 1);
    MnuEinrichten(5, menuHelp);
    EXPECT_EQ(MnuEntfernen(5), 1);
    MnuEinrichten(5, menuFile);
    EXPECT_EQ(menuBars[5].flags, MB_SCHATTEN | MB_DOPPELT | MB_F1 | MB_HILFSTEXTE);
}

// The comma expression breaks the second record and then queries 305, one of its items, so the
// search has to reach that record. Even a plain query makes the check.
TEST_F(MnuMarkTest, RecordWithoutItsValidationWordEndsTheProgram) {
    EXPECT_FATAL(pc_.host,
                 (menuBars[0].first->next->magic = 0, MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, 305))),
                 bericht("MnuMarker()", "mnumark", 68, "Zeiger zeigt nicht mehr auf Struktur."));
}

}  // namespace
