// Drives, names and paths of DOS on the host filesystem.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <set>

#include "platform/dos/dos_internal.h"
#include "platform/pc/cp437.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

Names sorted(Names v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The host's own order of a folder, as readdir gives it.
Names readdir_order(const fs::path& p) {
    Names out;
    DIR* d = ::opendir(p.c_str());
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
    return out;
}

// The DOS names of a folder of ASCII host names (letters, digits, '~', blanks and dots) by the
// rule itself, one number after the other: in sorted host order valid 8.3 names first (the
// first of those that differ only in case keeps it), then each other name the next number of
// its stem and extension, STEM~N.EXT, whose name no entry has yet; the stem is the name's
// first six characters without blanks and dots, shortened to leave room for the number.
std::map<std::string, std::string> names_by_the_rule(Names hosts) {
    std::sort(hosts.begin(), hosts.end());
    const auto upper = [](std::string t) {
        for (char& c : t)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return t;
    };
    std::set<std::string> taken;
    std::map<std::string, std::string> dos;
    for (const std::string& h : hosts) {
        const auto dot = h.find('.');
        const std::string base = h.substr(0, dot);
        const std::string ext = dot == h.npos ? "" : h.substr(dot + 1);
        const bool valid = !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
                           (dot == h.npos || !ext.empty()) && ext.find('.') == h.npos &&
                           h.find(' ') == h.npos;
        if (valid && taken.insert(upper(h)).second) dos[h] = upper(h);
    }
    std::map<std::string, int> last;
    for (const std::string& h : hosts) {
        if (dos.count(h)) continue;
        const auto dot = h.rfind('.');
        std::string stem, ext;
        for (const char c : h.substr(0, dot)) {
            if (c != ' ' && c != '.' && stem.size() < 6) stem += c;
        }
        if (dot != h.npos) ext = h.substr(dot + 1, 3);
        stem = upper(stem);
        ext = upper(ext);
        for (int& n = last[stem + "." + ext]; ++n <= 999999;) {
            const std::string number = std::to_string(n);
            std::string name = stem.substr(0, 7 - number.size()) + "~" + number;
            if (!ext.empty()) name += "." + ext;
            if (taken.insert(name).second) {
                dos[h] = name;
                break;
            }
        }
    }
    return dos;
}

TEST_F(DosTest, FindGivesDotEntriesFirstThenTheHostOrder) {
    map('C', "c");
    for (const char* n : {"zeta.txt", "alpha.txt", "mid", "beta.doc", "omega"}) {
        if (std::string(n).find('.') == std::string::npos)
            mkdir(std::string("c/sub/") + n);
        else
            write(std::string("c/sub/") + n, "x");
    }
    start();
    Names expected = {".", ".."};
    for (std::string n : readdir_order(dir / "c/sub")) {
        for (char& ch : n)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        expected.push_back(n);
    }
    EXPECT_EQ(find_all("C:\\SUB\\*.*", 0x10), expected);
    // The root has no dot entries.
    EXPECT_EQ(find_all("C:\\*.*", 0x10), Names{"SUB"});
    EXPECT_EQ(attrib_of("C:\\SUB", "."), 0x10);
    EXPECT_EQ(attrib_of("C:\\SUB", ".."), 0x10);
}

TEST_F(DosTest, AttributesAndTheMask) {
    map('C', "c");
    mkdir("c/plain");
    mkdir("c/.hidden");
    write("c/file.txt", "x");
    write("c/.profile", "x");
    ::chmod(write("c/ro.txt", "x").c_str(), 0444);
    start();
    // Directories are 10h exactly (the browser keeps only those), a hidden one 12h.
    EXPECT_EQ(attrib_of("C:", "PLAIN"), 0x10);
    EXPECT_EQ(attrib_of("C:", "HIDDEN~1"), 0x12);
    EXPECT_EQ(attrib_of("C:", "FILE.TXT"), 0x20);
    EXPECT_EQ(attrib_of("C:", "RO.TXT"), 0x21);  // by the mode bits, also when run as root
    EXPECT_EQ(attrib_of("C:", "PROFIL~1"), 0x22);

    const struct {
        uint8_t mask;
        Names names;
    } cases[] = {
        {0x00, {"FILE.TXT", "RO.TXT"}},
        {0x01, {"FILE.TXT", "RO.TXT"}},  // read-only and archive never exclude
        {0x10, {"FILE.TXT", "PLAIN", "RO.TXT"}},
        {0x02, {"FILE.TXT", "PROFIL~1", "RO.TXT"}},
        {0x12, {"FILE.TXT", "HIDDEN~1", "PLAIN", "PROFIL~1", "RO.TXT"}},
        {0x30, {"FILE.TXT", "PLAIN", "RO.TXT"}},
        {0x08, {}},  // the volume label alone: there is none
    };
    for (const auto& c : cases) {
        uint16_t error = 0;
        EXPECT_EQ(sorted(find_all("C:\\*.*", c.mask, &error)), c.names) << int(c.mask);
        if (c.names.empty()) {
            EXPECT_EQ(error, pc::kDosFileNotFound);
        }
    }
}

TEST_F(DosTest, WildcardsMatchAsDosDoes) {
    map('C', "c");
    for (const char* n : {"readme.txt", "read.me", "setup.exe", "word5", "word55", "a.b", "x"})
        write(std::string("c/") + n, "x");
    mkdir("c/drv");
    start();
    const struct {
        const char* pattern;
        Names names;
    } cases[] = {
        {"*.*", {"A.B", "DRV", "READ.ME", "README.TXT", "SETUP.EXE", "WORD5", "WORD55", "X"}},
        {"*", {"DRV", "WORD5", "WORD55", "X"}},  // no extension only
        {"*.", {"DRV", "WORD5", "WORD55", "X"}},
        {"*.EXE", {"SETUP.EXE"}},
        {"*.exe", {"SETUP.EXE"}},
        {"WORD?", {"WORD5"}},
        {"WORD??", {"WORD5", "WORD55"}},  // '?' also matches the padding
        {"?.*", {"A.B", "X"}},
        {"R*.T*", {"README.TXT"}},
        {"read*.*", {"READ.ME", "README.TXT"}},
        {"S*X.EXE", {"SETUP.EXE"}},  // what follows '*' in its field does not count
        {"????????.???",
         {"A.B", "DRV", "READ.ME", "README.TXT", "SETUP.EXE", "WORD5", "WORD55", "X"}},
        {"setup.exe", {"SETUP.EXE"}},
    };
    for (const auto& c : cases) {
        const std::string pattern = std::string("C:\\") + c.pattern;
        EXPECT_EQ(sorted(find_all(pattern.c_str(), 0x10)), c.names) << c.pattern;
    }
    uint16_t error = 0;
    EXPECT_TRUE(find_all("C:\\*.DOK", 0x10, &error).empty());
    EXPECT_EQ(error, pc::kDosFileNotFound);  // the directory is there, nothing matches
    EXPECT_TRUE(find_all("C:\\NOPE\\*.*", 0x10, &error).empty());
    EXPECT_EQ(error, pc::kDosPathNotFound);
    // After the last entry: no more files, and again.
    pc::DosFind f;
    ASSERT_EQ(pc::dos_find_first("C:\\SETUP.EXE", 0, &f), pc::kDosOk);
    EXPECT_EQ(pc::dos_find_next(&f), pc::kDosNoMoreFiles);
    EXPECT_EQ(pc::dos_find_next(&f), pc::kDosNoMoreFiles);
}

TEST_F(DosTest, SearchesRunSideBySideAndARecordCanStartAgain) {
    map('C', "c");
    for (const char* n : {"a1", "a2", "a3", "b1", "b2"})
        write(std::string("c/") + n, "x");
    start();
    pc::DosFind a, b;
    Names seen_a, seen_b;
    ASSERT_EQ(pc::dos_find_first("C:\\A*", 0, &a), pc::kDosOk);
    ASSERT_EQ(pc::dos_find_first("C:\\B*", 0, &b), pc::kDosOk);
    seen_a.push_back(a.name);
    seen_b.push_back(b.name);
    while (pc::dos_find_next(&a) == pc::kDosOk) {
        seen_a.push_back(a.name);
        if (pc::dos_find_next(&b) == pc::kDosOk) seen_b.push_back(b.name);
    }
    EXPECT_EQ(sorted(seen_a), (Names{"A1", "A2", "A3"}));
    EXPECT_EQ(sorted(seen_b), (Names{"B1", "B2"}));
    // Abandoned halfway, then a new search on the same record starts from its beginning.
    ASSERT_EQ(pc::dos_find_first("C:\\A*", 0, &a), pc::kDosOk);
    ASSERT_EQ(pc::dos_find_first("C:\\B*", 0, &a), pc::kDosOk);
    EXPECT_EQ(a.name[0], 'B');
    ASSERT_EQ(pc::dos_find_next(&a), pc::kDosOk);
    EXPECT_EQ(a.name[0], 'B');
    EXPECT_EQ(pc::dos_find_next(&a), pc::kDosNoMoreFiles);

    // Abandoned searches do not pile up: beyond 128 the longest unused is forgotten.
    std::vector<pc::DosFind> abandoned(129);
    for (auto& f : abandoned)
        ASSERT_EQ(pc::dos_find_first("C:\\A*", 0, &f), pc::kDosOk);
    EXPECT_EQ(pc::dos_find_next(&abandoned.front()), pc::kDosNoMoreFiles);
    EXPECT_EQ(pc::dos_find_next(&abandoned[1]), pc::kDosOk);
    EXPECT_EQ(pc::dos_find_next(&abandoned.back()), pc::kDosOk);
}

TEST_F(DosTest, AliasesAreUniqueStableAndResolveBack) {
    map('C', "c");
    map('D', "d");
    const Names host_names = {"Long File Name.txt",
                              "Long File 3.txt",
                              "Long File 1.txt",
                              "Long File 5.txt",
                              "Long File 2.txt",
                              "Long File 4.txt",
                              "longfilename.doc",
                              ".bashrc",
                              "a.b.c",
                              "readme.txt",
                              "Readme.txt",
                              "README.TXT",
                              "abcdefghij.txt",
                              "ABCDEF~1.TXT",
                              "x+y.txt",
                              "name."};
    for (const auto& n : host_names)
        write("c/" + n, "content of " + n);
    // The same names made in the opposite order.
    for (auto it = host_names.rbegin(); it != host_names.rend(); ++it)
        write("d/" + *it, "content of " + *it);
    start();
    const Names expected = sorted({"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT", "LONGFI~4.TXT",
                                   "LONGFI~5.TXT", "LONGFI~6.TXT", "LONGFI~1.DOC", "BASHRC~1",
                                   "AB~1.C", "README~1.TXT", "README~2.TXT", "README.TXT",
                                   "ABCDEF~2.TXT", "ABCDEF~1.TXT", "X_Y~1.TXT", "NAME~1"});
    const Names listed = sorted(find_all("C:\\*.*", 0x16));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(sorted(find_all("C:\\*.*", 0x16)), listed);  // every listing alike
    EXPECT_EQ(sorted(find_all("D:\\*.*", 0x16)), listed);

    // Aliases go by sorted host names, so the same contents give the same names.
    const struct {
        const char* dos;
        const char* host;
    } round_trips[] = {
        {"LONGFI~1.TXT", "Long File 1.txt"},
        {"LONGFI~2.TXT", "Long File 2.txt"},
        {"LONGFI~5.TXT", "Long File 5.txt"},
        {"LONGFI~6.TXT", "Long File Name.txt"},
        {"longfi~1.doc", "longfilename.doc"},
        {"README.TXT", "README.TXT"},  // the first in sorted order keeps the name
        {"README~1.TXT", "Readme.txt"},
        {"README~2.TXT", "readme.txt"},
        {"ABCDEF~1.TXT", "ABCDEF~1.TXT"},  // a real name is never taken by an alias
        {"ABCDEF~2.TXT", "abcdefghij.txt"},
        {"BASHRC~1", ".bashrc"},
    };
    for (const char drive : {'C', 'D'}) {
        const fs::path root = fs::canonical(dir / std::string(1, static_cast<char>(drive + 32)));
        for (const auto& r : round_trips) {
            const std::string path = std::string(1, drive) + ":\\" + r.dos;
            EXPECT_EQ(lines(path.c_str(), 256), Names{std::string("content of ") + r.host}) << path;
            EXPECT_EQ(pc::dos_host_path(path.c_str()), (root / r.host).string());
        }
    }
}

TEST_F(DosTest, TheTenthAliasOfAStemAndLaterStill83) {
    map('C', "c");
    // 120 names of one stem: "Long File 001.txt" to "Long File 120.txt", in sorted order.
    for (int i = 1; i <= 120; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "c/Long File %03d.txt", i);
        write(name, name + 2);
    }
    start();
    // The stem gives way to the number so that each stays an 8.3 name.
    const struct {
        const char* dos;
        int number;
    } cases[] = {
        {"LONGFI~1.TXT", 1},  {"LONGFI~9.TXT", 9},   {"LONGF~10.TXT", 10},  {"LONGF~11.TXT", 11},
        {"LONGF~99.TXT", 99}, {"LONG~100.TXT", 100}, {"LONG~120.TXT", 120},
    };
    const Names listed = find_all("C:\\*.*", 0);
    EXPECT_EQ(listed.size(), 120u);
    for (const std::string& n : listed) {
        const auto dot = n.find('.');
        EXPECT_LE(dot, 8u) << n;
        EXPECT_EQ(n.size() - dot, 4u) << n;
    }
    for (const auto& c : cases) {
        char host_name[32];
        std::snprintf(host_name, sizeof host_name, "Long File %03d.txt", c.number);
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.dos), listed.end()) << c.dos;
        const std::string path = std::string("C:\\") + c.dos;
        EXPECT_EQ(lines(path.c_str(), 64), Names{host_name}) << c.dos;
        EXPECT_EQ(pc::dos_host_path(path.c_str()), fs::canonical(dir / "c" / host_name).string());
    }
}

