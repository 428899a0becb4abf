// How host directories look to DOS: 8.3 names, aliases for the others, attributes, the
// folder cache, and the file name matching of find first/next.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <unordered_map>

#include "platform/dos/dos_names.h"
#include "platform/pc/cp437.h"

namespace pc::dos_impl {

namespace {

// unicode_to_cp437 as a table, for the non-ASCII characters of folders of many names: the
// byte of each code point below the table's end (none lies beyond), the lowest where several
// show the same.
constexpr std::size_t kCodePoints = 0x2700;
constexpr std::array<int16_t, kCodePoints> kFromUnicode = [] {
    std::array<int16_t, kCodePoints> t{};
    t.fill(-1);
    for (int i = 255; i >= 1; --i) {
        if (i != 0x20 && kCp437ToUnicode[i] < kCodePoints)
            t[kCp437ToUnicode[i]] = static_cast<int16_t>(i);
    }
    for (char32_t c = 0; c < 0x80; ++c)
        t[c] = static_cast<int16_t>(c);
    t[0x03B2] = 0xE1;
    return t;
}();

// The byte of a decoded character, -1 for none (a malformed sequence has none either).
int cp437_of(char32_t cp) {
    return cp < kCodePoints ? kFromUnicode[cp] : -1;
}

// Characters DOS refuses in a file name besides blanks, controls and the dot.
constexpr std::string_view kRejected = "\"*+,/:;<=>?[\\]|";

bool name_char(uint8_t c) {
    return c > 0x20 && c != 0x7F && c != '.' &&
           kRejected.find(static_cast<char>(c)) == kRejected.npos;
}

// The characters of a host name part as alias material: blanks and dots dropped, what DOS
// cannot take becomes '_'.
std::string alias_part(std::string_view utf8, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size() && out.size() < limit;) {
        const char32_t cp = utf8_next(utf8, i);
        if (cp == ' ' || cp == '.') continue;
        const int b = cp437_of(cp);
        out += b >= 0 && name_char(static_cast<uint8_t>(b))
                   ? static_cast<char>(cp437_upper(static_cast<uint8_t>(b)))
                   : '_';
    }
    return out;
}

int digits(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

constexpr int kMaxAliasNumber = 999999;

// The first number with one digit more than n.
int first_with_more_digits(int n) {
    int p = 10;
    while (p <= n)
        p *= 10;
    return p;
}

// The aliases of a folder by space: PREFIX~N.EXT of one prefix and extension, N without
// leading zeros, so that each such name is one number in one space. For a number taken the
// space links to one at or before the next that may be free; the links are shortened as they
// are followed, so runs of numbers taken are passed at once however many stems meet in a space
// (ABCDEA and ABCDEB share ABCDE~10 on).
class AliasSpaces {
  public:
    // Marks a name that has the form of an alias as taken; other names cannot collide.
    void take_name(std::string_view name) {
        const auto dot = name.find('.');
        const std::string_view base = name.substr(0, dot);
        const auto tilde = base.rfind('~');
        if (tilde == base.npos || tilde == 0 || tilde + 1 == base.size() || base[tilde + 1] == '0')
            return;
        int n = 0;
        for (const char c : base.substr(tilde + 1)) {
            if (c < '0' || c > '9') return;
            n = n * 10 + (c - '0');
        }
        const std::string_view ext = dot == name.npos ? std::string_view() : name.substr(dot + 1);
        space(base.substr(0, tilde), ext)[n] = n + 1;
    }

    // The first number from n on whose alias is free, within the numbers of n's digit count:
    // 0 when there is none.
    int first_free(std::string_view base, std::string_view ext, int n) {
        std::unordered_map<int, int>& links = space(prefix(base, n), ext);
        int m = n;
        for (auto it = links.find(m); it != links.end(); it = links.find(m))
            m = it->second;
        for (int k = n; k != m;) {
            int& link = links[k];
            k = link;
            link = m;
        }
        return digits(m) == digits(n) ? m : 0;
    }

    // The alias of base, number and extension, marked as taken.
    std::string take(const std::string& base, int n, const std::string& ext) {
        std::string alias(prefix(base, n));
        space(alias, ext)[n] = n + 1;
        alias += '~';
        alias += std::to_string(n);
        if (!ext.empty()) {
            alias += '.';
            alias += ext;
        }
        return alias;
    }

  private:
    // As much of the base as leaves room for the number within eight characters.
    static std::string_view prefix(std::string_view base, int n) {
        return base.substr(0, std::min<std::size_t>(base.size(), 7 - digits(n)));
    }
    std::unordered_map<int, int>& space(std::string_view prefix, std::string_view ext) {
        key_.assign(prefix);
        key_ += '.';
        key_ += ext;
        return spaces_[key_];
    }

    std::unordered_map<std::string, std::unordered_map<int, int>> spaces_;
    std::string key_;
};

}  // namespace

uint8_t cp437_upper(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    switch (c) {
        case 0x81:
            return 0x9A;  // ü
        case 0x82:
            return 0x90;  // é
        case 0x84:
            return 0x8E;  // ä
        case 0x86:
            return 0x8F;  // å
        case 0x87:
            return 0x80;  // ç
        case 0x91:
            return 0x92;  // æ
        case 0x94:
            return 0x99;  // ö
        case 0xA4:
            return 0xA5;  // ñ
        default:
            return c;
    }
}

std::string cp437_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(cp437_upper(static_cast<uint8_t>(c)));
    return out;
}

