// The installer's texts against the limits of the windows and boxes that show them, and the
// fixed lines of the opening screens and the notices whose wording is the program's own.
#include "app/texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"

namespace {

// Copies a list up to its null pointer, which is not counted; empty strings count as lines. The
// texts stay in CP437, one byte per screen cell, so size() on the result is a width in columns.
std::vector<std::string> zeilenVon(const char* const* zeilen) {
    std::vector<std::string> out;
    for (; *zeilen != nullptr; ++zeilen)
        out.emplace_back(*zeilen);
    return out;
}

// For comparing with the UTF-8 literals here and for readable failure messages. Widths have to be
// measured before this conversion: "ü" is one byte in CP437 but two in UTF-8.
std::string utf8(const std::string& cp437) {
    return pc::cp437_to_utf8(cp437);
}

// One help page with the title expected for it; name just labels failures.
struct Seite {
    const char* name;
    const TextPage* seite;
    const char* titel;  // UTF-8
};
// The page test walks this table, so a page that is not entered here is not measured.
const Seite kSeiten[] = {
    {"pageUsage", &pageUsage, "Hilfe für Bedienung des Programmes"},
    {"pageKeys", &pageKeys, "Hilfe für Tastenbelegung"},
    {"pageReadInfo", &pageReadInfo, "Hilfe für Info lesen"},
    {"pageCopyDriver", &pageCopyDriver, "Hilfe für Treiber kopieren"},
    {"pageFloppy", &pageFloppy, "Hilfe für Auswahl des Diskettenlaufwerkes"},
    {"pageHardDisk", &pageHardDisk, "Hilfe für Auswahl des Festplattenlaufwerkes"},
    {"pageSourceDir", &pageSourceDir, "Hilfe für Auswahl des Quellverzeichnisses"},
    {"pageTargetDir", &pageTargetDir, "Hilfe für Auswahl des Zielverzeichnisses"},
};

TEST(InstallerTextsTest, EveryPageFitsTheHelpWindow) {
    for (const Seite& s : kSeiten) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(utf8(s.seite->titel), s.titel);
        EXPECT_LE(std::strlen(s.seite->titel), 52u);
        const auto zeilen = zeilenVon(s.seite->zeilen);
        EXPECT_FALSE(zeilen.empty());
        for (const std::string& z : zeilen)
            EXPECT_LE(z.size(), 53u) << utf8(z);
    }
}

// A notice box: lines m wide and n high give a window of m + 4 x n + 6 at
// ((80 - m) / 2 - 2, (24 - n) / 2 - 2); it and its shadow (two columns right, one row down)
// stay on the screen.
void passtAlsHinweis(const char* name, const char* const* liste) {
    // For 12 lines of 63 columns, x = 17 / 2 - 2 = 6 and y = 12 / 2 - 2 = 4; with the shadow the
    // box ends at 6 + 63 + 6 = 75 and 4 + 12 + 7 = 23, inside 80 x 25. With the rounding of both
    // divisions the largest notice that passes has 17 lines of 73 columns.
    SCOPED_TRACE(name);
    const auto zeilen = zeilenVon(liste);
    // Leaves this helper alone; the caller goes on with its next notice.
    ASSERT_FALSE(zeilen.empty());
    int m = 0;
    for (const std::string& z : zeilen)
        m = std::max(m, static_cast<int>(z.size()));
    const int n = static_cast<int>(zeilen.size());
    const int x = (80 - m) / 2 - 2, y = (24 - n) / 2 - 2;
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + m + 4 + 2, 80);
    EXPECT_LE(y + n + 6 + 1, 25);
}