TEST_F(DosTest, AliasesWhereManyStemsMeetFollowTheRule) {
    map('C', "c");
    // Stems sharing their first five and four characters, whose aliases meet from the tenth
    // and the hundredth on; a short stem whose prefix never shortens; a stem with a tilde;
    // and real names of the aliases' form, some of which an alias would be.
    Names hosts;
    for (const char x : {'a', 'b'}) {
        for (const char y : {'a', 'b', 'c', 'd', 'e', 'f'}) {
            for (int n = 1; n <= 120; ++n)
                hosts.push_back(std::string("abcd") + x + y + " " + std::to_string(n) + ".txt");
        }
    }
    for (int n = 1; n <= 120; ++n) {
        hosts.push_back("a" + std::string(n, ' ') + "b.txt");  // all stem AB
        if (n <= 20) hosts.push_back("x~y long " + std::to_string(n) + ".txt");
    }
    for (const char* real :
         {"ABCDAA~3.TXT", "ABCDA~15.TXT", "ABCD~101.TXT", "abcd~130.txt", "ABCD~099.TXT",
          "AB~7.TXT", "AB~099.TXT", "AB~0.TXT", "X~YLO~12.TXT", "X~YLON~2"})
        hosts.push_back(real);
    // Each file's size tells which it is.
    for (std::size_t i = 0; i < hosts.size(); ++i)
        write("c/" + hosts[i], std::string(i + 1, 'x'));
    start();
    std::map<std::string, uint32_t> expected, found;
    for (const auto& [host_name, dos] : names_by_the_rule(hosts)) {
        const auto at = std::find(hosts.begin(), hosts.end(), host_name) - hosts.begin();
        expected[dos] = static_cast<uint32_t>(at + 1);
    }
    ASSERT_EQ(expected.size(), hosts.size());
    pc::DosFind f;
    for (uint16_t e = pc::dos_find_first("C:\\*.*", 0, &f); e == pc::kDosOk;
         e = pc::dos_find_next(&f))
        found[f.name] = f.size;
    EXPECT_EQ(found, expected);
    // Some that the meeting stems decide.
    EXPECT_EQ(found["ABCD~102.TXT"], expected["ABCD~102.TXT"]);
    EXPECT_EQ(found.count("AB~99.TXT"), 1u);
    EXPECT_EQ(found.count("X~YLO~13.TXT"), 1u);
}

