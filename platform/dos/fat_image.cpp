#include "platform/dos/fat_image.h"

#include <algorithm>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_names.h"

namespace pc::dos_impl {

namespace {

uint16_t u16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t u32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr std::size_t kEntrySize = 32;

// "NAME    EXT" as "NAME.EXT"; a name byte of 05h stands for E5h.
std::string entry_name(const unsigned char* e) {
    std::string base(reinterpret_cast<const char*>(e), 8),
        ext(reinterpret_cast<const char*>(e + 8), 3);
    // E5h in the directory marks a deleted entry, so read_directory tests the raw byte before the
    // name is restored here.
    if (static_cast<unsigned char>(base[0]) == 0x05) base[0] = static_cast<char>(0xE5);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    while (!ext.empty() && ext.back() == ' ')
        ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

// Whether the bytes at p can be a FAT12/16 boot sector's parameter block.
bool plausible_bpb(const unsigned char* p) {
    const uint16_t bps = u16(p + 11);
    const uint8_t spc = p[13];
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and
    // fails.
    return (p[0] == 0xEB || p[0] == 0xE9) &&
           (bps == 512 || bps == 1024 || bps == 2048 || bps == 4096) && spc != 0 &&
           (spc & (spc - 1)) == 0 && u16(p + 14) != 0 && p[16] != 0;
}

}  // namespace

uint16_t FatImage::open(Fd fd) {
    const off_t end = ::lseek(fd.get(), 0, SEEK_END);
    if (end < 0) return kDosNotReady;
    fd_ = std::move(fd);
    in_memory_ = false;
    image_size_ = static_cast<uint64_t>(end);
    return load();
}

uint16_t FatImage::open_bytes(std::string bytes) {
    bytes_ = std::move(bytes);
    in_memory_ = true;
    image_size_ = bytes_.size();
    return load();
}

uint16_t FatImage::read_at(uint64_t offset, std::size_t size, char* out) const {
    // Written as a subtraction because offset + size could wrap; the first test keeps the
    // difference from going below zero.
    if (offset > image_size_ || size > image_size_ - offset) return kDosSectorNotFound;
    if (in_memory_) {
        std::memcpy(out, bytes_.data() + offset, size);
        return kDosOk;
    }
    std::size_t done = 0;
    // pread may deliver less than asked, so the rest is asked for again; an end of file within the
    // expected size counts as a read fault.
    while (done < size) {
        const ssize_t n =
            ::pread(fd_.get(), out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return kDosReadFault;
        done += static_cast<std::size_t>(n);
    }
    return kDosOk;
}

uint16_t FatImage::fail(const char* problem) {
    problem_ = problem;
    return kDosUnknownMedia;
}

uint16_t FatImage::load() {
    constexpr auto kNoFat = "holds no FAT12 or FAT16 file system";
    constexpr auto kFat32 = "is FAT32, which DOS before version 7.1 cannot read";
    constexpr auto kTruncated = "is truncated: its file system is larger than the file";
    unsigned char boot[512];
    problem_ = nullptr;
    if (read_at(0, sizeof boot, reinterpret_cast<char*>(boot)) != kDosOk) return fail(kTruncated);
    base_ = 0;
    if (!plausible_bpb(boot)) {
        // A partitioned disk: its first partition, when it is one of the FAT12/16 kinds.
        if (boot[510] != 0x55 || boot[511] != 0xAA) return fail(kNoFat);
        const unsigned char* part = boot + 446;
        const uint8_t type = part[4];
        if (type == 0x0B || type == 0x0C) return fail(kFat32);
        if (type != 0x01 && type != 0x04 && type != 0x06 && type != 0x0E) return fail(kNoFat);
        base_ = static_cast<uint64_t>(u32(part + 8)) * 512;
        if (read_at(base_, sizeof boot, reinterpret_cast<char*>(boot)) != kDosOk)
            return fail(kTruncated);
        if (!plausible_bpb(boot)) return fail(kNoFat);
    }
    sector_size_ = u16(boot + 11);
    cluster_size_ = sector_size_ * boot[13];
    const uint32_t reserved = u16(boot + 14), fats = boot[16], fat_sectors = u16(boot + 22);
    root_entries_ = u16(boot + 17);
    const uint32_t total = u16(boot + 19) != 0 ? u16(boot + 19) : u32(boot + 32);
    // A FAT of no sectors is FAT32's mark (or nonsense); neither is a diskette.
    if (fat_sectors == 0 || root_entries_ == 0)
        return fail(std::memcmp(boot + 82, "FAT32", 5) == 0 ? kFat32 : kNoFat);
    const uint32_t root_sectors = (root_entries_ * kEntrySize + sector_size_ - 1) / sector_size_;
    const uint64_t first_data = reserved + uint64_t{fats} * fat_sectors + root_sectors;
    if (total <= first_data) return fail(kNoFat);
    clusters_ = static_cast<uint32_t>((total - first_data) / boot[13]);
    if (clusters_ == 0 || clusters_ >= 65525) return fail(kNoFat);
    fat16_ = clusters_ >= 4085;
    // The FAT must hold an entry for every cluster.
    const uint64_t needed =
        fat16_ ? (uint64_t{clusters_} + 2) * 2 : ((uint64_t{clusters_} + 2) * 3 + 1) / 2;
    if (needed > uint64_t{fat_sectors} * sector_size_) return fail(kNoFat);
    root_offset_ = base_ + (reserved + uint64_t{fats} * fat_sectors) * sector_size_;
    data_offset_ = base_ + first_data * sector_size_;
    // The whole volume lies within the image (a truncated image is a damaged diskette).
    if (base_ + uint64_t{total} * sector_size_ > image_size_) return fail(kTruncated);
    fat_.assign(needed, '\0');
    if (read_at(base_ + uint64_t{reserved} * sector_size_, needed, fat_.data()) != kDosOk)
        return fail(kTruncated);
    return kDosOk;
}

uint64_t FatImage::free_bytes() const {
    uint64_t free = 0;
    for (uint32_t c = 2; c < clusters_ + 2; ++c) {
        if (next_cluster(c) == 0) ++free;
    }
    return free * cluster_size_;
}

uint32_t FatImage::next_cluster(uint32_t c) const {
    const auto* f = reinterpret_cast<const unsigned char*>(fat_.data());
    if (fat16_) return u16(f + std::size_t{c} * 2);
    // Two FAT12 entries share three bytes: cluster 4 is the low 12 bits of the pair at byte 6,
    // cluster 5 the high 12 bits of the pair at byte 7.
    const uint16_t pair = u16(f + std::size_t{c} * 3 / 2);
    return (c & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
}

uint16_t FatImage::chain(uint32_t first, uint32_t max, std::vector<uint32_t>& out) const {
    out.clear();
    const uint32_t end_mark = fat16_ ? 0xFFF8 : 0xFF8;
    std::vector<bool> seen(clusters_ + 2);
    uint32_t c = first;
    // With a max, the walk stops after that many clusters even when the chain goes on.
    while (max == 0 || out.size() < max) {
        // This also stops at free (0) and bad-cluster entries, and must come before seen is
        // indexed.
        if (c < 2 || c >= clusters_ + 2) return kDosSectorNotFound;
        // A cluster met twice, or a chain longer than there are clusters, runs in a loop.
        if (seen[c] || out.size() >= clusters_) return kDosReadFault;
        seen[c] = true;
        out.push_back(c);
        c = next_cluster(c);
        if (c >= end_mark) break;
    }
    if (max != 0 && out.size() < max) return kDosReadFault;  // ends before the file does
    return kDosOk;
}

uint64_t FatImage::cluster_offset(uint32_t c) const {
    // Cluster 2 is the first of the data area; a smaller number would wrap, but chain() lets none
    // through.
    return data_offset_ + uint64_t{c - 2} * cluster_size_;
}

uint16_t FatImage::read_directory(uint16_t cluster, std::vector<FatEntry>& entries) const {
    entries.clear();
    std::string raw;
    // The root of a FAT12 or FAT16 volume has a fixed size and its own place before the data area,
    // so there is no chain to follow.
    if (cluster == 0) {
        raw.resize(std::size_t{root_entries_} * kEntrySize);
        if (uint16_t e = read_at(root_offset_, raw.size(), raw.data())) return e;
    } else {
        std::vector<uint32_t> clusters;
        if (uint16_t e = chain(cluster, 0, clusters)) return e;
        raw.resize(clusters.size() * std::size_t{cluster_size_});
        for (std::size_t i = 0; i < clusters.size(); ++i)
            if (uint16_t e = read_at(cluster_offset(clusters[i]), cluster_size_,
                                     raw.data() + i * cluster_size_))
                return e;
    }
    for (std::size_t at = 0; at + kEntrySize <= raw.size(); at += kEntrySize) {
        const auto* e = reinterpret_cast<const unsigned char*>(raw.data() + at);
        if (e[0] == 0x00) break;                      // the end mark: nothing follows
        if (e[0] == 0xE5 || e[11] == 0x0F) continue;  // deleted, long-name part
        if (e[0] == ' ') continue;                    // no name: a damaged entry DOS would not show
        FatEntry entry;
        entry.name = entry_name(e);
        entry.attrib = e[11];
        entry.time = u16(e + 22);
        entry.date = u16(e + 24);
        entry.cluster = u16(e + 26);
        entry.size = u32(e + 28);
        entries.push_back(std::move(entry));
    }
    return kDosOk;
}

uint16_t FatImage::list(const std::vector<std::string>& dirs,
                        std::vector<FatEntry>& entries) const {
    uint16_t cluster = 0;
    for (const std::string& want : dirs) {
        if (uint16_t e = read_directory(cluster, entries)) return e;
        const FatEntry* found = nullptr;
        for (const FatEntry& entry : entries)
            if (entry.directory() && cp437_upper(entry.name) == want) {
                found = &entry;
                break;
            }
        if (!found) return kDosPathNotFound;
        // Copied now, because the next read_directory clears the vector that found points into.
        cluster = found->cluster;  // 0 in ".." of a folder beneath the root: the root
    }
    return read_directory(cluster, entries);
}

namespace {

std::vector<std::string> split_backslashes(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        // Without a further backslash the part runs to the end of the path, and from then passes
        // the size and ends the loop. Empty parts are dropped, so \DOS\\A.TXT gives DOS and A.TXT.
        const std::size_t bs = std::min(path.find('\\', from), path.size());
        if (bs > from) parts.push_back(cp437_upper(path.substr(from, bs - from)));
        from = bs + 1;
    }
    return parts;
}

}  // namespace

uint16_t FatImage::list(std::string_view path, std::vector<FatEntry>& entries) const {
    return list(split_backslashes(path), entries);
}

uint16_t FatImage::file_clusters(const FatEntry& entry, std::vector<uint32_t>& clusters) const {
    clusters.clear();
    if ((entry.attrib & (kAttrDirectory | kAttrVolume)) != 0) return kDosAccessDenied;
    if (entry.size == 0) return kDosOk;
    const uint32_t count =
        static_cast<uint32_t>((uint64_t{entry.size} + cluster_size_ - 1) / cluster_size_);
    // More clusters than the volume has can never be read; no need to walk that far.
    if (count > clusters_) return kDosReadFault;
    if (uint16_t e = chain(entry.cluster, count, clusters)) return e;
    // Each cluster as far as the file uses it must lie in the image, as a whole read finds.
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        const uint64_t used = std::min<uint64_t>(cluster_size_, entry.size - k * cluster_size_);
        const uint64_t at = cluster_offset(clusters[k]);
        if (at > image_size_ || used > image_size_ - at) {
            clusters.clear();
            return kDosSectorNotFound;
        }
    }
    return kDosOk;
}

uint16_t FatImage::read_part(const std::vector<uint32_t>& clusters, uint64_t offset,
                             std::size_t size, char* out) const {
    // Clusters that follow each other on the disk, as a file written in one go has them, are
    // read in one call.
    std::size_t i = static_cast<std::size_t>(offset / cluster_size_);
    uint64_t within = offset % cluster_size_;
    while (size > 0) {
        if (i >= clusters.size()) return kDosReadFault;
        std::size_t run = 1;
        while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run)
            ++run;
        const std::size_t n =
            static_cast<std::size_t>(std::min<uint64_t>(run * cluster_size_ - within, size));
        if (uint16_t e = read_at(cluster_offset(clusters[i]) + within, n, out)) return e;
        out += n;
        size -= n;
        i += run;
        within = 0;
    }
    return kDosOk;
}

uint16_t FatImage::read(const FatEntry& entry, std::string& bytes) const {
    bytes.clear();
    std::vector<uint32_t> clusters;
    if (uint16_t e = file_clusters(entry, clusters)) return e;
    bytes.resize(entry.size);
    if (uint16_t e = read_part(clusters, 0, bytes.size(), bytes.data())) {
        bytes.clear();
        return e;
    }
    return kDosOk;
}

const FatEntry* find_entry(const std::vector<FatEntry>& entries, std::string_view name) {
    for (const FatEntry& entry : entries)
        if ((entry.attrib & kAttrVolume) == 0 && cp437_upper(entry.name) == name) return &entry;
    return nullptr;
}

uint16_t FatImage::read(std::string_view path, std::string& bytes) const {
    bytes.clear();
    std::vector<std::string> parts = split_backslashes(path);
    if (parts.empty()) return kDosFileNotFound;
    // Copied before pop_back destroys it; the parts that remain lead to its directory.
    const std::string name = parts.back();
    parts.pop_back();
    std::vector<FatEntry> entries;
    if (uint16_t e = list(parts, entries)) return e;
    const FatEntry* entry = find_entry(entries, name);
    return entry ? read(*entry, bytes) : uint16_t{kDosFileNotFound};
}

}  // namespace pc::dos_impl