TEST(InstallerTextsTest, EveryNoticeFitsItsBox) {
    const struct {
        const char* name;
        const char* const* zeilen;
    } hinweise[] = {
        {"noticeCancelled", noticeCancelled},
        {"noticeAbout", noticeAbout},
        {"noticeHotline", noticeHotline},
        {"noticeCannotOpen", noticeCannotOpen},
        {"noticePrinter", noticePrinter},
        {"noticeNoInfoFile", noticeNoInfoFile},
        {"noticeSourceNeedsFloppy", noticeSourceNeedsFloppy},
        {"noticeTargetNeedsDisk", noticeTargetNeedsDisk},
        {"noticeCopyPreconditions", noticeCopyPreconditions},
        {"noticeNoDriverFile", noticeNoDriverFile},
        {"noticeNoDirectories", noticeNoDirectories},
        {"noticeCommandTooLong", noticeCommandTooLong},
    };
    for (const auto& h : hinweise)
        passtAlsHinweis(h.name, h.zeilen);
    // The wait box: m + 6 x n + 4, placed no further right than 72 - m.
    const auto warten = zeilenVon(waitLoading);
    // At its rightmost place, 72 - m, a box of m + 6 columns ends at 78 and leaves two for the
    // shadow. The check below therefore allows m up to 72, where that place is column 0.
    ASSERT_EQ(warten.size(), 2u);
    for (const std::string& z : warten)
        EXPECT_LE(z.size() + 6, 78u);
}

TEST(InstallerTextsTest, TheAboutNoticeHasTwelveLinesOfSixtyThreeWithItsFixedLines) {
    const auto zeilen = zeilenVon(noticeAbout);
    ASSERT_EQ(zeilen.size(), 12u);
    for (const std::string& z : zeilen)
        EXPECT_EQ(z.size(), 63u) << utf8(z);
    // Compared whole, as this line does not follow the centring rule below: its 46 characters have
    // 9 blanks before and 8 after.
    EXPECT_EQ(utf8(zeilen[8]), "         Installationsprogramm für KALDO Druckertreiber        ");
    EXPECT_EQ(zeilen[6], std::string(63, ' '));
    EXPECT_EQ(zeilen[7], std::string(63, ' '));
    EXPECT_NE(zeilen[9].find("KALDO"), std::string::npos);
    EXPECT_NE(zeilen[9].find("1993"), std::string::npos);
    EXPECT_NE(zeilen[10].find("Version 1.6 10/93"), std::string::npos);
    // Lines 1-5 draw the initials in box-drawing characters (B3h-DAh) and blanks only.
    for (int i = 0; i < 5; ++i) {
        // Set by the first character that is not blank, so that a line of blanks, which the range
        // check would let through, still fails.
        bool gezeichnet = false;
        for (const char c : zeilen[i]) {
            // Plain char may be signed; without the cast B3h would compare as a negative number
            // and fall below the range.
            const auto b = static_cast<uint8_t>(c);
            EXPECT_TRUE(b == ' ' || (b >= 0xB3 && b <= 0xDA)) << i << ": " << int{b};
            gezeichnet |= b != ' ';
        }
        EXPECT_TRUE(gezeichnet) << i;
    }
    // Text centred: as many blanks before as after, one more after at most.
    for (int i : {5, 9, 10, 11}) {
        const std::string& z = zeilen[i];
        const auto vorn = z.find_first_not_of(' ');
        const auto hinten = z.size() - 1 - z.find_last_not_of(' ');
        // A text of 45 characters in 63 columns needs 9 blanks on both sides; one of 46 needs 8
        // before and 9 after. A line of blanks fails, since neither search finds anything.
        EXPECT_TRUE(hinten == vorn || hinten == vorn + 1) << utf8(z);
    }
}

TEST(InstallerTextsTest, TheHotlineNoticeGivesNumbersKeptFreeForFiction) {
    const auto zeilen = zeilenVon(noticeHotline);
    ASSERT_EQ(zeilen.size(), 15u);
    for (const std::string& z : zeilen)
        EXPECT_LE(z.size(), 66u) << utf8(z);
    EXPECT_EQ(utf8(zeilen[10]), "Bei eventuellen Rückfragen wenden Sie sich bitte an: ");
    for (int i : {2, 6, 9, 11})
        EXPECT_EQ(zeilen[i], "") << i;
    // Every telephone and telefax number is one of 030 23125 000-999; the telex has six digits
    // and its answerback.
    const std::regex nummer(R"((Telefon|Telefax)\s+(\S.*?)(\s{2,}|$))");
    // Matched against the whole captured number, so extra digits or an extension behind it fail as
    // well.
    const std::regex frei(R"(030 / 23125 \d{3})");
    int nummern = 0;
    for (const std::string& z : zeilen) {
        // A line may hold more than one number. The lazy second group stops at two or more blanks
        // or at the end of the line, so entries standing side by side are found as separate
        // matches.
        for (auto it = std::sregex_iterator(z.begin(), z.end(), nummer);
             it != std::sregex_iterator(); ++it) {
            EXPECT_TRUE(std::regex_match((*it)[2].str(), frei)) << z;
            ++nummern;
        }
    }
    // Without this count the loop would pass even if the pattern found nothing.
    EXPECT_EQ(nummern, 5);  // commercial, software, technical; the maker's telephone and fax
    EXPECT_TRUE(std::regex_search(zeilen[14], std::regex(R"(Telex \d{6} kaldo d$)")));
    EXPECT_NE(utf8(zeilen[7]).find("Montag bis Donnerstag   08.30 bis 17.15"), std::string::npos);
    EXPECT_NE(utf8(zeilen[8]).find("Freitag                 08.30 bis 16.00"), std::string::npos);
}