TEST_F(DosTest, NamesInCodePage437AndCaseInsensitiveLookup) {
    map('C', "c");
    write("c/Müll.txt", "umlaut");
    write("c/日本.txt", "cjk");
    mkdir("c/Sub/deeper");
    mkdir("c/Program Files");
    start();
    EXPECT_EQ(sorted(find_all("C:\\*.*", 0x10)),
              sorted({"M\x9ALL.TXT", "__~1.TXT", "SUB", "PROGRA~1"}));
    // ü (81h) finds Ü (9Ah): lookup folds case in code page 437.
    EXPECT_EQ(lines("C:\\m\x81ll.txt", 64), Names{"umlaut"});
    EXPECT_EQ(lines("C:\\__~1.TXT", 64), Names{"cjk"});
    EXPECT_EQ(pc::dos_chdir("c:\\sub\\Deeper"), pc::kDosOk);
    EXPECT_EQ(cwd(), "C:\\SUB\\DEEPER");
    // A host name that is not 8.3 is found by itself too; DOS keeps its alias.
    EXPECT_EQ(pc::dos_chdir("C:\\Program Files"), pc::kDosOk);
    EXPECT_EQ(cwd(), "C:\\PROGRA~1");
    EXPECT_EQ(pc::dos_chdir("\\sub/./deeper/.."), pc::kDosOk);
    EXPECT_EQ(cwd(), "C:\\SUB");
    EXPECT_EQ(pc::dos_chdir("DEEPER"), pc::kDosOk);
    EXPECT_EQ(cwd(), "C:\\SUB\\DEEPER");
}