bool host_name_to_cp437(std::string_view host, std::string& out) {
    out.clear();
    out.reserve(host.size());
    for (std::size_t i = 0; i < host.size();) {
        const int b = cp437_of(utf8_next(host, i));
        if (b < 0) return false;
        out += static_cast<char>(b);
    }
    return true;
}

bool is_83_name(std::string_view name) {
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == name.npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != name.npos && ext.empty()) return false;
    for (const std::string_view part : {base, ext}) {
        for (const char c : part) {
            if (!name_char(static_cast<uint8_t>(c))) return false;
        }
    }
    return true;
}

void dos_stamp(long long seconds, uint16_t& time, uint16_t& date) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    if (tm.tm_year > 207) {
        time = (23 << 11) | (59 << 5) | 29;
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

bool describe(const struct stat& st, DirEntry& entry) {
    if (S_ISDIR(st.st_mode)) {
        entry.attrib = kAttrDirectory;
        entry.size = 0;
    } else if (S_ISREG(st.st_mode)) {
        // Mode bits, not access(): as root everything would count as writable.
        entry.attrib = kAttrArchive | ((st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly);
        entry.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    } else {
        return false;
    }
    if (entry.host[0] == '.') entry.attrib |= kAttrHidden;
    dos_stamp(st.st_mtime, entry.time, entry.date);
    return true;
}

const DirEntry* Listing::find(const std::string& component) const {
    if (const auto it = by_dos.find(component); it != by_dos.end()) return &entries[it->second];
    if (const auto it = by_host.find(component); it != by_host.end()) return &entries[it->second];
    return nullptr;
}

namespace {

bool g_ignore_types = false;

// The attributes a listing knows of an entry of the kind given by a stat (directory, or
// archive for a file); 0 when it is neither.
uint8_t kind_attrib(mode_t mode) {
    return S_ISDIR(mode) ? kAttrDirectory : S_ISREG(mode) ? kAttrArchive : 0;
}

// What a link of a folder led to when the folder was read: kAttrDirectory, kAttrArchive for a
// file, 0 for nothing on the drive. A link's target can change while its folder does not.
struct LinkSeen {
    std::string name;
    int kind;
};

int link_kind(const Root& root, int dir, const std::string& dir_path, const std::string& name) {
    struct stat st {};
    bool link = false;
    if (!stat_entry(root, dir, dir_path, name, st, link)) return 0;
    return kind_attrib(st.st_mode);
}

// Reads the folder: its entries with their DOS names, and what its links lead to.
std::shared_ptr<Listing> read_directory(const Root& root, int dir, const std::string& dir_path,
                                        std::vector<LinkSeen>& links) {
    links.clear();
    // A descriptor of its own for the stream, which closes it.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return nullptr;
    }
    auto listing = std::make_shared<Listing>();
    std::vector<DirEntry>& out = listing->entries;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        const unsigned char type =
            g_ignore_types ? static_cast<unsigned char>(DT_UNKNOWN) : e->d_type;
        uint8_t attrib = 0;
        if (type == DT_DIR) {
            attrib = kAttrDirectory;
        } else if (type == DT_REG) {
            attrib = kAttrArchive;
        } else if (type == DT_LNK || type == DT_UNKNOWN) {
            // A link must be seen to lead somewhere beneath the drive; without a type the
            // entry itself must be looked at.
            struct stat st {};
            bool link = false;
            const std::string host(name);
            const bool found = stat_entry(root, dir, dir_path, host, st, link);
            if (link) links.push_back({host, found ? kind_attrib(st.st_mode) : 0});
            if (found) attrib = kind_attrib(st.st_mode);
        }
        if (attrib == 0) continue;  // a device, pipe or socket, or a link to nothing
        if (name[0] == '.') attrib |= kAttrHidden;
        DirEntry& entry = out.emplace_back();
        entry.host = name;
        entry.attrib = attrib;
    }
    ::closedir(d);

    const std::size_t n = out.size();
    // The host names in code page 437 and upper case, where they have one: the first
    // candidates for DOS names, and what a path component is compared with.
    std::vector<std::string>& folded = listing->folded;
    folded.resize(n);
    std::vector<bool> has_folded(n);
    for (std::size_t i = 0; i < n; ++i) {
        has_folded[i] = host_name_to_cp437(out[i].host, folded[i]);
        if (!has_folded[i]) folded[i].clear();
        for (char& c : folded[i])
            c = static_cast<char>(cp437_upper(static_cast<uint8_t>(c)));
    }

    // Names go by sorted host order, so that the same contents give the same names whatever
    // order the host lists them in: valid 8.3 names first (the first in that order of several
    // that differ only in case keeps it), then aliases, in that order, that collide with none.
    auto& by_dos = listing->by_dos;
    by_dos.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (out[i].host[0] == '.' || !has_folded[i] || !is_83_name(folded[i])) continue;
        const auto [it, fresh] = by_dos.try_emplace(folded[i], i);
        if (!fresh && out[i].host < out[it->second].host) it->second = i;
    }
    AliasSpaces spaces;
    for (const auto& [name, i] : by_dos) {
        out[i].dos = name;
        spaces.take_name(name);
    }
    std::vector<std::size_t> unnamed;
    for (std::size_t i = 0; i < n; ++i) {
        if (out[i].dos.empty()) unnamed.push_back(i);
    }
    std::sort(unnamed.begin(), unnamed.end(),
              [&](std::size_t a, std::size_t b) { return out[a].host < out[b].host; });
    // Each stem and extension counts on from its last alias, and the numbers taken in between
    // are passed at once: the cost does not grow with how many share a stem or a space.
    std::unordered_map<std::string, int> next_number;
    bool left_out = false;
    for (const std::size_t i : unnamed) {
        const std::string_view host = out[i].host;
        std::size_t first = host.find_first_not_of('.');
        if (first == host.npos) first = host.size();
        const std::string_view body = host.substr(first);
        const auto dot = body.rfind('.');
        std::string base = alias_part(body.substr(0, dot), 6);
        const std::string ext =
            dot == body.npos ? std::string() : alias_part(body.substr(dot + 1), 3);
        if (base.empty()) base = "_";
        int& number = next_number[base + "." + ext];
        // From the next number on, one digit count after the other (the prefix shortens).
        for (int from = number + 1; from <= kMaxAliasNumber;) {
            if (const int free = spaces.first_free(base, ext, from); free != 0) {
                number = free;
                out[i].dos = spaces.take(base, free, ext);
                by_dos.emplace(out[i].dos, i);
                break;
            }
            from = first_with_more_digits(from);
        }
        if (out[i].dos.empty()) {
            number = kMaxAliasNumber;
            left_out = true;
        }
    }
    if (left_out) {
        // Beyond a million aliases of one stem: those entries do not exist for DOS.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (out[i].dos.empty()) continue;
            if (kept != i) {
                out[kept] = std::move(out[i]);
                folded[kept] = std::move(folded[i]);
                has_folded[kept] = has_folded[i];
            }
            ++kept;
        }
        out.resize(kept);
        folded.resize(kept);
        by_dos.clear();
        for (std::size_t i = 0; i < kept; ++i)
            by_dos.emplace(out[i].dos, i);
    }
    listing->by_host.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (has_folded[i]) listing->by_host.emplace(folded[i], i);
    }
    return listing;
}