TEST(InstallerTextsTest, TheUsagePageHasItsFixedFirstAndLastLines) {
    const auto zeilen = zeilenVon(pageUsage.zeilen);
    ASSERT_EQ(zeilen.size(), 57u);
    EXPECT_EQ(zeilen[0], "Vorgehensweise zum Kopieren eines oder mehrerer");
    EXPECT_EQ(zeilen[1], "Treiber von Diskette auf Festplatte:");
    EXPECT_EQ(zeilen[54], "Zu den jeweiligen Funktionen erhalten Sie mit der");
    EXPECT_EQ(zeilen[55], "Funktionstaste F1 einen Hilfstext angezeigt.");
    EXPECT_EQ(zeilen[56], "");
    // The second way lists the four options of the menu "Optionen", one per line with "■".
    std::vector<std::string> optionen;
    for (const std::string& z : zeilen) {
        const std::string u = utf8(z);
        // The mark takes three bytes in UTF-8 and the blank one, hence + 4. Whatever follows up to
        // the end of the line is taken, including trailing blanks.
        if (u.find("■ ") != std::string::npos) optionen.push_back(u.substr(u.find("■ ") + 4));
    }
    EXPECT_EQ(optionen,
              (std::vector<std::string>{"Diskette", "Festplatte", "Quellverzeichnis Diskette",
                                        "Zielverzeichnis Festplatte"}));
}

// Order matters: row i of the table is compared with helpTopics[i]. Topics 500 and 501 are listed
// in the index but have no page, so PageOfTopic gives null for them just as for an unknown number.
TEST(InstallerTextsTest, TheIndexTopicsAndTheirPages) {
    const struct {
        const char* text;
        uint16_t kennung;
        const TextPage* seite;
    } erwartet[] = {
        {" ■  Dokumentation lesen", 3003, &pageReadInfo},
        {" ■  Treiber kopieren", 3002, &pageCopyDriver},
        {" ■  Betriebssystem", 501, nullptr},
        {" ■  Diskette auswählen", 3004, &pageFloppy},
        {" ■  Festplatte auswählen", 3005, &pageHardDisk},
        {" ■  Quellverzeichnis festlegen", 3006, &pageSourceDir},
        {" ■  Zielverzeichnis festlegen", 3007, &pageTargetDir},
        {" ■  Farbpalette wählen", 500, nullptr},
        {" ■  Tastaturbelegung", 3001, &pageKeys},
    };
    int i = 0;
    for (const auto& e : erwartet) {
        SCOPED_TRACE(e.text);
        // Ends the test when the list is shorter than the table, before the null text reaches
        // strlen or the conversion.
        ASSERT_NE(helpTopics[i].text, nullptr);
        EXPECT_EQ(utf8(helpTopics[i].text), e.text);
        EXPECT_LE(std::strlen(helpTopics[i].text), 52u);
        EXPECT_EQ(helpTopics[i].kennung, e.kennung);
        EXPECT_EQ(PageOfTopic(e.kennung), e.seite);
        ++i;
    }
    // A null text ends the list, directly after the last expected topic.
    EXPECT_EQ(helpTopics[i].text, nullptr);
    EXPECT_EQ(PageOfTopic(0), nullptr);
    // 3008 is one past the highest page number in the table.
    EXPECT_EQ(PageOfTopic(3008), nullptr);
}

}  // namespace