TEST_F(DosTest, FolderNamesThatAreNot83LeadBackFromTheirAliases) {
    map('C', "c");
    map('D', "d");
    // Host folder names of every awkward kind and the DOS name each gets (code page 437).
    const struct {
        std::string host;
        const char* dos;
    } cases[] = {
        {"Lange Druckertreiber", "LANGED~1"},  // long, with a blank
        {"treiber", "TREIBER"},                // lower case: its own name
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "GR\x9A\xE1"
         "E"},  // umlauts that code page 437 has
        {"\xC3\x9C"
         "bersetzungen",
         "\x9A"
         "BERSE~1"},
        {"bad\xFF\xFEname", "BAD__N~1"},  // bytes that are no UTF-8
        {"caf\xE9", "CAF_~1"},
        {"a;b", "A_B~2"},  // after "a,b" in sorted order
        {"a,b", "A_B~1"},
        {"$(rm -rf ~)", "$(RM-R~1"},
        {"say \"hi\"", "SAY_HI~1"},
        {"it's mine", "IT'SMI~1"},
        {"back\\slash", "BACK_S~1"},
        {"..\\..\\etc", "_~1._ET"},  // a dot first: hidden
        {"tab\there", "TAB_HE~1"},
        {"line\nbreak", "LINE_B~1"},
        {"\x01start", "_START~1"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        write("c/" + cases[i].host + "/ID.TXT", "folder " + std::to_string(i));
    // The same names made in the opposite order on D:.
    for (std::size_t i = std::size(cases); i-- > 0;)
        mkdir("d/" + cases[i].host);
    start();
    Names expected;
    for (const auto& c : cases)
        expected.push_back(c.dos);
    expected = sorted(expected);
    EXPECT_EQ(sorted(find_all("C:\\*.*", 0x16)), expected);
    EXPECT_EQ(sorted(find_all("D:\\*.*", 0x16)), expected);
    const fs::path root = fs::canonical(dir / "c");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string path = std::string("C:\\") + c.dos;
        SCOPED_TRACE(path);
        EXPECT_EQ(attrib_of("C:", c.dos), c.host[0] == '.' ? 0x12 : 0x10);
        ASSERT_EQ(pc::dos_chdir(path.c_str()), pc::kDosOk);
        EXPECT_EQ(cwd(), path);
        // That folder and no other: its own file, and its host path.
        EXPECT_EQ(lines("ID.TXT", 64), Names{"folder " + std::to_string(i)});
        EXPECT_EQ(pc::dos_host_path(path.c_str()), (root / c.host).string());
        EXPECT_EQ(pc::dos_host_path((path + "\\ID.TXT").c_str()),
                  (root / c.host / "ID.TXT").string());
        ASSERT_EQ(pc::dos_chdir("C:\\"), pc::kDosOk);
    }
}