// ---------------------------------------------------------------------------------------------
// The folder cache

// A change within the file system's clock tick leaves the change time as it was, so a folder
// read less than this long after its last change could change unseen: it is read again.
constexpr long long kSettledNanoseconds = 2'000'000'000;
// Bounds of the cache: folders, and entries over all of them.
constexpr std::size_t kMaxListings = 32;
constexpr std::size_t kMaxCachedEntries = 100000;

struct Cached {
    dev_t root_dev, dev;
    ino_t root_ino, ino;
    long long ctime;
    std::vector<LinkSeen> links;
    std::shared_ptr<const Listing> listing;
    uint64_t used;
};

std::vector<Cached> g_cache;
uint64_t g_cache_clock = 0;
std::size_t g_reads = 0;

long long nanoseconds(const struct timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::shared_ptr<const Listing> list_directory(const Root& root, int dir,
                                              const std::string& dir_path) {
    // The clock is read before the folder's state, so that any change after it is later.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (::fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    const long long ctime = nanoseconds(st.st_ctim);
    const auto slot = std::find_if(g_cache.begin(), g_cache.end(), [&](const Cached& c) {
        return c.dev == st.st_dev && c.ino == st.st_ino && c.root_dev == root.dev &&
               c.root_ino == root.ino;
    });
    if (slot != g_cache.end()) {
        const bool same =
            slot->ctime == ctime &&
            std::all_of(slot->links.begin(), slot->links.end(), [&](const LinkSeen& l) {
                return link_kind(root, dir, dir_path, l.name) == l.kind;
            });
        if (same) {
            slot->used = ++g_cache_clock;
            return slot->listing;
        }
        g_cache.erase(slot);
    }
    std::vector<LinkSeen> links;
    ++g_reads;
    std::shared_ptr<const Listing> listing = read_directory(root, dir, dir_path, links);
    if (listing == nullptr || nanoseconds(now) - ctime <= kSettledNanoseconds ||
        listing->entries.size() > kMaxCachedEntries)
        return listing;
    std::size_t total = listing->entries.size();
    for (const Cached& c : g_cache)
        total += c.listing->entries.size();
    while (!g_cache.empty() && (g_cache.size() >= kMaxListings || total > kMaxCachedEntries)) {
        const auto oldest =
            std::min_element(g_cache.begin(), g_cache.end(),
                             [](const Cached& a, const Cached& b) { return a.used < b.used; });
        total -= oldest->listing->entries.size();
        g_cache.erase(oldest);
    }
    g_cache.push_back({root.dev, st.st_dev, root.ino, st.st_ino, ctime, std::move(links), listing,
                       ++g_cache_clock});
    return listing;
}

void listings_reset() {
    g_cache.clear();
}

std::size_t folder_reads() {
    return g_reads;
}

void ignore_entry_types(bool on) {
    g_ignore_types = on;
}

Fcb fcb_pattern(std::string_view pattern) {
    Fcb f;
    f.fill(' ');
    if (pattern == "." || pattern == "..") {
        std::copy(pattern.begin(), pattern.end(), f.begin());
        return f;
    }
    const auto dot = pattern.find('.');
    const std::string_view fields[2] = {
        pattern.substr(0, dot), dot == pattern.npos ? std::string_view() : pattern.substr(dot + 1)};
    const std::size_t start[2] = {0, 8}, width[2] = {8, 3};
    for (int k = 0; k < 2; ++k) {
        for (std::size_t i = 0; i < width[k] && i < fields[k].size(); ++i) {
            const char c = fields[k][i];
            if (c == '*') {
                std::fill(f.begin() + start[k] + i, f.begin() + start[k] + width[k], '?');
                break;
            }
            f[start[k] + i] = static_cast<char>(cp437_upper(static_cast<uint8_t>(c)));
        }
    }
    return f;
}

Fcb fcb_name(std::string_view name) {
    Fcb f;
    f.fill(' ');
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), f.begin());
        return f;
    }
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, std::min<std::size_t>(dot, 8));
    std::copy(base.begin(), base.end(), f.begin());
    if (dot != name.npos) {
        const std::string_view ext = name.substr(dot + 1, 3);
        std::copy(ext.begin(), ext.end(), f.begin() + 8);
    }
    return f;
}

bool fcb_match(const Fcb& pattern, const Fcb& name) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

}  // namespace pc::dos_impl
