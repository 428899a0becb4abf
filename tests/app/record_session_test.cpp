// The record of installations from the screen's "Treiber kopieren": the entry a copy appends
// (each file the archive wrote, with the size and SHA-256 sha256sum gives, the folders it
// made, read back by Python's json module), --installed's list, and --uninstall: unchanged
// files removed, a changed one kept and named, a link planted under a recorded name never
// followed, emptied folders removed, the removal recorded and a second one refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "app/menus.h"
#include "input/pc_fixture.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_install.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/winaktiv.h"
#include "tests/test_text.h"

namespace {

namespace fs = std::filesystem;
using namespace installer_test;

const std::string kEndeText = "Kopiervorgang beendet, bitte drücken Sie eine Taste.";
const std::string kFehlerText = "Fehler beim Kopieren aufgetreten!";

// "size sha256" of a file as wc and sha256sum give them.
std::string groesseUndHash(const fs::path& p) {
    const std::string hash =
        test_text::command_output("sha256sum '" + p.string() + "'").substr(0, 64);
    return std::to_string(fs::file_size(p)) + " " + hash;
}

// An entry of the record as Python's json module reads it: its fields one a line, each file
// as "path size sha256".
std::string eintrag(const fs::path& record, int zeile) {
    const std::string py =
        "import json,sys\n"
        "e=json.loads(open(sys.argv[1],encoding='utf-8').read().splitlines()[int(sys.argv[2])])\n"
        "print(e['kind'],e.get('n'),e.get('undoes'))\n"
        "for k in ['folder','application','archive','target','host','status']: print(e.get(k))\n"
        "for f in sorted(e.get('files',[]),key=lambda f:f['path']):\n"
        "  print(f['path'],f['size'],f['sha256'])\n"
        "print('folders',*e.get('folders',[]))\n"
        "print('removed',*sorted(e.get('removed',[])))\n"
        "for k in e.get('kept',[]): print('kept',k['path'],k['why'])\n"
        "print('folders_removed',*e.get('folders_removed',[]))\n";
    std::ofstream(record.parent_path() / "lies.py") << py;
    return test_text::command_output("python3 '" + (record.parent_path() / "lies.py").string() +
                                     "' '" + record.string() + "' " + std::to_string(zeile));
}

class RecordSessionTest : public ::testing::Test {
  protected:
    RecordSessionTest() : pc_(config()) {
        i_WinNeustart();
        eingabeNeustart();
        starten(pc_.host, "C:\\INSTALL.EXE");
        fs::create_directories(pfad("A/WP51"));
        std::ofstream(pfad("A/WP51/WP51.DOK")) << "Zeile 1\n";
    }
    ~RecordSessionTest() override {
        eingabeNeustart();
        i_WinNeustart();
    }

    pc::ScriptHost& host() { return pc_.host; }
    fs::path pfad(const std::string& rel) const { return laufwerke_.wurzel / rel; }
    std::string record() const { return pfad("state/kaldo-install/installed.jsonl").string(); }
    pc::Config config() const {
        pc::Config c = laufwerke_.config();
        c.record_file = record();
        return c;
    }
    bool zeigt(const std::string& text) { return host().screen().find(text) != std::string::npos; }

    // The archive: a file and a folder with a file into the target, a lower-case name, a file
    // renamed over one that was there (with the same bytes), one left alone; exit status 3.
    void archiv() {
        const fs::path p = pfad("A/WP51/WP51.EXE");
        std::ofstream out(p);
        out << "#!/bin/sh\n"
            << "mkdir -p \"$1/SUB\" && printf 'Treiber\\n' > \"$1/TREIBER.DRV\"\n"
            << "printf 'Daten' > \"$1/SUB/DATEN.DAT\"\n"
            << "printf 'lies mich' > \"$1/liesmich.txt\"\n"
            << "printf 'alt\\n' > \"$1/tmp.$$\" && mv \"$1/tmp.$$\" \"$1/ALT.DAT\"\n"
            << "printf 'Entpacke\\n'\n"
            << "exit 3\n";
        out.close();
        fs::permissions(p, fs::perms(0755));
    }
    // A copy from the source into the target, with every choice made.
    void kopieren(const char* quelle, const char* ziel, const std::string& erwartet = kEndeText) {
        alleGewaehlt(quelle, ziel);
        int code = -1;
        host().steps("Alt+D t Enter").call([&] {
            EXPECT_TRUE(zeigt(erwartet)) << host().screen();
        });
        host().key("Esc");
        EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    }
    // What --installed or --uninstall print, and their result.
    std::string befehl(int nummer, int& ergebnis) {
        char* text = nullptr;
        std::size_t laenge = 0;
        std::FILE* out = ::open_memstream(&text, &laenge);
        ergebnis =
            nummer == 0 ? pc::list_installed(record(), out) : pc::uninstall(record(), nummer, out);
        std::fclose(out);
        std::string s(text, laenge);
        std::free(text);
        return s;
    }