TEST(DosNamesTest, EachCharacterOfAHostNameAsTheCodePageHasIt) {
    // Host names are converted through a table of their own; the code page's search is the
    // reference, for every character of the table's range and beyond.
    int mismatches = 0;
    char32_t first = 0;
    for (char32_t cp = 1; cp < 0x11000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000) continue;  // surrogates: no characters
        std::string utf8, out;
        pc::utf8_append(utf8, cp);
        const int want = pc::unicode_to_cp437(cp);
        const bool ok = pc::dos_impl::host_name_to_cp437(utf8, out);
        if (ok != (want >= 0) || (ok && out != std::string(1, static_cast<char>(want)))) {
            if (mismatches++ == 0) first = cp;
        }
    }
    EXPECT_EQ(mismatches, 0) << "first at U+" << std::hex << static_cast<uint32_t>(first);
}

TEST_F(DosTest, PathsStayOnTheirDrive) {
    map('C', "c");
    mkdir("c/real/sub");
    write("c/real/sub/inside.txt", "inside");
    write("outside.txt", "secret");
    fs::create_directory_symlink("real/sub", dir / "c/lnk");
    fs::create_directory_symlink(dir / "c/real/sub", dir / "c/abs");  // absolute: not followed
    fs::create_directory_symlink("/etc", dir / "c/etc");
    fs::create_symlink(dir / "outside.txt", dir / "c/out.txt");
    fs::create_directory_symlink(dir, dir / "c/up");
    fs::create_symlink(dir / "c/nowhere", dir / "c/dangling");
    start();

    // ".." above the root stays at the root.
    EXPECT_EQ(pc::dos_chdir("C:\\..\\..\\.."), pc::kDosOk);
    EXPECT_EQ(cwd(), "C:\\");
    EXPECT_EQ(pc::dos_chdir(".."), pc::kDosOk);
    EXPECT_EQ(cwd(), "C:\\");
    // Relative links that stay on the drive are followed; the others do not exist for DOS.
    EXPECT_EQ(sorted(find_all("C:\\*.*", 0x10)), (Names{"LNK", "REAL"}));
    EXPECT_EQ(attrib_of("C:", "LNK"), 0x10);
    EXPECT_EQ(lines("C:\\LNK\\INSIDE.TXT", 64), Names{"inside"});
    EXPECT_EQ(pc::dos_chdir("C:\\LNK"), pc::kDosOk);
    EXPECT_EQ(cwd(), "C:\\LNK");

    uint16_t error = 0;
    const struct {
        const char* path;
        uint16_t open_error;
    } escapes[] = {
        {"C:\\..\\..\\etc\\passwd", pc::kDosPathNotFound},
        {"C:\\ETC\\PASSWD", pc::kDosPathNotFound},
        {"C:\\ABS\\INSIDE.TXT", pc::kDosPathNotFound},
        {"/etc/passwd", pc::kDosPathNotFound},
        {"C:\\UP\\OUTSIDE.TXT", pc::kDosPathNotFound},
        {"C:\\OUT.TXT", pc::kDosFileNotFound},
        {"C:\\DANGLING", pc::kDosFileNotFound},
    };
    for (const auto& e : escapes) {
        EXPECT_EQ(pc::dos_open(e.path, &error), -1) << e.path;
        EXPECT_EQ(error, e.open_error) << e.path;
        EXPECT_EQ(pc::dos_host_path(e.path), "") << e.path;
    }
    EXPECT_EQ(pc::dos_chdir("C:\\ETC"), pc::kDosPathNotFound);
    EXPECT_EQ(pc::dos_chdir("C:\\UP"), pc::kDosPathNotFound);
    EXPECT_EQ(cwd(), "C:\\LNK");
    EXPECT_EQ(pc::dos_host_path("C:\\"), fs::canonical(dir / "c").string());
    EXPECT_EQ(pc::dos_host_path("C:\\LNK\\INSIDE.TXT"),
              fs::canonical(dir / "c/real/sub/inside.txt").string());
}

