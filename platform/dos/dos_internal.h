// Between the DOS files of the emulated PC: drives, names, path resolution, critical errors.
// Not for the library.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

namespace pc::dos_impl {

class FatImage;
struct FatEntry;

// ---------------------------------------------------------------------------------------------
// Names (dos_names.cpp)

uint8_t cp437_upper(uint8_t c);
std::string cp437_upper(std::string_view s);

// The host name in code page 437 when every character has a code there, else false.
bool host_name_to_cp437(std::string_view host, std::string& out);

// A valid 8.3 name (code page 437, any case): one to eight characters, an optional dot and one
// to three more, no character that DOS rejects.
bool is_83_name(std::string_view name);

// One directory entry as DOS sees it. In a listing only its names, whether it is a directory,
// hidden and archive are known; describe() adds the size, the time stamp and the read-only bit.
struct DirEntry {
    std::string host;  // the host's name
    std::string dos;   // 8.3 name, upper case, code page 437
    uint8_t attrib = 0;
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
    bool directory() const { return (attrib & kAttrDirectory) != 0; }
};

// A host folder as DOS sees it: its entries in the host's order, with their DOS names; "."
// and ".." are not among them. Links leading outside the drive, broken links and anything
// that is neither a file nor a directory are left out. The kind of an entry comes from the
// folder itself where the file system gives it, so reading a folder costs no stat per entry.
struct Listing {
    std::vector<DirEntry> entries;
    std::vector<std::string> folded;  // each host name in code page 437, upper case, or ""
    // Entry of each DOS name, and the first entry of each folded host name; the keys lie in
    // the entries and folded, so a listing is never copied.
    std::unordered_map<std::string_view, std::size_t> by_dos, by_host;

    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // The entry a path component (code page 437, upper case) names: its DOS name first, else
    // the host name compared without case. nullptr when none does.
    const DirEntry* find(const std::string& component) const;
};

// DOS date and time words of a host time stamp (local time, clamped to 1980-2107).
void dos_stamp(long long seconds, uint16_t& time, uint16_t& date);

// File name matching as DOS does it on the blank-padded 11-character form.
using Fcb = std::array<char, 11>;
Fcb fcb_pattern(std::string_view pattern);  // '*' fills its field with '?'
Fcb fcb_name(std::string_view name);        // "." and ".." stay as they are
bool fcb_match(const Fcb& pattern, const Fcb& name);

// The path with every link resolved, or empty when it does not exist.
std::string real_path(const std::string& path);
// Whether real lies inside root (or is root).
bool path_within(const std::string& real, const std::string& root);

// ---------------------------------------------------------------------------------------------
// Resolving beneath a drive's folder (dos.cpp)

// An open file descriptor, closed with its owner.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

  private:
    int fd_ = -1;
};

// A drive's folder, open: every path of the drive is resolved from this descriptor.
struct Root {
    std::string real;  // its real host path
    Fd fd;
    dev_t dev = 0;
    ino_t ino = 0;
};
// Opens a host folder as a drive's root; false when it does not exist or cannot be read.
bool open_root(const std::string& folder, Root& root);

// Opens path (host names separated by '/', relative to the root; empty: the root itself)
// with the open flags, never leaving the root: a link is followed only when its target is
// relative and stays beneath the root, as the kernel's RESOLVE_BENEATH does. -1 with errno
// (EXDEV for a way out) when it cannot.
int open_beneath(const Root& root, const std::string& path, int flags);
// Opens the entry name of the folder open as dir, which lies at dir_path beneath the root;
// an entry that is a link is resolved by open_beneath.
int open_entry(const Root& root, int dir, const std::string& dir_path, const std::string& name,
               int flags);
// dir_path + '/' + name, or name alone at the root.
std::string join_path(const std::string& dir_path, const std::string& name);

// Test side: resolves component by component even where the kernel has openat2.
void force_component_walk(bool on);
// Whether paths are resolved by openat2 with RESOLVE_BENEATH: the kernel has it, and the
// component walk is not forced.
bool kernel_beneath();

// The stat of a folder entry, a link's target for a link (false when it leads nowhere on the
// drive or the entry is gone); link tells which it was.
bool stat_entry(const Root& root, int dir, const std::string& dir_path, const std::string& name,
                struct stat& st, bool& link);
// The attributes, size and time stamp of an entry from its stat; false when it is neither a
// file nor a directory.
bool describe(const struct stat& st, DirEntry& entry);

