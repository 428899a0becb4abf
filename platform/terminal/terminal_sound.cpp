/*
 * Sounds the speaker as a square wave from a background thread, through libasound or a child
 * player process, with the terminal bell as the fallback. The Sound constructor settles on a
 * backend before it starts the thread. After that, speaker() and beep() only change the wanted
 * tone under a mutex and wake the thread, which generates samples until nothing is due. If the
 * output fails later, the thread raises a flag and ends, and calls from then on ring the bell.
 * Teardown joins the thread before it releases the device or the player.
 */
#include "platform/terminal/terminal_sound.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/dos/host_path.h"

extern char** environ;

namespace pc::term {

namespace {

// Shared by the wave generator, the ALSA setup and the player's arguments; pitch is right only
// while all three agree.
constexpr uint32_t kRate = 22050;
// Unsigned 8-bit audio rests at 128, so the wave swings evenly between 168 and 88.
constexpr uint8_t kHigh = 128 + 40, kLow = 128 - 40;  // a quarter of full scale: not shrill

// The few entry points of libasound used here, looked up at run time so that the program does
// not need the library to start; their types come from the library's own header.
struct Alsa {
    using Open = decltype(&snd_pcm_open);
    using SetParams = decltype(&snd_pcm_set_params);
    using WriteI = decltype(&snd_pcm_writei);
    using Recover = decltype(&snd_pcm_recover);
    using Simple = decltype(&snd_pcm_close);
    using SetErrorHandler = decltype(&snd_lib_error_set_handler);

    // Null here and in pcm means there is nothing to release; stop() relies on that, so it can run
    // after a start() that failed halfway.
    void* lib = nullptr;
    snd_pcm_t* pcm = nullptr;
    Open open = nullptr;
    SetParams set_params = nullptr;
    WriteI writei = nullptr;
    Recover recover = nullptr;
    Simple prepare = nullptr, drop = nullptr, close = nullptr;

    // The library's own messages would land on the terminal.
    static void quiet(const char*, int, const char*, int, const char*, ...) {}

    bool start(std::string& why) {
        lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            why = "libasound not found";
            return false;
        }
        open = reinterpret_cast<Open>(dlsym(lib, "snd_pcm_open"));
        set_params = reinterpret_cast<SetParams>(dlsym(lib, "snd_pcm_set_params"));
        writei = reinterpret_cast<WriteI>(dlsym(lib, "snd_pcm_writei"));
        recover = reinterpret_cast<Recover>(dlsym(lib, "snd_pcm_recover"));
        prepare = reinterpret_cast<Simple>(dlsym(lib, "snd_pcm_prepare"));
        drop = reinterpret_cast<Simple>(dlsym(lib, "snd_pcm_drop"));
        close = reinterpret_cast<Simple>(dlsym(lib, "snd_pcm_close"));
        auto set_handler =
            reinterpret_cast<SetErrorHandler>(dlsym(lib, "snd_lib_error_set_handler"));
        // The error handler is left out of this test because sound works without it. pcm is still
        // null here, so stop() does not call a close pointer that may be missing.
        if (!open || !set_params || !writei || !recover || !prepare || !drop || !close) {
            why = "libasound lacks the PCM functions";
            stop();
            return false;
        }
        if (set_handler) set_handler(quiet);
        if (open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            why = "libasound has no playback device";
            // Keeps stop() from closing a device that did not open.
            pcm = nullptr;
            stop();
            return false;
        }
        // 50 ms of latency: a tone stops about that long after the speaker goes off.
        const int rc =
            set_params(pcm, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 50000);
        if (rc < 0) {
            why = "libasound refused the format";
            stop();
            return false;
        }
        // Leaves the device stopped until there is a tone; run() calls prepare before its first
        // write.
        drop(pcm);
        return true;
    }

