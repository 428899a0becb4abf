// A drive as the DOS services see it: a host folder (dos_folder_drive.cpp) or a diskette image
// (dos_image_drive.cpp), chosen once where the drive is resolved (dos_drive_map.h). Paths come
// as DOS names, upper case in code page 437: the directories from the drive's root, and a name
// in the last of them. Not for the library.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_resolve.h"

namespace pc::dos_impl {

class FatImage;
class Program;

// The longest current directory, drive letter, colon and backslash included, so that it fits
// the program's 65-byte path fields.
constexpr std::size_t kMaxDirectory = 64;

// "C:\DIR\SUB" of a drive (0 = A:) and its directories.
inline std::string dos_directory(int drive, const std::vector<std::string>& names) {
    std::string s{static_cast<char>('A' + drive), ':', '\\'};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) s += '\\';
        s += names[i];
    }
    return s;
}

// Hidden, system and directory entries show only when the mask asks for them; read-only and
// archive never keep an entry out.
inline bool attribute_fits(uint8_t attrib, uint8_t mask) {
    const uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
    return (attrib & special & ~mask) == 0;
}

// An entry as find first/next hand it out.
struct Found {
    std::string name;
    uint8_t attrib;
    uint32_t size;
    uint16_t time, date;
};

// The entries of one directory that a search goes through, in the order taken when it began,
// with the pattern and attribute mask it looks for.
class Scan {
  public:
    virtual ~Scan() = default;
    virtual std::size_t size() const = 0;
    // Whether the entry at pos could match, by what the search knows without reading.
    virtual bool offered(std::size_t pos) const = 0;
    // The entry at pos as it is now; false when it has gone or no longer fits the mask.
    virtual bool describe(std::size_t pos, Found& found) const = 0;
};

// A file of a drive, open.
class File {
  public:
    virtual ~File() = default;
    // Up to size bytes into out; 0 at the end of the file, or on a read error, which ends it
    // the same way.
    virtual std::size_t read(char* out, std::size_t size) = 0;
    // The bytes at the file's position; written tells how many went (fewer on a full disk).
    virtual uint16_t write(const char* data, std::size_t size, std::size_t& written) = 0;
    // Moves the position as lseek does (SEEK_SET, SEEK_CUR, SEEK_END): the new position, or -1
    // for one before the start.
    virtual int64_t seek(int64_t offset, int whence) = 0;
    virtual uint64_t size() const = 0;
};

class Drive {
  public:
    explicit Drive(int letter) : letter_(letter) {}
    virtual ~Drive() = default;
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    int letter() const { return letter_; }  // 0 = A:

    // Reads what the drive holds (a diskette's boot sector and FAT): kDosOk, kDosNotReady, or
    // kDosUnknownMedia for what holds no FAT volume. A folder is read as it is used.
    virtual uint16_t mount() = 0;

    // The directory the names lead to, for a current directory: its DOS names from the root.
    // kDosPathNotFound when a component is missing, not a directory, cannot be read, or is too
    // deep for DOS (then too_deep is set, when given).
    virtual uint16_t enter(const std::vector<std::string>& dirs, std::vector<std::string>& names,
                           bool* too_deep = nullptr) const = 0;
    // Find first: the entries of the directory the names lead to that could match the pattern
    // (wildcards allowed) and the attribute mask; mask 08h alone asks for the volume label.
    virtual uint16_t find(const std::vector<std::string>& dirs, const std::string& pattern,
                          uint8_t mask, std::unique_ptr<Scan>& scan) const = 0;
    // Opens a file for reading; kDosAccessDenied for a directory.
    virtual uint16_t open(const std::vector<std::string>& dirs, const std::string& name,
                          std::unique_ptr<File>& file) const = 0;
    // The host path of the path (all of it directories and names, no file part split off) for
    // a child program, as dos_host_path() gives it; kDosWriteProtect for a diskette, where a
    // child can be handed no place.
    virtual uint16_t host_path(const std::vector<std::string>& path, bool may_be_missing,
                               std::string& host) const = 0;
    // The host folder the drive's paths lie in, as a real path; "" for a diskette.
    virtual std::string folder() const = 0;
    // The DOS names of the host directories at rel ('/'-separated, beneath folder()); false
    // when one has none.
    virtual bool dos_names(const std::string& rel, std::vector<std::string>& names) const = 0;
    // The program file at a DOS path of this drive (the name as given, no extension tried);
    // nullptr when there is none.
    virtual std::unique_ptr<Program> program(const std::string& dos_path) const = 0;

    // Writing. A diskette image answers each with kDosWriteProtect; a writable one (",rw")
    // writes into its staging folder, which is committed into the image after the program.
    // Creates the file, or empties the one there, open for writing; kDosAccessDenied for a
    // directory or a read-only file.
    virtual uint16_t create(const std::vector<std::string>& dirs, const std::string& name,
                            std::unique_ptr<File>& file) = 0;
    // Renames a file or directory, into another directory of the drive if asked;
    // kDosAccessDenied when the new name is taken.
    virtual uint16_t rename(const std::vector<std::string>& dirs, const std::string& name,
                            const std::vector<std::string>& to_dirs, const std::string& to) = 0;
    // Removes a file; kDosAccessDenied for a directory or a read-only file.
    virtual uint16_t remove(const std::vector<std::string>& dirs, const std::string& name) = 0;
    // Makes a directory; kDosAccessDenied when the name is taken.
    virtual uint16_t make_folder(const std::vector<std::string>& dirs, const std::string& name) = 0;
    // The directory the names lead to, open beneath the drive's folder for what is then
    // written into it by descriptor alone; the missing ones are made first (8.3 names), made
    // counts them (the last of the path). kDosPathNotFound when a component is a file, cannot
    // be made or entered, or the path is too deep for DOS.
    virtual uint16_t make_path(const std::vector<std::string>& dirs, Fd& folder,
                               std::size_t& made) = 0;
    // The bytes free for what is written into folder (as make_path opened it): the host file
    // system's, or a writable image's by its FAT; UINT64_MAX when it cannot say.
    virtual uint64_t free_space(int folder) const = 0;

  private:
    int letter_;
};

// The image last read on a drive, kept while its file is the same file, unchanged.
struct ImageCache {
    std::shared_ptr<const FatImage> image;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec ctime{}, mtime{};
    off_t size = 0;
};

// The two kinds. A folder drive on its open root; an image drive on the host path of the
// image (a file or a block device), read by mount() through the drive's cache.
std::unique_ptr<Drive> folder_drive(int letter, Root root);
// A writable image drive stages its writes (dos_image_write_parts.h).
std::unique_ptr<Drive> image_drive(int letter, std::string path, ImageCache& cache,
                                   bool writable = false);
// A host file open for reading, as a folder drive's file.
std::unique_ptr<File> folder_file(Fd fd);

// Test side: called by a folder drive's make_path between finding (or making) each directory
// and opening it, with its path beneath the drive's folder; nullptr: none.
void set_make_path_hook(std::function<void(const std::string&)> hook);

}  // namespace pc::dos_impl