// The listing of the folder open as dir (at dir_path beneath the root). It comes from the
// folder cache while the folder is the same folder, unchanged since a read made more than two
// seconds after its last change, and its links still lead where they did; else the folder is
// read again. It has no sizes, times or read-only bits: describe an entry where they count.
// nullptr when the folder cannot be read.
std::shared_ptr<const Listing> list_directory(const Root& root, int dir,
                                              const std::string& dir_path);
// Forgets every cached listing.
void listings_reset();
// Test side: how many times a folder has been read rather than taken from the cache.
std::size_t folder_reads();
// Test side: reads folders as a file system that gives no entry types, with a stat each.
void ignore_entry_types(bool on);

// ---------------------------------------------------------------------------------------------
// Drives and paths (dos.cpp)

// The longest current directory, drive letter, colon and backslash included, so that it fits
// the program's 65-byte path fields.
constexpr std::size_t kMaxDirectory = 64;

// A path taken apart: its drive, the directory components normalised against the drive's
// current directory (DOS names to be looked up, upper case), and the last component.
struct SplitPath {
    uint16_t error = kDosOk;
    int drive = 0;
    std::vector<std::string> dirs;
    std::string name;  // only when a file part was asked for
};
// With file_part the last component is kept as name; with wildcards it may hold '*' and '?'.
SplitPath split_path(const char* path, bool file_part, bool wildcards);

// Opens the host folder of a mapped drive; false when it does not exist or cannot be read.
bool open_drive(int drive, Root& root);

// A directory reached from a drive's root.
struct Place {
    Fd dir;                          // open for reading
    std::string path;                // host names from the root, '/'-separated
    std::vector<std::string> names;  // its DOS names from the root
};
// Walks the components from the root, opening each directory relative to its parent.
// kDosPathNotFound when a component is missing, not a directory, cannot be read, or is too
// deep for DOS (then too_deep is set, when given).
uint16_t walk(int drive, const Root& root, const std::vector<std::string>& dirs, Place& place,
              bool* too_deep = nullptr);

// The outcome of touching a drive: the critical-error handler decides when it is not ready.
enum class Gate { Open, Ignored, Failed };
struct Access {
    Gate gate;
    uint16_t error;                         // when failed
    Root root;                              // when open: the drive's folder
    std::shared_ptr<const FatImage> image;  // when open and the drive is an image instead
};
Access access_drive(int drive);

// Whether the drive's host path is now a diskette image (a file or a block device) rather than
// a folder. Image drives are read-only and have no host paths.
bool image_drive(int drive);
// The entries of the directory the DOS names lead to on an image; kDosPathNotFound also for a
// directory too deep for DOS.
uint16_t image_walk(int drive, const FatImage& image, const std::vector<std::string>& dirs,
                    std::vector<FatEntry>& entries);
// The bytes of the file at a DOS path on an image drive, through the critical-error handler
// as any access; kDosInvalidFunction when the drive is no image drive.
uint16_t read_image_file(const char* path, std::string& bytes);
// Whether the next access to the drive is to meet "not ready" on purpose (dos_fault_not_ready).
bool fault_pending(int drive);

// ---------------------------------------------------------------------------------------------
// Child programs (dos_child.cpp)

// The screen a child program writes on: a terminal emulator (libvterm) of 80 x 25 loaded with
// the picture of the page and its cursor, so that cursor addressing maps one to one and
// scrolling moves the picture as a DOS program's output would. Cells the output changes are
// written back into the page as code page 437 and PC attributes; cells it only moves keep
// their exact bytes.
class ChildScreen {
  public:
    // cells: the 2000 cells of the page; mono: the attributes of mode 7.
    ChildScreen(uint16_t* cells, bool mono, int row, int col);
    ~ChildScreen();
    ChildScreen(const ChildScreen&) = delete;
    ChildScreen& operator=(const ChildScreen&) = delete;

    // The child's output; moves take effect in the page at once, changed cells at flush().
    void write(const char* bytes, std::size_t size);
    void flush();
    // The emulator's cursor, on the screen.
    int row() const;
    int col() const;
    // A BIOS keystroke as the bytes an xterm sends for it, appended to output(); a keystroke
    // that has no such bytes (keypad 5) adds nothing.
    void key(uint16_t keystroke);
    // What goes to the child: keys and the terminal's answers (cursor reports).
    std::string& output();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// A code point as the screen's byte; '?' when code page 437 has none.
uint8_t screen_char(char32_t cp);

// dos_system for any line but the shell's.
int run_program(const char* command_line);

// ---------------------------------------------------------------------------------------------
// Between the files

void files_reset();                    // closes open files, forgets searches (dos_files.cpp)
void env_reset(const Config& config);  // dos_env.cpp
std::size_t printer_write(const char* data, std::size_t size);  // dos_printer.cpp

}  // namespace pc::dos_impl