    // The device is closed before the library is unloaded, since close points into that library.
    void stop() {
        if (pcm) close(pcm);
        pcm = nullptr;
        if (lib) dlclose(lib);
        lib = nullptr;
    }
};

}  // namespace

// Appends count samples to out. The caller keeps phase (0 up to 1, the position within one cycle)
// between calls, so consecutive chunks join without a jump in the wave. At 441 Hz and a rate of
// 22050 the step is 0.02, which gives 50 samples per cycle, 25 high and 25 low.
void square_wave(std::vector<uint8_t>& out, std::size_t count, uint32_t f, uint32_t rate,
                 double& phase) {
    // The cap at half the rate keeps the step at 0.5 or less, so one subtraction is enough to wrap
    // the phase. A rate of 0 gives a constant level instead of a division by zero.
    const double step = rate == 0 ? 0.0 : std::min<double>(f, rate / 2) / rate;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(phase < 0.5 ? kHigh : kLow);
        phase += step;
        if (phase >= 1.0) phase -= 1.0;
    }
}

struct Sound::Tone {
    std::string player;
    Alsa alsa;
    bool use_alsa = false;
    // Stays -1 until a player has survived its start, so a failed attempt leaves nothing to kill
    // and the next player can be tried on the same Tone.
    pid_t pid = -1;
    int sock = -1;  // the player's standard input; a socket so a dead player is no SIGPIPE

    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    // The mutex m guards frequency, beep_until and quit, which the calling thread writes and run()
    // reads.
    uint32_t frequency = 0;
    std::chrono::steady_clock::time_point beep_until{};
    bool quit = false;
    // Atomic because sounding_mode() reads it without taking m.
    std::atomic<bool> gone{false};  // the player or the device failed

