// A drive on a diskette image: a FAT12 or FAT16 file or block device read by fat_image.h,
// write-protected as a diskette with its tab open; or, made writable (",rw"), written through
// its staging folder, from which what the staging holds is also read.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_drive_map.h"
#include "platform/dos/dos_image_write_parts.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_program.h"
#include "platform/dos/fat_image.h"

namespace pc::dos_impl {

namespace {

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The image at a host path: the one read before while the file is the same and unchanged
// (a file put in its place is another diskette), else read afresh. A block device can change
// its medium without a trace in its node, so it is read afresh every time (from the kernel's
// cache while the medium stays). nullptr with the error when there is no FAT volume to read:
// kDosNotReady when nothing can be opened, kDosUnknownMedia for what is no diskette.
std::shared_ptr<const FatImage> image_at(const std::string& path, ImageCache& cache,
                                         uint16_t& error) {
    error = kDosNotReady;
    if (path.empty()) return nullptr;
    // Without waiting: a pipe put under the name must not hold the program.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        cache.image.reset();
        return nullptr;
    }
    if (cache.image && S_ISREG(st.st_mode) && cache.dev == st.st_dev && cache.ino == st.st_ino &&
        cache.size == st.st_size && same_time(cache.ctime, st.st_ctim) &&
        same_time(cache.mtime, st.st_mtim))
        return cache.image;
    auto image = std::make_shared<FatImage>();
    error = image->open(std::move(fd));
    if (error != kDosOk) {
        if (error != kDosNotReady) error = kDosUnknownMedia;
        cache.image.reset();
        return nullptr;
    }
    cache.image = image;
    cache.dev = st.st_dev;
    cache.ino = st.st_ino;
    cache.size = st.st_size;
    cache.ctime = st.st_ctim;
    cache.mtime = st.st_mtim;
    return image;
}

// A diskette's directory is small: its entries as stored, "." and ".." among them, are all
// read when the search begins.
class ImageScan : public Scan {
  public:
    ImageScan(std::vector<FatEntry> stored, Fcb want, uint8_t mask)
        : stored_(std::move(stored)), want_(want), mask_(mask) {}

    std::size_t size() const override { return stored_.size(); }

    bool offered(std::size_t pos) const override {
        // Mask 08h alone asks for the volume label, and a label is found by nothing else.
        const FatEntry& e = stored_[pos];
        const bool label = (e.attrib & kAttrVolume) != 0;
        if (label != (mask_ == kAttrVolume)) return false;
        return (label || attribute_fits(e.attrib, mask_)) && fcb_match(want_, fcb_name(e.name));
    }

    bool describe(std::size_t pos, Found& found) const override {
        const FatEntry& e = stored_[pos];
        found = {e.name, e.attrib, e.size, e.time, e.date};
        return true;
    }

  private:
    std::vector<FatEntry> stored_;
    Fcb want_;
    uint8_t mask_;
};

// A file of a diskette, read from the image as it is asked for: a large file is never held
// whole.
class ImageFile : public File {
  public:
    ImageFile(std::shared_ptr<const FatImage> image, std::vector<uint32_t> clusters, uint32_t size)
        : image_(std::move(image)), clusters_(std::move(clusters)), size_(size) {}

    std::size_t read(char* out, std::size_t size) override {
        if (taken_ >= size_) return 0;
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, size_ - taken_));
        if (n == 0 || image_->read_part(clusters_, taken_, n, out) != kDosOk) return 0;
        taken_ += n;
        return n;
    }

    uint16_t write(const char*, std::size_t, std::size_t& written) override {
        written = 0;
        return kDosWriteProtect;
    }

    int64_t seek(int64_t offset, int whence) override {
        const int64_t from = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<int64_t>(taken_)
                                                  : static_cast<int64_t>(size_);
        if (offset < -from) return -1;
        taken_ = static_cast<uint64_t>(from + offset);
        return static_cast<int64_t>(taken_);
    }

    uint64_t size() const override { return size_; }

  private:
    std::shared_ptr<const FatImage> image_;  // kept while the file is open
    std::vector<uint32_t> clusters_;
    uint64_t size_ = 0, taken_ = 0;
};

