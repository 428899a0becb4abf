// The decoder of self-extractors, kaldo-unpack, as the unpacking sees it: a process of its own
// (the one program of the package that links libarchive, so that the installer starts without
// it, and an archive from anywhere is decompressed where nothing of ours is), handed the
// program's bytes in a sealed memory file and heard on a socket. What it says is read within
// bounds and taken for no more than it proves: a decoder that ends, hangs up, goes quiet or
// sends what is no frame leaves the archive unread.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_sfx_parts.h"
#include "platform/dos/spawn.h"
#include "platform/pc/host.h"
#include "platform/pc/pc.h"

namespace pc::dos_impl {

namespace {

using namespace std::chrono_literals;
namespace un = kaldo_unpack;

constexpr uint64_t kMaxProgram = 64 * 1024 * 1024;  // no self-extractor is larger
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kSlice = 256 * 1024;  // written between two turns of the host's pump
constexpr auto kSliceTime = 20ms;           // the same for slow sources
constexpr auto kOwnWait = 100ms;            // waited for the decoder before the host's turn
constexpr int kWaitMs = 20;                 // a turn's wait for the decoder
constexpr int kQuietMs = 10'000;            // a decoder silent so long is taken for hung

std::string g_decoder_for_tests;
int g_quiet_ms = kQuietMs;

// Installed in the package's folder of private programs; in the build folder, beside us.
std::string decoder_path() {
    if (!g_decoder_for_tests.empty()) return g_decoder_for_tests;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
    std::string dir = n > 0 && n < static_cast<ssize_t>(sizeof self)
                          ? std::string(self, static_cast<std::size_t>(n))
                          : std::string();
    dir.erase(std::min(dir.size(), dir.rfind('/')));
    const std::string installed = dir + "/../libexec/kaldo-install/kaldo-unpack";
    if (::access(installed.c_str(), X_OK) == 0) return installed;
    return dir + "/kaldo-unpack";
}

// The program's bytes in a memory file that can no longer change; as far as a self-extractor
// goes (what lies beyond is left out, as if the file ended there).
Fd program_bytes(File& program) {
    Fd fd(::memfd_create("kaldo-sfx", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd || program.seek(0, SEEK_SET) != 0) return {};
    std::vector<char> buf(kReadChunk);
    for (uint64_t total = 0; total < kMaxProgram;) {
        const std::size_t n = program.read(buf.data(), static_cast<std::size_t>(std::min<uint64_t>(
                                                           buf.size(), kMaxProgram - total)));
        if (n == 0) break;
        for (std::size_t done = 0; done < n;) {
            const ssize_t w = ::write(fd.get(), buf.data() + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return {};
            done += static_cast<std::size_t>(w);
        }
        total += n;
    }
    const int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (::fcntl(fd.get(), F_ADD_SEALS, seals) != 0) return {};
    return fd;
}

bool known(char type) {
    switch (type) {
        case un::kEntry:
        case un::kData:
        case un::kDataEnd:
        case un::kSurveyed:
        case un::kEnd:
        case un::kNoArchive:
        case un::kDamaged:
            return true;
        default:
            return false;
    }
}

}  // namespace

Pump::Pump() : last_(Clock::now()) {
    host().child_started();
}

void Pump::now() {
    host().pump_child(-1, 0);
    since_ = 0;
    last_ = Clock::now();
}

void Pump::wrote(std::size_t n) {
    since_ += n;
    if (since_ >= kSlice || Clock::now() - last_ >= kSliceTime) now();
}

int Pump::wait(int fd) {
    const auto before = Clock::now();
    const auto own = kOwnWait - (before - last_);
    if (own > 0ms) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(own).count()));
    } else {
        host().pump_child(fd, kWaitMs);
        since_ = 0;
        last_ = Clock::now();
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
    return static_cast<int>(std::min<int64_t>(waited.count(), kOwnWait.count()));
}

Decoder::Decoder(File& program, Pump& pump) : pump_(pump) {
    const Fd bytes = program_bytes(program);
    int pair[2];
    if (!bytes || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    Fd ours(pair[0]);
    const Fd theirs(pair[1]);
    char name[] = "kaldo-unpack";
    char* argv[] = {name, nullptr};
    char* envp[] = {nullptr};
    SpawnRequest r;
    r.mode = SpawnMode::Helper;
    r.path = decoder_path();
    r.argv = argv;
    r.envp = envp;
    r.in = bytes.get();
    r.out = theirs.get();
    const SpawnResult started = spawn(r);
    if (started.pid < 0) return;
    pid_ = started.pid;
    pidfd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    ::fcntl(ours.get(), F_SETFL, O_NONBLOCK);
    socket_ = std::move(ours);
}

Decoder::~Decoder() {
    socket_ = Fd();
    if (pid_ <= 0) return;
    // Whatever it was doing; by its pidfd, which names it even once it has been reaped.
    if (!pidfd_ || ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0) != 0)
        ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool Decoder::next(DecoderFrame& frame) {
    int quiet = 0;
    for (;;) {
        const std::size_t have = buf_.size() - at_;
        if (have >= un::kFrameHead) {
            const char type = buf_[at_];
            const uint64_t length = un::get(buf_, at_ + 1, 4);
            if (!known(type) || length > un::kMaxBody) return false;
            if (have >= un::kFrameHead + length) {
                frame.type = type;
                frame.body.assign(buf_, at_ + un::kFrameHead, static_cast<std::size_t>(length));
                at_ += un::kFrameHead + static_cast<std::size_t>(length);
                return true;
            }
        }
        if (at_ > 0) {
            buf_.erase(0, at_);
            at_ = 0;
        }
        const std::size_t old = buf_.size();
        buf_.resize(old + kReadChunk);
        const ssize_t n = socket_ ? ::read(socket_.get(), buf_.data() + old, kReadChunk) : -1;
        buf_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n > 0) {
            quiet = 0;
            continue;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) return false;
        if (errno == EAGAIN) quiet += pump_.wait(socket_.get());
        if (quiet >= g_quiet_ms) return false;
    }
}

void Decoder::reply(char answer) {
    // A decoder that has gone is heard at the next frame.
    if (socket_) ::send(socket_.get(), &answer, 1, MSG_NOSIGNAL);
}

void set_decoder_for_tests(const std::string& path, int quiet_ms) {
    g_decoder_for_tests = path;
    g_quiet_ms = quiet_ms > 0 ? quiet_ms : kQuietMs;
}

}  // namespace pc::dos_impl