    ~Tone() {
        {
            // Setting quit under the lock means run() cannot miss the wake-up between testing its
            // condition and going to sleep.
            std::lock_guard<std::mutex> lock(m);
            quit = true;
        }
        cv.notify_all();
        // The thread uses the device and the socket, so both must outlive it.
        if (thread.joinable()) thread.join();
        if (use_alsa) alsa.stop();
        if (sock >= 0) ::close(sock);
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            // Reaps the player so that it does not stay behind as a zombie.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // Starts the named player with its standard input on a socket and waits briefly to see whether
    // it stays alive. On failure it fills why and leaves pid, sock and player untouched.
    bool start_player(const char* name, std::string& why) {
        std::string full = find_program(name);
        if (full.empty()) {
            why = std::string(name) + " not found";
            return false;
        }
        const std::string rate = std::to_string(kRate);
        std::vector<std::string> args;
        if (std::strcmp(name, "pacat") == 0) {
            args = {full,           "--playback",       "--raw", "--format=u8", "--rate=" + rate,
                    "--channels=1", "--latency-msec=40"};
        } else {
            args = {full, "-q", "-t", "raw", "-f", "U8", "-r", rate, "-c", "1", "-B", "50000"};
        }
        // These pointers refer into the strings of args, which must not change until the spawn is
        // done.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int sv[2];
        // Close-on-exec keeps both original ends out of the player; the copy made on descriptor 0
        // does not carry that flag.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            why = "no socket for " + std::string(name);
            return false;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // A blocked mask and ignored signals survive exec, so the player is given an empty mask
        // and the default action for SIGPIPE.
        sigset_t none, dfl;
        sigemptyset(&none);
        sigemptyset(&dfl);
        sigaddset(&dfl, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &dfl);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t child = -1;
        const int rc = posix_spawn(&child, full.c_str(), &fa, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        ::close(sv[1]);
        if (rc != 0) {
            ::close(sv[0]);
            why = std::string(name) + " cannot be started";
            return false;
        }
        // A player without a sound server or device gives up at once.
        for (int i = 0; i < 15; ++i) {
            int status = 0;
            // Polls for up to about 150 ms, 15 times 10 ms. A match also reaps the child, so no
            // further wait is needed on this path.
            if (waitpid(child, &status, WNOHANG) == child) {
                ::close(sv[0]);
                why = std::string(name) + " found no sound output";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = child;
        sock = sv[0];
        player = name;
        return true;
    }

    // Blocks until the socket has taken all n bytes, continuing after partial writes and
    // interruptions. False means the player can no longer be fed. run() calls it without holding
    // m.
    bool send_all(const uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::send(sock, p, n, MSG_NOSIGNAL);
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    // What the speaker gives now: the program's tone, else a beep that has not ended yet.
    uint32_t sounding(std::chrono::steady_clock::time_point now) const {
        // The program's tone wins over a beep. A result of 0 means silence and makes run() go
        // idle.
        if (frequency != 0) return frequency;
        return now < beep_until ? Sound::kBeepHz : 0;
    }

    // Plays while the speaker sounds. The player path is paced by the clock (a little ahead
    // of real time) so that a tone stops soon after the speaker goes off.
    void run() {
        std::vector<uint8_t> buf;
        double phase = 0;
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            // Sleeps without polling while silent. The condition is tested under the lock, so a
            // tone set before the thread gets here is still noticed.
            cv.wait(lock, [&] { return quit || sounding(std::chrono::steady_clock::now()) != 0; });
            if (quit) return;
            // The drop that ended the last tone, or start(), left the device stopped, and it takes
            // no samples until it is prepared again.
            if (use_alsa) alsa.prepare(alsa.pcm);
            const auto t0 = std::chrono::steady_clock::now();
            uint64_t sent = 0;
            uint32_t f;
            while (!quit && (f = sounding(std::chrono::steady_clock::now())) != 0) {
                buf.clear();
                if (use_alsa) {
                    // The write can block, so the lock is released to let play() and beep() return
                    // at once. A chunk of 256 samples lasts about 12 ms, which bounds how late a
                    // change of pitch is picked up.
                    lock.unlock();
                    square_wave(buf, 256, f, kRate, phase);  // the device paces the writes
                    long n = alsa.writei(alsa.pcm, buf.data(), buf.size());
                    // After an underrun or a suspend, recover returns 0 and the loop goes on with
                    // the next chunk; a result still negative means the device is lost.
                    if (n < 0) n = alsa.recover(alsa.pcm, static_cast<int>(n), 1);
                    lock.lock();
                    if (n < 0) {
                        gone = true;
                        return;
                    }
                    continue;
                }
                const auto ahead =
                    std::chrono::steady_clock::now() - t0 + std::chrono::milliseconds(30);
                // Total samples that should have been sent by now, counted from the start of this
                // tone. At the start 30 ms ahead gives 30000 * 22050 / 1000000 = 661 samples; 5 ms
                // later the total is 771, so 110 more are sent. Working from the total keeps
                // rounding and late wake-ups from adding up.
                const uint64_t due =
                    std::chrono::duration_cast<std::chrono::microseconds>(ahead).count() * kRate /
                    1000000;
                if (due > sent) {
                    square_wave(buf, due - sent, f, kRate, phase);
                    sent = due;
                    lock.unlock();
                    const bool ok = send_all(buf.data(), buf.size());
                    lock.lock();
                    if (!ok) {
                        gone = true;
                        return;
                    }
                }
                // Releases the lock while waiting; a notify from play() ends the wait early.
                cv.wait_for(lock, std::chrono::milliseconds(5));
            }
            // Discards what is still queued in the device instead of letting it play out.
            if (use_alsa) alsa.drop(alsa.pcm);
        }
    }
};

// Tries libasound, then pacat, then aplay, within what backends allows, and stops at the first
// that works. If none does, the mode becomes Bell and note_ collects the reason for each.
Sound::Sound(SoundMode mode, int bell_fd, unsigned backends) : mode_(mode), bell_fd_(bell_fd) {
    if (mode_ != SoundMode::Tone) return;
    auto tone = std::make_unique<Tone>();
    std::string why_alsa = "libasound not tried", why_pacat = "pacat not tried",
                why_aplay = "aplay not tried";
    bool ok = false;
    if (backends & kAlsa) {
        ok = tone->alsa.start(why_alsa);
        if (ok) {
            tone->use_alsa = true;
            tone->player = "libasound";
        }
    }
    if (!ok && (backends & kPlayer)) ok = tone->start_player("pacat", why_pacat);
    if (!ok && (backends & kPlayer)) ok = tone->start_player("aplay", why_aplay);
    if (!ok) {
        mode_ = SoundMode::Bell;
        note_ = "--sound tone: no sound output (" + why_alsa + ", " + why_pacat + ", " + why_aplay +
                "); the terminal bell stands in for the speaker";
        return;
    }
    Tone* t = tone.get();
    // Signals go to the main thread: the restore in their handler must not run beside a frame
    // the main thread is writing.
    sigset_t all, old;
    // A new thread inherits the mask of its creator, so everything is blocked just around the
    // creation and the old mask is put back on both paths.
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        t->thread = std::thread([t] { t->run(); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Moving the pointer does not move the Tone, so the address the thread holds stays valid.
    tone_ = std::move(tone);
}

Sound::~Sound() = default;

const std::string& Sound::player() const {
    // Gives the returned reference something that outlives the call when there is no Tone.
    static const std::string none;
    return tone_ ? tone_->player : none;
}

// Stops the tone but keeps frequency_, which is what resume() plays again.
void Sound::silence() {
    if (tone_) play(0);
}

void Sound::resume() {
    if (tone_) play(frequency_);
}

// Destroying the Tone joins its thread. The mode must then leave Tone, because sounding_mode() and
// speaker() use tone_ without a check in that mode; Bell stays as it is.
void Sound::close() {
    tone_.reset();
    if (mode_ == SoundMode::Tone) mode_ = SoundMode::Off;
}

// Needs a Tone to exist; callers make sure of that first.
void Sound::play(uint32_t frequency) {
    {
        std::lock_guard<std::mutex> lock(tone_->m);
        tone_->frequency = frequency;
    }
    tone_->cv.notify_all();
}

SoundMode Sound::sounding_mode() const {
    // A player that has gone leaves the bell.
    return mode_ == SoundMode::Tone && tone_->gone ? SoundMode::Bell : mode_;
}

void Sound::speaker(uint32_t frequency) {
    // The bell rings only on the change from silence to sound: going from 440 to 880 does not ring
    // again, while 440, 0, 440 rings twice.
    const bool starts = frequency != 0 && frequency_ == 0;
    // Recorded in every mode, since beep() and resume() depend on it.
    frequency_ = frequency;
    switch (sounding_mode()) {
        case SoundMode::Off:
            return;
        case SoundMode::Bell:
            if (starts && bell_fd_ >= 0) {
                while (::write(bell_fd_, "\a", 1) < 0 && errno == EINTR) {
                }
            }
            return;
        case SoundMode::Tone:
            play(frequency);
            return;
    }
}

void Sound::beep() {
    const auto now = std::chrono::steady_clock::now();
    // A beep is dropped while the speaker is sounding or while the previous beep is less than
    // kBeepLength old, so a burst of calls does not queue up or lengthen the sound.
    if (mode_ == SoundMode::Off || frequency_ != 0 || now - last_beep_ < kBeepLength) return;
    last_beep_ = now;
    if (sounding_mode() == SoundMode::Bell) {
        if (bell_fd_ >= 0) {
            while (::write(bell_fd_, "\a", 1) < 0 && errno == EINTR) {
            }
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(tone_->m);
        // No later call ends the beep: sounding() compares this time with the clock, and run()
        // falls silent once it has passed.
        tone_->beep_until = now + kBeepLength;
    }
    tone_->cv.notify_all();
}

}  // namespace pc::term
