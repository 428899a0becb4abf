// The unattended commands: the floppy's driver folders listed, one of them installed. The
// checks are the screen's: a floppy drive to copy from, a hard disk to copy to, a target
// directory that exists and is no root (as the browser takes one), and the run itself with its
// checks shared with the dialog (RunDriverArchive). Messages are English, as the program's
// command line words them; DOS paths in them are code page 437.
#include "app/unattended.h"

#include <algorithm>
#include <cstring>

#include "app/applications.h"
#include "app/copy.h"
#include "app/drives.h"
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

namespace {

// A critical error meets no one to answer it: the call fails, and the error is kept.
int g_kritisch = -1;

pc::CritAnswer fehlschlagen(uint16_t, uint16_t code) {
    g_kritisch = code;
    return {pc::kCritFail, 0};
}

char gross(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string laufwerk(char buchstabe) {
    return std::string(1, buchstabe) + ":";
}

// The drive and directory DOS makes of path, as the browser takes them (the current directory
// after entering it): 0, or the DOS error (the critical one kept in g_kritisch).
uint16_t betreten(const std::string& path, std::string& canonical) {
    g_kritisch = -1;
    const uint16_t error = pc::dos_chdir(path.c_str());
    if (error != pc::kDosOk) return error;
    char cwd[80] = {};
    const uint16_t e = pc::dos_get_cwd(static_cast<uint8_t>(path[0] - 'A' + 1), cwd, sizeof cwd);
    if (e != pc::kDosOk) return e;
    canonical = cwd;
    return pc::kDosOk;
}

struct Fehler {
    int status;
    std::string text;
};

// A drive and directory that cannot be entered: not mapped, not readable, or not there.
Fehler nichtBetreten(uint16_t error, const std::string& path, const char* was) {
    const std::string d = laufwerk(path[0]);
    if (error == pc::kDosInvalidDrive) return {kUnattendedRefused, "drive " + d + " is not mapped"};
    if (g_kritisch >= 0 || error == pc::kDosNotReady || error == pc::kDosFailOnInt24)
        return {kUnattendedUnreadable,
                "drive " + d + " cannot be read (no diskette, or no FAT volume DOS can read)"};
    return {kUnattendedRefused, std::string(was) + " " + path + " does not exist"};
}

uint16_t diskettenLaufwerke() {
    return CountFloppyDrives();
}

bool istDiskette(char buchstabe) {
    const int d = buchstabe - 'A';
    const uint16_t n = diskettenLaufwerke();
    return d == 0 ? n >= 1 : d < n && n > 1;
}

bool istFestplatte(char buchstabe) {
    const uint16_t n = diskettenLaufwerke();
    const int erste = n <= 1 ? 2 : n;
    return buchstabe - 'A' >= erste;
}

// The first file of a pattern in a directory, or "".
std::string ersteDatei(const std::string& dir, const char* maske) {
    pc::DosFind f;
    const std::string muster = dir + "\\" + maske;
    if (pc::dos_find_first(muster.c_str(), 0, &f) != pc::kDosOk) return "";
    return f.name;
}

UnattendedResult auflisten(char floppy) {
    UnattendedResult r;
    std::string root;
    if (const uint16_t e = betreten(laufwerk(floppy) + "\\", root); e != pc::kDosOk) {
        const Fehler f = nichtBetreten(e, laufwerk(floppy) + "\\", "the folder");
        return {f.status, {}, f.text};
    }
    std::vector<std::string> ordner;
    pc::DosFind f;
    g_kritisch = -1;
    const std::string alle = laufwerk(floppy) + "\\*.*";
    for (uint16_t e = pc::dos_find_first(alle.c_str(), pc::kAttrDirectory, &f); e == pc::kDosOk;
         e = pc::dos_find_next(&f)) {
        if ((f.attrib & pc::kAttrDirectory) == 0 || f.name[0] == '.') continue;
        ordner.emplace_back(f.name);
    }
    if (g_kritisch >= 0) {
        return {kUnattendedUnreadable, {}, "drive " + laufwerk(floppy) + " cannot be read"};
    }
    // In the order of their names, as the browser shows them.
    std::sort(ordner.begin(), ordner.end());
    for (const std::string& name : ordner) {
        const std::string dir = laufwerk(floppy) + "\\" + name;
        const char* anwendung = ApplicationName(name.c_str());
        r.lines.push_back(name + "\t" + (anwendung != nullptr ? anwendung : "") + "\t" +
                          ersteDatei(dir, "*.EXE") + "\t" + ersteDatei(dir, "*.DOK"));
    }
    return r;
}

// The source directory of the request on the floppy drive: a folder of its root, or a DOS
// path on it (with or without its drive letter).
bool quelleVon(const UnattendedRequest& q, std::string& quelle, Fehler& fehler) {
    std::string ordner = q.folder;
    if (ordner.size() >= 2 && ordner[1] == ':') {
        if (gross(ordner[0]) != q.floppy) {
            fehler = {kUnattendedRefused, ordner + " is not on the floppy drive " +
                                              laufwerk(q.floppy) + " (--from names it)"};
            return false;
        }
        ordner.erase(0, 2);
    }
    if (ordner.empty() || ordner.find_first_not_of('\\') == std::string::npos) {
        fehler = {kUnattendedRefused, "the root of " + laufwerk(q.floppy) +
                                          " is no driver folder: name one (see --list)"};
        return false;
    }
    if (ordner[0] != '\\') ordner.insert(0, "\\");
    const std::string pfad = laufwerk(q.floppy) + ordner;
    if (const uint16_t e = betreten(pfad, quelle); e != pc::kDosOk) {
        fehler = nichtBetreten(e, pfad, "the driver folder");
        return false;
    }
    return true;
}

bool zielVon(const UnattendedRequest& q, std::string& ziel, Fehler& fehler) {
    const std::string& t = q.target;
    if (t.size() < 3 || t[1] != ':' || t[2] != '\\' || gross(t[0]) < 'A' || gross(t[0]) > 'Z') {
        fehler = {kUnattendedRefused,
                  "--to wants a DOS path with its drive letter, such as C:\\TREIBER: " + t};
        return false;
    }
    std::string pfad = t;
    pfad[0] = gross(t[0]);
    if (!istFestplatte(pfad[0])) {
        fehler = {kUnattendedRefused,
                  laufwerk(pfad[0]) + " is a floppy drive; the drivers go to a hard disk"};
        return false;
    }
    if (const uint16_t e = betreten(pfad, ziel); e != pc::kDosOk) {
        fehler = nichtBetreten(e, pfad, "the target directory");
        if (fehler.status == kUnattendedRefused && e != pc::kDosInvalidDrive)
            fehler.text += " (make it first: the archive is run into an existing directory)";
        return false;
    }
    if (ziel.size() <= 3) {
        fehler = {kUnattendedRefused,
                  "the target " + ziel + " is a root; the drivers go into a directory of it"};
        return false;
    }
    return true;
}

// What the dry run shows, or why the plan would not run; false when it holds the run back.
struct Vorhaben {
    bool trocken;
    const char* ziel;
    UnattendedResult* r;
};

std::string planFehler(const pc::CommandPlan& plan) {
    switch (plan.error) {
        case pc::kDosWriteProtect:
            return laufwerk(plan.word.empty() ? '?' : gross(plan.word[0])) +
                   " is write-protected (a diskette image; \"Schreibschutzfehler\"): " + plan.word;
        case pc::kDosFileNotFound:
            return "the archive cannot be found: " + plan.word;
        case pc::kDosInvalidDrive:
            return "no such drive: " + plan.word;
        default:
            return "the path has no folder on the host: " + plan.word;
    }
}

// A target on a writable image is reached through a staging folder, committed after the run.
void bildZeile(const char* ziel, std::vector<std::string>& out) {
    const int d = ziel[0] - 'A';
    const pc::Config& c = pc::config();
    if (d >= 0 && d < pc::kDriveCount && c.writable[d])
        out.push_back("image: " + laufwerk(ziel[0]) + " is " + c.drives[d] +
                      ", written into after the run");
}

bool vorDemLauf(const DriverRun& lauf, void* kontext) {
    const Vorhaben& v = *static_cast<Vorhaben*>(kontext);
    const pc::CommandPlan plan = pc::dos_plan_command(lauf.commandLine);
    if (plan.error != pc::kDosOk) {
        v.r->status = kUnattendedRefused;
        v.r->message = planFehler(plan);
        return false;
    }
    if (!v.trocken) return true;
    std::vector<std::string>& out = v.r->lines;
    out.push_back(std::string("command line: ") + lauf.commandLine);
    if (plan.kind == pc::CommandPlan::Kind::SelfExtractor) {
        out.push_back("self-extractor: unpacks into " + plan.target + " (" + plan.target_host +
                      ")");
        for (const pc::CommandPlan::Entry& e : plan.files) {
            std::string zeile = "file: " + e.path;
            if (e.folder) zeile += "\\";
            if (e.sized && !e.folder) zeile += "\t" + std::to_string(e.size);
            if (e.skipped) zeile += "\t(skipped)";
            out.push_back(zeile);
        }
        if (!plan.listed)
            out.push_back("the self-extractor would end with its message after these");
        bildZeile(v.ziel, out);
        return false;
    }
    out.push_back("program: " +
                  (plan.program.empty()
                       ? std::string(lauf.archive) + " (copied off the diskette image to run)"
                       : plan.program));
    for (const std::string& a : plan.arguments)
        out.push_back("argument: " + a);
    out.push_back("working folder: " + plan.directory);
    bildZeile(v.ziel, out);
    return false;
}

UnattendedResult installieren(const UnattendedRequest& q) {
    Fehler fehler{};
    std::string quelle, ziel;
    if (!istDiskette(q.floppy))
        return {kUnattendedRefused, {}, laufwerk(q.floppy) + " is not a floppy drive (--from)"};
    if (!quelleVon(q, quelle, fehler) || !zielVon(q, ziel, fehler))
        return {fehler.status, {}, fehler.text};

    UnattendedResult r;
    Vorhaben v{q.dryRun, ziel.c_str(), &r};
    DriverRun lauf{};
    switch (RunDriverArchive(quelle.c_str(), ziel.c_str(), lauf, &vorDemLauf, &v)) {
        case DriverRunResult::NoDriverFile:
            return {kUnattendedRefused, {}, "no driver archive (*.EXE) in " + quelle};
        case DriverRunResult::CommandTooLong:
            return {kUnattendedRefused,
                    {},
                    "the command line would be longer than DOS's 127 characters: " + quelle + "\\" +
                        lauf.archive + "  " + ziel};
        case DriverRunResult::Held:
            return r;
        case DriverRunResult::NotStarted:
            return {kUnattendedFailed,
                    {},
                    "the archive could not be started (no pseudo-terminal or process)"};
        case DriverRunResult::Ran:
            break;
    }
    const pc::ProgramResult ende = pc::dos_last_program();
    if (!ende.started)
        return {
            kUnattendedRefused, {}, std::string("the archive did not run: ") + lauf.commandLine};
    if (ende.status == 0) return r;
    if (ende.kind == pc::ProgramResult::Kind::SelfExtractor)
        return {
            kUnattendedFailed, {}, std::string("the self-extractor ") + lauf.archive + " failed"};
    return {kUnattendedFailed,
            {},
            std::string("the archive ") + lauf.archive + " ended with exit status " +
                std::to_string(ende.status)};
}

}  // namespace

UnattendedResult RunUnattended(const UnattendedRequest& request) {
    const pc::CritHandler vorher = pc::dos_get_vector24();
    pc::dos_set_vector24(&fehlschlagen);
    UnattendedRequest q = request;
    q.floppy = gross(q.floppy);
    UnattendedResult r =
        q.command == UnattendedRequest::Command::List ? auflisten(q.floppy) : installieren(q);
    pc::dos_set_vector24(vorher);
    return r;
}
