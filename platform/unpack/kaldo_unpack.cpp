// kaldo-unpack: the decoder of DOS self-extractors, the one program of the package that links
// libarchive, started by kaldo-install only to unpack or list one. It reads the program's bytes
// on its standard input (a file it may seek in: the seekable ZIP reader finds the archive from
// the end-of-central-directory record whatever stub comes first, the LHA reader skips the stub
// to the first header) and talks on its standard output, a socket (unpack_frames.h). It writes
// no file and opens none: the program decides what is written where, and checks what it gets.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/unpack/unpack_frames.h"
#include "platform/unpack/unpack_names.h"

namespace kaldo_unpack {

namespace {

constexpr int kIn = 0, kOut = 1;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kFlushAt = 64 * 1024;

// libarchive's reads, seeks and skips on the program's bytes.
struct Source {
    uint64_t size = 0, at = 0;
    std::vector<char> buf = std::vector<char>(kReadChunk);

    static la_ssize_t read(archive*, void* p, const void** out) {
        auto* s = static_cast<Source*>(p);
        *out = s->buf.data();
        ssize_t n;
        while ((n = ::pread(kIn, s->buf.data(), s->buf.size(), static_cast<off_t>(s->at))) < 0 &&
               errno == EINTR) {
        }
        if (n < 0) return ARCHIVE_FATAL;
        s->at += static_cast<uint64_t>(n);
        return n;
    }
    static la_int64_t seek(archive*, void* p, la_int64_t offset, int whence) {
        auto* s = static_cast<Source*>(p);
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<int64_t>(s->at)
                                                  : static_cast<int64_t>(s->size);
        if (offset < -base) return ARCHIVE_FATAL;
        s->at = static_cast<uint64_t>(base + offset);
        return static_cast<la_int64_t>(s->at);
    }
    static la_int64_t skip(archive*, void* p, la_int64_t request) {
        auto* s = static_cast<Source*>(p);
        if (request <= 0 || s->at >= s->size) return 0;
        const auto step = std::min<uint64_t>(static_cast<uint64_t>(request), s->size - s->at);
        s->at += step;
        return static_cast<la_int64_t>(step);
    }
};

// The archive in the program, open from its start.
class Reader {
  public:
    explicit Reader(uint64_t size) {
        source_.size = size;
        if (a == nullptr) return;
        archive_read_support_format_zip_seekable(a);
        archive_read_support_format_lha(a);
        archive_read_set_options(a, "zip:hdrcharset=CP437,lha:hdrcharset=CP437");
        archive_read_set_callback_data(a, &source_);
        archive_read_set_read_callback(a, &Source::read);
        archive_read_set_seek_callback(a, &Source::seek);
        archive_read_set_skip_callback(a, &Source::skip);
        opened_ = archive_read_open1(a) == ARCHIVE_OK;
    }
    ~Reader() { archive_read_free(a); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // The first header, or ARCHIVE_FATAL for an archive that could not be opened.
    int first(archive_entry** e) {
        return opened_ ? archive_read_next_header(a, e) : ARCHIVE_FATAL;
    }

    archive* a = archive_read_new();

  private:
    Source source_;
    bool opened_ = false;
};

// The frames, written out in blocks.
class Out {
  public:
    void frame(Frame type, const std::string& body = {}) {
        buf_ += static_cast<char>(type);
        put(buf_, body.size(), 4);
        buf_ += body;
        if (buf_.size() >= kFlushAt) flush();
    }
    void flush() {
        for (std::size_t done = 0; done < buf_.size();) {
            const ssize_t n = ::write(kOut, buf_.data() + done, buf_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) std::exit(1);  // the program has gone
            done += static_cast<std::size_t>(n);
        }
        buf_.clear();
    }
    // The program's answer; 0 when it has hung up.
    char reply() {
        flush();
        char c = 0;
        ssize_t n;
        while ((n = ::read(kOut, &c, 1)) < 0 && errno == EINTR) {
        }
        return n == 1 ? c : 0;
    }

  private:
    std::string buf_;
};

// The entries' names: libarchive's in UTF-8, or the stored bytes for those it cannot give
// (read once, when the first is met).
class Names {
  public:
    explicit Names(uint64_t size) : size_(size) {}
    // The kind of name and its bytes for the entry at index.
    Name name(archive* a, archive_entry* e, std::size_t index, std::string& out) {
        if (const char* u = archive_entry_pathname_utf8(e)) {
            out = u;
            return out.size() <= kMaxName ? kUtf8Name : kNoName;
        }
        if (archive_format(a) != ARCHIVE_FORMAT_ZIP) return kNoName;
        if (!stored_read_) stored_ = zip_stored_names(kIn, size_);
        stored_read_ = true;
        if (index >= stored_.size()) return kNoName;
        out = stored_[index];
        return kStoredName;
    }