    Laufwerke laufwerke_;
    Maschine pc_;
};

// Into a target that is there: what the archive wrote, the rest not; its exit status noted.
TEST_F(RecordSessionTest, ACopyIntoAnExistingFolderRecordsWhatTheArchiveWrote) {
    archiv();
    std::ofstream(pfad("C/TREIBER/BLEIBT.TXT")) << "bleibt";
    std::ofstream(pfad("C/TREIBER/ALT.DAT")) << "alt\n";
    kopieren("A:\\WP51", "C:\\TREIBER");
    const fs::path t = pfad("C/TREIBER");
    EXPECT_EQ(eintrag(record(), 0),
              "install 1 None\nA:\\WP51\nWordPerfect Version 5.1\nWP51.EXE\nC:\\TREIBER\n" +
                  t.string() +
                  "\n3\n"
                  "ALT.DAT " +
                  groesseUndHash(t / "ALT.DAT") + "\n" + "LIESMICH.TXT " +
                  groesseUndHash(t / "liesmich.txt") + "\n" + "SUB\\DATEN.DAT " +
                  groesseUndHash(t / "SUB/DATEN.DAT") + "\n" + "TREIBER.DRV " +
                  groesseUndHash(t / "TREIBER.DRV") + "\n" +
                  "folders C:\\TREIBER\\SUB\nremoved\nfolders_removed\n");
}

// The sample diskette's self-extractor: each file it unpacked, hashed as it lies on the disk.
TEST_F(RecordSessionTest, ASelfExtractorsFilesAreRecorded) {
    fs::copy(fs::path(KALDO_SOURCE_DIR) / "share/diskette/WORD55", pfad("A/WORD55"));
    kopieren("A:\\WORD55", "C:\\TREIBER");
    const fs::path t = pfad("C/TREIBER");
    const std::string e = eintrag(record(), 0);
    std::string dateien;
    for (const char* name : {"KLD24.PRD", "KLDLP8.PRD", "LIESMICH.TXT"})
        dateien += std::string(name) + " " + groesseUndHash(t / name) + "\n";
    EXPECT_NE(e.find("\nC:\\TREIBER\n" + t.string() + "\n0\n" + dateien + "folders\n"),
              std::string::npos)
        << e;
}

// Into a new folder, undone: the unchanged files go, the changed one and the planted link stay
// (the file outside untouched), the emptied folder goes and the one still holding a file
// stays; the removal is recorded, listed, and a second undo refused.
TEST_F(RecordSessionTest, AnInstallationIsUndoneAsFarAsItsFilesAreUnchanged) {
    archiv();
    kopieren("A:\\WP51", "C:\\TREIBER\\NEU");
    const fs::path t = pfad("C/TREIBER/NEU");
    EXPECT_NE(eintrag(record(), 0).find("folders C:\\TREIBER\\NEU C:\\TREIBER\\NEU\\SUB\n"),
              std::string::npos);
    // TREIBER.DRV is now a link to a file outside with the same bytes; ALT.DAT was changed.
    const fs::path draussen = pfad("draussen.txt");
    std::ofstream(draussen) << "Treiber\n";
    fs::remove(t / "TREIBER.DRV");
    fs::create_symlink(draussen, t / "TREIBER.DRV");
    std::ofstream(t / "ALT.DAT") << "neu\n";  // the same size

    int ergebnis = -1;
    const std::string text = befehl(1, ergebnis);
    EXPECT_EQ(ergebnis, pc::kUninstallKeptSome);
    EXPECT_EQ(text,
              "removed C:\\TREIBER\\NEU\\SUB\\DATEN.DAT\n"
              "removed C:\\TREIBER\\NEU\\LIESMICH.TXT\n"
              "kept C:\\TREIBER\\NEU\\ALT.DAT: was changed since the installation\n"
              "kept C:\\TREIBER\\NEU\\TREIBER.DRV: is a link, not followed\n"
              "removed folder C:\\TREIBER\\NEU\\SUB\n");
    EXPECT_EQ(test_text::file_bytes(draussen), "Treiber\n");
    EXPECT_TRUE(fs::is_symlink(t / "TREIBER.DRV"));
    EXPECT_EQ(test_text::file_bytes(t / "ALT.DAT"), "neu\n");
    EXPECT_FALSE(fs::exists(t / "liesmich.txt"));
    EXPECT_FALSE(fs::exists(t / "SUB"));
    EXPECT_TRUE(fs::is_directory(t));
    EXPECT_EQ(eintrag(record(), 1),
              "removal None 1\nNone\nNone\nNone\nC:\\TREIBER\\NEU\nNone\nNone\nfolders\n"
              "removed LIESMICH.TXT SUB\\DATEN.DAT\n"
              "kept ALT.DAT was changed since the installation\n"
              "kept TREIBER.DRV is a link, not followed\n"
              "folders_removed C:\\TREIBER\\NEU\\SUB\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(befehl(1, ergebnis), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("installation 1 was undone already"),
              std::string::npos);
    EXPECT_EQ(ergebnis, pc::kUninstallRefused);
    testing::internal::CaptureStderr();
    befehl(2, ergebnis);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ergebnis, pc::kUninstallRefused);

