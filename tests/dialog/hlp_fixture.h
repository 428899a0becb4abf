// A fresh machine with a patterned screen for the help window and index tests, and pages of
// numbered lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialog/hlp.h"
#include "input/pc_fixture.h"
#include "input/sound.h"
#include "platform/pc/memory.h"
#include "screen/region.h"
#include "screen/winaktiv.h"

class HlpTest : public ::testing::Test {
  protected:
    static constexpr uint8_t kGrundAttr = 0x1E;

    void SetUp() override { start(); }
    void TearDown() override {
        i_WinNeustart();
        pc::mem_fail_nth(0);
        pc::mem_fail_from(0);
        warnAktiv = 1;
        pc_.reset();
    }
    void start(uint32_t startTick = 8 * 65543) {
        i_WinNeustart();
        pc_.reset();
        pc_ = std::make_unique<Maschine>(pc::Config{}, startTick);
        i_WinNeustart();
        pc::mem_fail_nth(0);
        pc::mem_fail_from(0);
        warnAktiv = 1;
        MausInit();
        MausZeigen();
        VidFuelleBild('.', kGrundAttr);
        pc::tone_log_clear();
    }
    pc::ScriptHost& host() const { return pc_->host; }

    // The page's result, or nothing when the script ran out while it was still shown.
    static std::optional<uint16_t> seite(const char* titel, const char* const* zeilen) {
        try {
            return HlpSeite(titel, zeilen);
        } catch (const pc::ScriptEnd&) {
            return std::nullopt;
        }
    }
    static std::optional<uint16_t> index(const HlpEintrag* liste) {
        try {
            return HlpIndex(liste);
        } catch (const pc::ScriptEnd&) {
            return std::nullopt;
        }
    }

    // tauschPuffer exists after the first showing; failing the n-th allocation then hits the
    // dialog's own blocks.
    static void tauschPufferAnlegen() {
        Window* w = WinEinrichten(0, 0, 5, 5);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(WinAktivieren(w), 0);
        WinEntfernen(w);
    }

    // A part of a screen row without its trailing blanks.
    std::string zeile(int y, int x, int breite) const {
        std::string s = pc_->host.row(y, x, breite);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }

    std::unique_ptr<Maschine> pc_;
};

// Lines "Zeile 1" to "Zeile n", ended by nullptr.
struct Zeilen {
    std::vector<std::string> texte;
    std::vector<const char*> liste;
    explicit Zeilen(int n) {
        for (int i = 1; i <= n; ++i)
            texte.push_back("Zeile " + std::to_string(i));
        for (const std::string& t : texte)
            liste.push_back(t.c_str());
        liste.push_back(nullptr);
    }
    const char* const* operator()() const { return liste.data(); }
};