TEST_F(DosTest, BadInputGivesTheDosErrorNeverACrash) {
    map('C', "c");
    mkdir("c/dir");
    write("c/dir/file.txt", "x");
    start();
    const std::string huge(10000, 'A');
    const std::string many_dots = "C:" + [] {
        std::string s;
        for (int i = 0; i < 3000; ++i)
            s += "\\..";
        return s;
    }();
    const struct {
        const char* path;
        uint16_t chdir_error, open_error, find_error;
    } cases[] = {
        {"C:\\NOT83NAME.TOOLONG", 3, 2, 2},
        {"C:\\DIR\\FILE.TXT\\X", 3, 3, 3},  // a file on the way
        {"Q:\\DIR", 15, 15, 15},            // not mapped
        {"1:\\DIR", 15, 15, 15},
        {"C:\\A<B", 3, 2, 2},
        {"C:\\A|B\\X", 3, 3, 3},
        {"C:\\DIR\\A+B", 3, 2, 2},
        {"C:\\DIR\\A[1]", 3, 2, 2},
        {"C:\\DIR\\A;B", 3, 2, 2},
        {"C:\\DIR\\\"X\"", 3, 2, 2},
        {"C:\\D:R", 3, 2, 2},
        {"C:\\DIR\\\x01X", 3, 2, 2},
        {"C:\\DI*\\FILE.TXT", 3, 3, 3},  // wildcards only in the last part of a search
        {"C:\\DIR\\*.TXT", 3, 2, 0},
        {"", 3, 2, 2},
        {huge.c_str(), 3, 2, 2},
        {"C:\\...", 3, 2, 2},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.path).substr(0, 40);
        uint16_t error = 0;
        EXPECT_EQ(pc::dos_chdir(c.path), c.chdir_error) << label;
        EXPECT_EQ(pc::dos_open(c.path, &error), -1) << label;
        EXPECT_EQ(error, c.open_error) << label;
        pc::DosFind f;
        EXPECT_EQ(pc::dos_find_first(c.path, 0x16, &f), c.find_error) << label;
        EXPECT_EQ(pc::dos_host_path(c.path), "") << label;
    }
    EXPECT_EQ(cwd(), "C:\\");
    EXPECT_EQ(pc::dos_chdir(many_dots.c_str()), pc::kDosOk);
    EXPECT_EQ(pc::dos_chdir(nullptr), pc::kDosPathNotFound);
    EXPECT_EQ(pc::dos_open(nullptr, nullptr), -1);
    EXPECT_EQ(pc::dos_find_first(nullptr, 0, nullptr), pc::kDosInvalidData);
    EXPECT_EQ(pc::dos_get_cwd(27, nullptr, 0), pc::kDosInvalidDrive);
    char small[4];
    EXPECT_EQ(pc::dos_get_cwd(0, small, sizeof small), pc::kDosOk);  // "C:\" fits
    ASSERT_EQ(pc::dos_chdir("DIR"), pc::kDosOk);
    EXPECT_EQ(pc::dos_get_cwd(0, small, sizeof small), pc::kDosInvalidData);
}