class ImageDrive : public Drive {
  public:
    ImageDrive(int letter, std::string path, ImageCache& cache, bool writable)
        : Drive(letter), path_(std::move(path)), cache_(cache), writable_(writable) {}

    uint16_t mount() override {
        uint16_t error;
        image_ = image_at(path_, cache_, error);
        return image_ ? uint16_t{kDosOk} : error;
    }

    uint16_t enter(const std::vector<std::string>& dirs, std::vector<std::string>& names,
                   bool* too_deep) const override {
        std::vector<FatEntry> entries;
        const uint16_t e = walk(dirs, entries, too_deep);
        if (e == kDosPathNotFound && writable_ && (!too_deep || !*too_deep)) {
            // A directory made by a program, still in the staging only.
            if (const auto staged = staged_drive(letter()))
                return staged->enter(dirs, names, too_deep);
        }
        if (e != kDosOk) return e;
        names = dirs;
        return kDosOk;
    }

    uint16_t find(const std::vector<std::string>& dirs, const std::string& pattern, uint8_t mask,
                  std::unique_ptr<Scan>& scan) const override {
        if (const auto staged = staged_for_reading(dirs))
            return staged->find(dirs, pattern, mask, scan);
        std::vector<FatEntry> stored;
        if (const uint16_t e = walk(dirs, stored); e != kDosOk) return e;
        if (pattern.empty()) return kDosFileNotFound;
        scan = std::make_unique<ImageScan>(std::move(stored), fcb_pattern(pattern), mask);
        return kDosOk;
    }

    uint16_t open(const std::vector<std::string>& dirs, const std::string& name,
                  std::unique_ptr<File>& file) const override {
        if (const auto staged = staged_for_reading(dirs)) return staged->open(dirs, name, file);
        if (const auto staged = writable_ ? staged_drive(letter()) : nullptr;
            staged && staged->open(dirs, name, file) == kDosOk)
            return kDosOk;  // written by a program, not yet in the image
        std::vector<FatEntry> entries;
        if (const uint16_t e = walk(dirs, entries); e != kDosOk) return e;
        if (name == "." || name == "..") return kDosAccessDenied;
        const FatEntry* found = find_entry(entries, name);
        if (found == nullptr) return kDosFileNotFound;
        std::vector<uint32_t> clusters;
        // A directory is no file: the reader says so.
        if (const uint16_t e = image_->file_clusters(*found, clusters); e != kDosOk) return e;
        file = std::make_unique<ImageFile>(image_, std::move(clusters), found->size);
        return kDosOk;
    }

    // A child can be handed no place on a write-protected diskette; on a writable one its
    // place in the staging, which then holds what the image has there.
    uint16_t host_path(const std::vector<std::string>& path, bool may_be_missing,
                       std::string& host) const override {
        host.clear();
        if (!writable_) return kDosWriteProtect;
        if (!mounted()) return kDosNotReady;
        if (const uint16_t e = stage_path(letter(), path_, *image_, path, true); e != kDosOk)
            return e;
        const auto staged = staged_drive(letter());
        return staged ? staged->host_path(path, may_be_missing, host) : uint16_t{kDosPathNotFound};
    }

    std::string folder() const override { return {}; }

    bool dos_names(const std::string&, std::vector<std::string>& names) const override {
        names.clear();
        return false;
    }

    // Read as any file of the diskette, through the critical-error handler, and run from a
    // copy of its own or unpacked. Each reading starts afresh on the diskette as it is mounted now,
    // cluster by cluster: a large program is never held whole.
    std::unique_ptr<Program> program(const std::string& dos_path) const override {
        const SplitPath s = split_path(dos_path.c_str(), true, false);
        if (s.error != kDosOk) return nullptr;
        Access a = access_drive(s.drive);
        std::unique_ptr<File> file;
        if (a.gate != Gate::Open || a.drive->open(s.dirs, s.name, file) != kDosOk) return nullptr;
        const std::shared_ptr<const Drive> drive = std::move(a.drive);
        auto open = [drive, dirs = s.dirs, name = s.name] {
            std::unique_ptr<File> again;
            if (drive->open(dirs, name, again) != kDosOk) again.reset();
            return again;
        };
        const std::size_t at = dos_path.find_last_of("\\:");
        return copied_program(
            cp437_upper(at == std::string::npos ? dos_path : dos_path.substr(at + 1)),
            std::move(open));
    }

