// The parts of the self-extractor (dos_sfx.cpp): the decoder process that reads the archive
// (dos_sfx_decoder.cpp), files put in place whole (dos_sfx_write.cpp) and entry names as the
// archive stores them (dos_sfx_names.cpp). Not for the library.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/fd.h"
#include "platform/unpack/unpack_frames.h"

namespace pc::dos_impl {

class File;

// The host's turn while a self-extractor runs: the screen presented, typed keys into the
// keyboard buffer (they stay there, as on a PC), a resize, a suspend or an ending signal
// answered.
class Pump {
  public:
    using Clock = std::chrono::steady_clock;
    Pump();  // the host learns that a program runs
    void now();
    // After n bytes written: the host's turn when a slice's worth has gone by.
    void wrote(std::size_t n);
    // Waits until fd is readable, by itself for a while after the host's last turn, then
    // through the host's turns; how long it waited (ms, bounded by a turn's length).
    int wait(int fd);

  private:
    std::size_t since_ = 0;
    Clock::time_point last_;
};

// A frame from the decoder: its type (kaldo_unpack::Frame) and what it holds.
struct DecoderFrame {
    char type = 0;
    std::string body;
};

// The decoder started on the program's bytes, ended and reaped with its owner whatever it
// is doing then.
class Decoder {
  public:
    Decoder(File& program, Pump& pump);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool started() const { return pid_ > 0; }
    // The next frame, waited for through the pump; false when the decoder has ended or hung
    // up before it, has been quiet for too long, or sends what is no frame.
    bool next(DecoderFrame& frame);
    void reply(char answer);  // a kaldo_unpack::Reply

  private:
    Pump& pump_;
    pid_t pid_ = -1;
    Fd pidfd_, socket_;
    std::string buf_;  // what has come and is not taken yet, from at_ on
    std::size_t at_ = 0;
};

// A new file for a name in the folder open as dir, written beside it: under no name at all
// (O_TMPFILE) or, where the file system has none of those, under a temporary name, and put in
// place of what holds the name only by commit(). Until then the old file stays; a failure, an
// exception or a signal leaves nothing of the new one under the name.
class Replacement {
  public:
    Replacement(int dir, std::string name);  // ok() tells whether it could be made (errno)
    ~Replacement();                          // what was not committed goes
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    bool ok() const { return bool(fd_); }
    int fd() const { return fd_.get(); }
    // Dates the file (stamp may be nullptr), puts it on the disk and renames it over the name;
    // false with errno when it cannot be.
    bool commit(const timespec* stamp);

  private:
    bool name_temporary();  // links the anonymous file under a temporary name

    int dir_;
    std::string name_, temp_;
    Fd fd_;
    bool anonymous_ = false;
};

// Removes from the folder the temporaries that runs of this program ended by a signal left
// (a file system without O_TMPFILE names them from the start).
void sweep_temporaries(int dir);
// Test side: temporaries are named even where the file system has O_TMPFILE.
void force_named_temporaries(bool on);

// Writes code page 437 bytes at the cursor as their glyphs, control bytes too (the teletype
// would act on them), moving the cursor on as the teletype does.
void write_glyphs(std::string_view bytes);
// A name the decoder gives as UTF-8 in code page 437: each character it has, the bytes of one
// it has not as their glyphs.
std::string shown_name(std::string_view utf8);
// Stored bytes read as code page 437, as the host spells them: UTF-8, control bytes as they are.
std::string host_spelling(std::string_view stored);

}  // namespace pc::dos_impl