    const std::string liste = befehl(0, ergebnis);
    EXPECT_EQ(ergebnis, 0);
    const std::string zeit = test_text::file_bytes(record()).substr(
        test_text::file_bytes(record()).find("\"time\":\"") + 8, 20);
    EXPECT_EQ(liste.substr(0, liste.find('\n') + 1),
              "1\t" + zeit + "\tWordPerfect Version 5.1\tA:\\WP51 → C:\\TREIBER\\NEU\t" +
                  t.string() + "\t4 files\tundone\n");
    EXPECT_EQ(liste.substr(liste.find('\n') + 1).substr(0, 2), "-\t");
    EXPECT_NE(liste.find("\tremoval of 1\t2 removed, 2 kept\n"), std::string::npos) << liste;
}

// Nothing changed since: every file goes and every folder the installation made.
TEST_F(RecordSessionTest, AnUnchangedInstallationIsUndoneWhole) {
    archiv();
    kopieren("A:\\WP51", "C:\\TREIBER\\NEU");
    int ergebnis = -1;
    befehl(1, ergebnis);
    EXPECT_EQ(ergebnis, pc::kUninstallDone);
    EXPECT_FALSE(fs::exists(pfad("C/TREIBER/NEU")));
    EXPECT_TRUE(fs::is_directory(pfad("C/TREIBER")));
}

// The target itself moved outside the drive and a link left in its place: nothing is gone
// through, every file is kept and named, nothing outside changes.
TEST_F(RecordSessionTest, AnUndoNeverGoesThroughALinkedTarget) {
    archiv();
    kopieren("A:\\WP51", "C:\\TREIBER\\NEU");
    const fs::path draussen = pfad("draussen");
    fs::rename(pfad("C/TREIBER/NEU"), draussen);
    fs::create_directory_symlink(draussen, pfad("C/TREIBER/NEU"));
    int ergebnis = -1;
    const std::string text = befehl(1, ergebnis);
    EXPECT_EQ(ergebnis, pc::kUninstallKeptSome);
    EXPECT_NE(text.find("kept C:\\TREIBER\\NEU\\TREIBER.DRV: lies in NEU, which is a link, "
                        "not followed\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("removed"), std::string::npos) << text;
    for (const char* f : {"TREIBER.DRV", "ALT.DAT", "liesmich.txt", "SUB/DATEN.DAT"})
        EXPECT_TRUE(fs::is_regular_file(draussen / f)) << f;
}

// An archive that could not start wrote nothing: no entry, whatever the reason.
TEST_F(RecordSessionTest, ACopyThatStartedNothingIsNotRecorded) {
    archiv();
    struct Fall {
        const char* name;
        std::function<void()> vorher;
        std::string erwartet;
    };
    const Fall faelle[] = {
        {"no interpreter", [] { ASSERT_TRUE(pc::dos_putenv("COMSPEC=")); }, kFehlerText},
        {"no program",
         [this] {
             ASSERT_TRUE(pc::dos_putenv("COMSPEC=C:\\COMMAND.COM"));
             std::ofstream(pfad("A/WP51/WP51.EXE")) << "kein Programm";
             fs::permissions(pfad("A/WP51/WP51.EXE"), fs::perms(0644));
         },
         kEndeText},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        f.vorher();
        kopieren("A:\\WP51", "C:\\TREIBER", f.erwartet);
        EXPECT_FALSE(fs::exists(pfad("C/TREIBER/TREIBER.DRV")));
        EXPECT_FALSE(fs::exists(record()));
    }
}

// A record that cannot be written (its folder is a file) leaves the copy as it was, with the
// reason kept for the end of the run.
TEST_F(RecordSessionTest, ARecordThatCannotBeWrittenNeverFailsTheCopy) {
    archiv();
    fs::create_directories(pfad("state"));
    std::ofstream(pfad("state/kaldo-install")) << "a file";
    kopieren("A:\\WP51", "C:\\TREIBER");
    EXPECT_EQ(test_text::file_bytes(pfad("C/TREIBER/TREIBER.DRV")), "Treiber\n");
    EXPECT_NE(pc::dos_install_problem().find("the record of installations could not be written"),
              std::string::npos);
}

}  // namespace