    uint16_t create(const std::vector<std::string>& dirs, const std::string& name,
                    std::unique_ptr<File>& file) override {
        std::unique_ptr<Drive> staged;
        const uint16_t e = staged_for_writing(dirs, staged);
        return e != kDosOk ? e : staged->create(dirs, name, file);
    }
    uint16_t rename(const std::vector<std::string>& dirs, const std::string& name,
                    const std::vector<std::string>& to_dirs, const std::string& to) override {
        std::unique_ptr<Drive> staged;
        uint16_t e = staged_for_writing(to_dirs, staged);
        if (e == kDosOk) e = staged_for_writing(dirs, staged);
        return e != kDosOk ? e : staged->rename(dirs, name, to_dirs, to);
    }
    uint16_t remove(const std::vector<std::string>& dirs, const std::string& name) override {
        std::unique_ptr<Drive> staged;
        const uint16_t e = staged_for_writing(dirs, staged);
        return e != kDosOk ? e : staged->remove(dirs, name);
    }
    uint16_t make_folder(const std::vector<std::string>& dirs, const std::string& name) override {
        std::unique_ptr<Drive> staged;
        const uint16_t e = staged_for_writing(dirs, staged);
        return e != kDosOk ? e : staged->make_folder(dirs, name);
    }
    uint16_t make_path(const std::vector<std::string>& dirs, Fd& folder,
                       std::size_t& made) override {
        made = 0;
        std::unique_ptr<Drive> staged;
        const uint16_t e = staged_for_writing(dirs, staged);
        return e != kDosOk ? e : staged->make_path(dirs, folder, made);
    }

    // What the image's FAT has free; a diskette takes nothing.
    uint64_t free_space(int) const override {
        return writable_ && mounted() ? image_->free_bytes() : 0;
    }

  private:
    // The staging, for a directory of a writable drive copied out whole.
    std::unique_ptr<Drive> staged_for_reading(const std::vector<std::string>& dirs) const {
        return writable_ && staged_whole(letter(), dirs) ? staged_drive(letter()) : nullptr;
    }
    // The staging with the directory (and what the image holds in it) copied out.
    uint16_t staged_for_writing(const std::vector<std::string>& dirs,
                                std::unique_ptr<Drive>& staged) {
        if (!writable_) return kDosWriteProtect;
        if (!mounted()) return kDosNotReady;
        if (const uint16_t e = stage_path(letter(), path_, *image_, dirs, false); e != kDosOk)
            return e;
        staged = staged_drive(letter());
        return staged ? uint16_t{kDosOk} : uint16_t{kDosAccessDenied};
    }

    // The entries of the directory the DOS names lead to; kDosPathNotFound also for a
    // directory too deep for DOS (then too_deep is set, when given).
    uint16_t walk(const std::vector<std::string>& dirs, std::vector<FatEntry>& entries,
                  bool* too_deep = nullptr) const {
        if (!image_) return kDosNotReady;
        if (dos_directory(letter(), dirs).size() > kMaxDirectory) {
            if (too_deep) *too_deep = true;
            return kDosPathNotFound;
        }
        return image_->list(dirs, entries);
    }

    std::string path_;
    ImageCache& cache_;
    bool writable_;
    // Read when first needed by a write: the drive may come unmounted (find_drive).
    bool mounted() const {
        if (!image_) {
            uint16_t error;
            image_ = image_at(path_, cache_, error);
        }
        return image_ != nullptr;
    }

    mutable std::shared_ptr<const FatImage> image_;  // once mounted
};

}  // namespace

std::unique_ptr<Drive> image_drive(int letter, std::string path, ImageCache& cache, bool writable) {
    return std::make_unique<ImageDrive>(letter, std::move(path), cache, writable);
}

}  // namespace pc::dos_impl