TEST_F(DosTest, ACurrentDirectoryIsAtMost64Characters) {
    map('C', "c");
    // Eight levels of eight characters: C:\ plus 8 * 9 - 1 = 74 characters.
    std::string rel = "c";
    for (int i = 1; i <= 8; ++i)
        rel += "/LEVEL00" + std::to_string(i);
    mkdir(rel);
    write(rel + "/deep.txt", "deep");
    mkdir("c/LEVEL001/LEVEL002/LEVEL003/LEVEL004/LEVEL005/LEVEL006/SEVENTH");
    start();
    std::string path = "C:";
    for (int i = 1; i <= 6; ++i)
        path += "\\LEVEL00" + std::to_string(i);
    ASSERT_EQ(path.size(), 56u);
    // Exactly 64 characters: the longest there is.
    EXPECT_EQ(pc::dos_chdir((path + "\\SEVENTH").c_str()), pc::kDosOk);
    EXPECT_EQ(cwd(), path + "\\SEVENTH");
    EXPECT_EQ(cwd().size(), 64u);
    EXPECT_EQ(pc::dos_chdir(path.c_str()), pc::kDosOk);
    EXPECT_EQ(cwd(), path);
    EXPECT_EQ(pc::dos_chdir("LEVEL007"), pc::kDosPathNotFound);  // 65 characters
    EXPECT_EQ(cwd(), path);
    EXPECT_EQ(pc::dos_chdir("LEVEL007\\LEVEL008"), pc::kDosPathNotFound);
    uint16_t error = 0;
    EXPECT_EQ(pc::dos_open("LEVEL007\\LEVEL008\\DEEP.TXT", &error), -1);
    EXPECT_EQ(error, pc::kDosPathNotFound);
    pc::DosFind f;
    EXPECT_EQ(pc::dos_find_first("LEVEL007\\*.*", 0x10, &f), pc::kDosPathNotFound);
    // Seen from its parent the directory is there; it just cannot be entered.
    EXPECT_EQ(sorted(find_all("*.*", 0x10)), (Names{".", "..", "LEVEL007", "SEVENTH"}));
}

