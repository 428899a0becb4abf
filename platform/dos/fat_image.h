// A FAT12 or FAT16 disk image read as a diskette: a floppy image without a partition table, or
// a disk image whose first MBR partition is FAT. Read only. Every read is checked against the
// image's size, and every cluster chain against the cluster count, so a damaged image gives a
// DOS error and never a read outside it or an endless walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/fd.h"

namespace pc::dos_impl {

// A directory entry as stored: the name in 8.3 form with its dot ("." and ".." as they are, a
// volume label split after eight characters as DOS shows it), trailing blanks dropped.
struct FatEntry {
    std::string name;
    uint8_t attrib = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
    uint16_t cluster = 0;
    bool directory() const { return (attrib & (kAttrDirectory | kAttrVolume)) == kAttrDirectory; }
};

// The file or directory entry of that DOS name (upper case) among entries, the label never;
// nullptr when there is none.
const FatEntry* find_entry(const std::vector<FatEntry>& entries, std::string_view name);

class FatImage {
  public:
    // Opens the image on an open descriptor (a regular file or a block device), which the image
    // keeps; kDosUnknownMedia for a boot sector that describes no FAT12 or FAT16 volume or one
    // that does not fit the image.
    uint16_t open(Fd fd);
    // The same on image bytes held in memory.
    uint16_t open_bytes(std::string bytes);

    // The entries of the directory the DOS names lead to from the root (upper case), in their
    // stored order up to the end mark; deleted and long-name entries are left out.
    // kDosPathNotFound when a component is missing or no directory.
    uint16_t list(const std::vector<std::string>& dirs, std::vector<FatEntry>& entries) const;
    // The same for a path of names separated by backslashes ("" or "\": the root).
    uint16_t list(std::string_view path, std::vector<FatEntry>& entries) const;
    // The bytes of a file entry; kDosAccessDenied for a directory or a label.
    uint16_t read(const FatEntry& entry, std::string& bytes) const;
    // The clusters of a file entry, each checked to lie in the image, so that a file can be
    // read piece by piece (read_part) with no whole copy; the errors of read.
    uint16_t file_clusters(const FatEntry& entry, std::vector<uint32_t>& clusters) const;
    // size bytes of a file of file_size bytes on those clusters, from offset on (which the
    // caller keeps within the file).
    uint16_t read_part(const std::vector<uint32_t>& clusters, uint64_t offset, std::size_t size,
                       char* out) const;
    // The bytes of the file at a backslash path; kDosFileNotFound when it is not there.
    uint16_t read(std::string_view path, std::string& bytes) const;

    bool fat16() const { return fat16_; }
    uint32_t clusters() const { return clusters_; }
    // Where the volume starts in the image: 0, or its partition's offset on a disk with an MBR.
    uint64_t base() const { return base_; }
    // The bytes of the clusters the FAT marks free.
    uint64_t free_bytes() const;
    // Why open gave kDosUnknownMedia, for a message ("is FAT32, ..."); nullptr after a good one.
    const char* problem() const { return problem_; }

  private:
    // Reads size bytes at offset of the image; kDosSectorNotFound outside it.
    uint16_t read_at(uint64_t offset, std::size_t size, char* out) const;
    uint16_t load();
    uint16_t fail(const char* problem);  // kDosUnknownMedia, with why
    // The FAT entry of cluster c (2 .. clusters + 1).
    uint32_t next_cluster(uint32_t c) const;
    // The clusters of the chain from first: at most max clusters (0 = to its end).
    uint16_t chain(uint32_t first, uint32_t max, std::vector<uint32_t>& out) const;
    uint64_t cluster_offset(uint32_t c) const;
    uint16_t read_directory(uint16_t cluster, std::vector<FatEntry>& entries) const;

    Fd fd_;
    std::string bytes_;
    bool in_memory_ = false;
    uint64_t image_size_ = 0;
    uint64_t base_ = 0;  // where the volume starts in the image
    uint32_t sector_size_ = 0, cluster_size_ = 0;
    uint64_t root_offset_ = 0, data_offset_ = 0;
    uint32_t root_entries_ = 0, clusters_ = 0;
    bool fat16_ = false;
    std::string fat_;  // the first FAT, as far as the clusters need it
    const char* problem_ = nullptr;
};

}  // namespace pc::dos_impl