  private:
    uint64_t size_;
    std::vector<std::string> stored_;
    bool stored_read_ = false;
};

std::string entry_frame(archive* a, archive_entry* e, Names& names, std::size_t index) {
    std::string name;
    const Name kind = names.name(a, e, index, name);
    const auto filetype = archive_entry_filetype(e);
    const Type type = filetype == AE_IFREG   ? kRegular
                      : filetype == AE_IFDIR ? kFolder
                      : filetype == AE_IFLNK ? kLink
                                             : kOther;
    uint8_t flags = 0;
    if (archive_entry_hardlink(e) != nullptr) flags |= kHardLink;
    if (archive_entry_size_is_set(e) != 0) flags |= kSized;
    if (archive_entry_mtime_is_set(e) != 0) flags |= kDated;
    if (archive_entry_is_encrypted(e) != 0) flags |= kEncrypted;
    if (archive_format(a) == ARCHIVE_FORMAT_ZIP &&
        std::strstr(archive_format_name(a), "deflat") != nullptr)
        flags |= kDeflated;
    std::string body;
    body += static_cast<char>(type);
    body += static_cast<char>(flags);
    body += static_cast<char>(kind);
    put(body, static_cast<uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e))), 8);
    put(body, static_cast<uint64_t>(archive_entry_mtime(e)), 8);
    put(body, static_cast<uint64_t>(std::max(0L, archive_entry_mtime_nsec(e))), 4);
    return body + name;
}

// The entry's data in frames; false when it cannot be read whole (a warning here is a wrong
// checksum or length: the data is not what was packed).
bool send_data(archive* a, Out& out) {
    const void* block;
    size_t size;
    la_int64_t offset;
    for (;;) {
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return true;
        if (r != ARCHIVE_OK || offset < 0) return false;
        const char* p = static_cast<const char*>(block);
        for (std::size_t done = 0; done < size;) {
            const std::size_t n = std::min(size - done, kMaxData);
            std::string body;
            put(body, static_cast<uint64_t>(offset) + done, 8);
            body.append(p + done, n);
            out.frame(kData, body);
            done += n;
        }
    }
}

int run() {
    struct stat st {};
    if (::fstat(kIn, &st) != 0 || st.st_size < 0) return 1;
    const auto size = static_cast<uint64_t>(st.st_size);
    Out out;
    archive_entry* e;
    {
        Reader r(size);
        if (r.a == nullptr) return 1;
        int h = r.first(&e);
        if (h < ARCHIVE_WARN) {
            out.frame(carries_archive(kIn) ? kDamaged : kNoArchive);
            out.flush();
            return 0;
        }
        Names names(size);
        std::size_t index = 0;
        // A damaged header further on ends the second reading there, after what comes before.
        for (; h >= ARCHIVE_WARN && h != ARCHIVE_EOF; h = archive_read_next_header(r.a, &e))
            out.frame(kEntry, entry_frame(r.a, e, names, index++));
        out.frame(kSurveyed);
    }
    if (out.reply() != kGo) return 0;
    Reader r(size);
    if (r.a == nullptr) return 1;
    Names names(size);
    std::size_t index = 0;
    for (int h = r.first(&e); h != ARCHIVE_EOF; h = archive_read_next_header(r.a, &e)) {
        if (h < ARCHIVE_WARN) {
            out.frame(kDamaged);
            out.flush();
            return 0;
        }
        out.frame(kEntry, entry_frame(r.a, e, names, index++));
        const char reply = out.reply();
        if (reply == kSkip) continue;
        if (reply != kWrite) return 0;
        const bool data = archive_entry_filetype(e) == AE_IFREG && !archive_entry_is_encrypted(e);
        if (data && !send_data(r.a, out)) {
            out.frame(kDamaged);
            out.flush();
            return 0;
        }
        out.frame(kDataEnd);
    }
    out.frame(kEnd);
    out.flush();
    return 0;
}

}  // namespace

}  // namespace kaldo_unpack

int main(int argc, char**) {
    // Started by hand: what it is for, instead of waiting for an archive on the terminal.
    struct stat out {};
    if (argc > 1 || ::isatty(kaldo_unpack::kIn) || ::fstat(kaldo_unpack::kOut, &out) != 0 ||
        !S_ISSOCK(out.st_mode)) {
        std::fprintf(stderr,
                     "kaldo-unpack: the decoder of DOS self-extractors for kaldo-install, "
                     "started by it only\n");
        return 2;
    }
    // libarchive turns the names into the locale's character set before it gives them as
    // UTF-8: a UTF-8 locale loses no name of code page 437.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return kaldo_unpack::run();
}
