// Helpers for the menu system's tests: a fresh machine and fatal-error reports checked in a
// child process (the report ends the program).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "input/pc_fixture.h"
#include "menu/menu.h"
#include "platform/pc/host.h"
#include "platform/script/script_host.h"

// Runs tat in the death-test child. The child exits with the program's exit code only when
// the report on the screen shows every expected text; 2 for a missing text, 3 when the
// program did not end at all.
inline void fatalImKind(const pc::ScriptHost& host, const std::function<void()>& tat,
                        const std::vector<std::string>& texte) {
    try {
        tat();
    } catch (const pc::ProgramExit& e) {
        const std::string schirm = host.screen();
        for (const std::string& t : texte) {
            if (schirm.find(t) == std::string::npos) {
                std::fprintf(stderr, "missing \"%s\" in the report:\n%s", t.c_str(),
                             schirm.c_str());
                std::fflush(stderr);
                _exit(2);
            }
        }
        _exit(e.code);
    }
    _exit(3);
}

// The report of SysLaufzeitfehler as its window shows it.
inline std::vector<std::string> bericht(const std::string& funktion, const std::string& modul,
                                        int zeile, const std::string& ursache) {
    return {"Funktion: " + funktion + " in Datei: " + modul + ", Zeile: " + std::to_string(zeile),
            ursache};
}

#define EXPECT_FATAL(host, statement, texte) \
    EXPECT_EXIT(fatalImKind((host), [&] { statement; }, (texte)), ::testing::ExitedWithCode(1), "")

// The ring of a bar along next from first, and along prev from first's predecessor.
inline std::vector<uint16_t> ringVorwaerts(uint16_t bar) {
    std::vector<uint16_t> ids;
    const MKB* erster = menuBars[bar].first;
    if (erster == nullptr) return ids;
    const MKB* m = erster;
    do {
        ids.push_back(m->id);
        m = m->next;
    } while (m != erster && ids.size() < 64);
    return ids;
}

inline std::vector<uint16_t> ringRueckwaerts(uint16_t bar) {
    std::vector<uint16_t> ids;
    const MKB* erster = menuBars[bar].first;
    if (erster == nullptr) return ids;
    const MKB* m = erster->prev;
    do {
        ids.push_back(m->id);
        m = m->prev;
    } while (m != erster->prev && ids.size() < 64);
    return ids;
}
