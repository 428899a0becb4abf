// The record of installations inside DOS's room: its entries as JSON lines, the record file
// read and appended under a lock, and the places an uninstall removes files from
// (dos_install_record.cpp, dos_install_json.cpp, dos_uninstall.cpp). Not for the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/fd.h"

namespace pc::dos_impl {

// A file an installation wrote: its DOS path relative to the target (code page 437).
struct RecordedFile {
    std::string path;
    uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

// What an uninstall kept, and why.
struct KeptFile {
    std::string path;  // DOS, relative to the target
    std::string why;
};

// One line of the record. DOS strings are kept in code page 437 and written as UTF-8; host
// paths are host bytes.
struct RecordEntry {
    enum class Kind { Install, Removal };
    Kind kind = Kind::Install;
    int number = 0;                            // an installation's N (1, 2, ...)
    int undoes = 0;                            // a removal's installation
    std::string time;                          // UTC, ISO 8601
    std::string folder, application, archive;  // the diskette folder, its name, the archive
    std::string target;                        // "C:\TREIBER\WP51"
    std::string drive_folder;                  // the host folder of the target's drive
    std::string host;                          // the host folder of the target
    std::string image;                         // the image file of the drive, if it is one
    int status = -1;                           // how the program ended
    std::vector<RecordedFile> files;
    std::vector<std::string> folders;  // DOS paths with the drive ("C:\TREIBER\NEU")
    // A removal's outcome.
    std::vector<std::string> removed;
    std::vector<KeptFile> kept;
    std::vector<std::string> folders_removed;
};

// The entry as one line of JSON, without its line feed.
std::string encode_entry(const RecordEntry& entry);
// false for a line that is no entry of ours (a half line, garbage, a field missing).
bool decode_entry(std::string_view line, RecordEntry& entry);
// A JSON string of the text: valid UTF-8 as it is, a byte that is none as U+FFFD, quotes,
// backslashes and control characters escaped.
void append_json_string(std::string& out, std::string_view text);

// The record file read: the entries, the lines kept as they are for the rewrite, and the
// damaged lines that were skipped.
struct Record {
    std::vector<RecordEntry> entries;
    std::string text;  // the file as read, ending with a line feed when not empty
    int damaged = 0;
    int first_damaged = 0;  // its line number
};

// The record's lock, held while the record is read and rewritten (a file beside it, since the
// record itself is replaced by each write). The folders on the way are made private.
class RecordLock {
  public:
    // false with why when the folder or the lock cannot be made.
    bool take(const std::string& record_file, std::string& message);

  private:
    Fd fd_;
};

// Reads the record: an absent file is an empty record. false with why when it cannot be read.
bool read_record(const std::string& record_file, Record& record, std::string& message);
// Warns once on stderr of the damaged lines, if any.
void warn_damaged(const std::string& record_file, const Record& record);
// The entry appended to what was read, written to a file beside the record, synced and renamed
// over it, the folder synced: a crash leaves the old record or the new one. Under the lock.
bool write_record(const std::string& record_file, Record& record, const RecordEntry& entry,
                  std::string& message);
// Lock, read, number the installation (1 + the highest N), write.
bool append_record(const std::string& record_file, RecordEntry& entry, std::string& message);
// The next installation's number in the record.
int next_number(const Record& record);
// The time now as ISO 8601 in UTC.
std::string utc_now();

// Inside dos_system, right after the program ended and before anything of the run is put in
// its final place: the target's tree as the run left it, and what it wrote, hashed.
void install_look_after();
// The run's writes never reached their place (a writable image's commit failed): nothing to
// record.
void install_look_dropped();

// Where an uninstall removes files: the drive's folder, or (through the image writer) an
// image. Paths are DOS paths from the drive's root ("\TREIBER\WP51\X.PRS"), code page 437.
class RemovalPlace {
  public:
    virtual ~RemovalPlace() = default;
    // A recorded file's bytes; false with why (gone, a link, not a file, unreadable).
    virtual bool read_file(const std::string& dos_path, std::string& bytes, std::string& why) = 0;
    // Removes the files (those read as they were), then each folder that is empty, in the
    // order given. kept gets each file that could not be removed and why; folders_removed the
    // folders that went. false with why when nothing could be changed at all.
    virtual bool remove(const std::vector<std::string>& files,
                        const std::vector<std::string>& folders, std::vector<KeptFile>& kept,
                        std::vector<std::string>& folders_removed, std::string& message) = 0;
};
// The place of a drive's host folder: every path walked from it component by component, no
// link ever followed.
std::unique_ptr<RemovalPlace> folder_place(const std::string& drive_folder, std::string& message);
// The place of an image drive; nullptr with why when it cannot be written now.
std::unique_ptr<RemovalPlace> image_place(const std::string& image, std::string& message);

}  // namespace pc::dos_impl
