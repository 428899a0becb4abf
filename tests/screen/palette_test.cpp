/*
 * Checks how the display mode leads to a palette, and the contents of the palette table. The
 * fixture starts an emulated PC as a colour or monochrome machine and puts the screen variables
 * back to their start state. The tests then call PaletteEinrichten and read its result from the
 * globals aktPalette and videoModus. The table test needs no PC: it compares paletteTabelle with a
 * written-out copy and also pins the field order of Palette.
 */
#include "screen/palette.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/video.h"

namespace {

class PaletteTest : public ::testing::Test {
  protected:
    // Not run from SetUp, because each test picks its display. The PC is reset before the two
    // restarts, which clear globals that would otherwise carry over from an earlier start.
    void start(bool mono) {
        pc::Config config;
        config.mono = mono;
        config.mouse = false;
        pc::reset(config, host_);
        i_VidNeustart();
        i_PaletteNeustart();
    }
    void TearDown() override { pc::shutdown(); }
    pc::ScriptHost host_;
};

TEST_F(PaletteTest, FirstChoiceFollowsTheDisplay) {
    struct Fall {
        bool mono;
        uint16_t modus, palette;
    };
    for (const Fall f : {Fall{false, 3, PAL_BLAU}, Fall{true, 7, PAL_MONO}}) {
        start(f.mono);
        // 1000 is neither of the expected modes 3 and 7, so the checks below can pass only if the
        // call stored a mode.
        EXPECT_EQ(aktPalette, 1000);
        EXPECT_EQ(videoModus, 1000);
        PaletteEinrichten();
        EXPECT_EQ(videoModus, f.modus);
        EXPECT_EQ(aktPalette, f.palette);
    }
}

TEST_F(PaletteTest, RunsOnceAndKeepsAChosenPalette) {
    start(false);
    // On a colour display the first call would otherwise choose PAL_BLAU. It still has to record
    // the mode, but must leave this palette alone.
    aktPalette = PAL_KOBALT;  // chosen before the first call
    PaletteEinrichten();
    EXPECT_EQ(videoModus, 3);
    EXPECT_EQ(aktPalette, PAL_KOBALT);

    // A later mode change or reset of the number is not looked at again.
    VidSetzeModus(7);
    aktPalette = PAL_UNBESTIMMT;
    PaletteEinrichten();
    EXPECT_EQ(videoModus, 3);
    EXPECT_EQ(aktPalette, PAL_UNBESTIMMT);
}

// The slot table as it reads by slot, one column per palette (blau, weiss, kobalt, schwarz,
// monochrom).
TEST(PaletteTableTest, SlotValuesOfTheFivePalettes) {
    struct Slot {
        // The member pointer reads the same field from whichever palette is asked for; the offset
        // serves only the order check.
        uint16_t Palette::*feld;
        std::size_t offset;
        uint16_t werte[5];
    };
    const Slot slots[] = {
        {&Palette::menuBar, offsetof(Palette, menuBar), {0x70, 0x70, 0x30, 0x70, 0x70}},
        {&Palette::menuBarSelected,
         offsetof(Palette, menuBarSelected),
         {0x4F, 0x0F, 0x1F, 0x07, 0x07}},
        {&Palette::menuBarHotkey, offsetof(Palette, menuBarHotkey), {0x71, 0x74, 0x34, 0x71, 0x07}},
        {&Palette::menuNormal, offsetof(Palette, menuNormal), {0x70, 0x70, 0x30, 0x70, 0x07}},
        {&Palette::menuSelected, offsetof(Palette, menuSelected), {0x4F, 0x0F, 0x1F, 0x0F, 0x70}},
        {&Palette::menuSelectedDisabled,
         offsetof(Palette, menuSelectedDisabled),
         {0x47, 0x07, 0x17, 0x07, 0x78}},
        {&Palette::menuDisabled, offsetof(Palette, menuDisabled), {0x78, 0x78, 0x38, 0x78, 0x07}},
        {&Palette::menuHotkey, offsetof(Palette, menuHotkey), {0x71, 0x74, 0x34, 0x71, 0x0F}},
        {&Palette::statusLine, offsetof(Palette, statusLine), {0x71, 0x70, 0x30, 0x70, 0x70}},
        {&Palette::windowNormal, offsetof(Palette, windowNormal), {0x17, 0x70, 0x70, 0x70, 0x07}},
        {&Palette::windowAccent, offsetof(Palette, windowAccent), {0x06, 0x17, 0x30, 0x0F, 0x07}},
        {&Palette::dialogTitleBar,
         offsetof(Palette, dialogTitleBar),
         {0x70, 0x70, 0x70, 0x70, 0x70}},
        {&Palette::dialogTitle, offsetof(Palette, dialogTitle), {0x07, 0x70, 0x30, 0x0F, 0x70}},
        {&Palette::scrollArrow, offsetof(Palette, scrollArrow), {0x1C, 0x70, 0x71, 0x74, 0x0F}},
        {&Palette::dialogHotkey, offsetof(Palette, dialogHotkey), {0x1F, 0x74, 0x71, 0x74, 0x0F}},
        {&Palette::warningBox, offsetof(Palette, warningBox), {0x60, 0x60, 0x60, 0x60, 0x78}},
        {&Palette::errorBox, offsetof(Palette, errorBox), {0x4F, 0x4F, 0x4F, 0x4F, 0x70}},
        {&Palette::alertButton, offsetof(Palette, alertButton), {0x1F, 0x1F, 0x1F, 0x1F, 0x0F}},
    };
    // With 18 rows at consecutive offsets, this size means that no field is left out. A new field
    // stops the build until the table here gets its row.
    static_assert(sizeof(Palette) == 18 * sizeof(uint16_t));
    for (std::size_t s = 0; s < std::size(slots); ++s) {
        // Slot index 9, windowNormal, has to lie at byte 18; the message counts from 1 and calls
        // it slot 10.
        EXPECT_EQ(slots[s].offset, s * sizeof(uint16_t)) << "slot " << s + 1 << " out of order";
        for (uint16_t p = 0; p < PAL_ANZAHL; ++p) {
            // The palette number is also the column in werte, so PAL_ANZAHL must not exceed the
            // five columns.
            EXPECT_EQ(paletteTabelle[p].*slots[s].feld, slots[s].werte[p])
                << "slot " << s + 1 << ", palette " << p;
        }
    }
}

}  // namespace