TEST_F(DosTest, DrivesSelectionAndTheirOwnDirectories) {
    map('A', "floppy");  // no diskette: the folder is missing
    map('C', "c");
    map('D', "d");
    mkdir("c/work");
    mkdir("d/data");
    config.start = "C:\\";
    start();
    EXPECT_EQ(pc::dos_current_drive(), 2);
    EXPECT_EQ(pc::dos_select_drive(1), 26);  // B: is not mapped
    EXPECT_EQ(pc::dos_current_drive(), 2);
    EXPECT_EQ(pc::dos_select_drive(25), 26);
    EXPECT_EQ(pc::dos_select_drive(200), 26);
    EXPECT_EQ(pc::dos_current_drive(), 2);
    EXPECT_EQ(pc::dos_select_drive(0), 26);  // a drive without a diskette is still a drive
    EXPECT_EQ(pc::dos_current_drive(), 0);

    ASSERT_EQ(pc::dos_select_drive(2), 26);
    EXPECT_EQ(pc::dos_chdir("D:\\DATA"), pc::kDosOk);  // another drive's directory
    EXPECT_EQ(pc::dos_current_drive(), 2);
    EXPECT_EQ(pc::dos_chdir("WORK"), pc::kDosOk);
    EXPECT_EQ(cwd(0), "C:\\WORK");
    EXPECT_EQ(cwd(3), "C:\\WORK");
    EXPECT_EQ(cwd(4), "D:\\DATA");
    EXPECT_EQ(cwd(2), "error 15");
    // A relative path on another drive starts from that drive's directory.
    mkdir("d/data/inner");
    EXPECT_EQ(pc::dos_chdir("D:INNER"), pc::kDosOk);
    EXPECT_EQ(cwd(4), "D:\\DATA\\INNER");
}

TEST_F(DosTest, StartDriveAndDirectory) {
    map('A', "a");
    map('C', "c");
    mkdir("a");
    mkdir("c/treiber/Long Name");

    config.start = "C:\\TREIBER";
    start();
    EXPECT_EQ(cwd(), "C:\\TREIBER");
    EXPECT_EQ(cwd(1), "A:\\");

    config.start = "C:\\MISSING";
    start();
    EXPECT_EQ(cwd(), "C:\\");

    // Without a start: the drive whose folder holds the working directory, as its DOS path.
    char saved[PATH_MAX];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    config.start.clear();
    ASSERT_EQ(::chdir((dir / "c/treiber/Long Name").c_str()), 0);
    start();
    EXPECT_EQ(cwd(), "C:\\TREIBER\\LONGNA~1");
    // Nested folders: the innermost drive.
    map('D', "c/treiber");
    start();
    EXPECT_EQ(cwd(), "D:\\LONGNA~1");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    start();
    EXPECT_EQ(cwd(), "A:\\");
    ASSERT_EQ(::chdir(saved), 0);
}

}  // namespace
