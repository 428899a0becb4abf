// The PC speaker made audible: the terminal bell when a tone starts, a real square wave
// through the machine's sound system, or nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/options.h"

namespace pc::term {

class Sound {
  public:
    // Where a tone may be played, in the order tried.
    enum Backends : unsigned {
        kAlsa = 1,    // libasound, opened at run time
        kPlayer = 2,  // pacat or aplay found on the PATH, fed through a pipe
        kAll = kAlsa | kPlayer,
    };

    // bell_fd: where BEL goes (the terminal). With --sound tone and no way to play one, the
    // speaker falls back to the bell and note() tells why.
    Sound(SoundMode mode, int bell_fd, unsigned backends = kAll);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // The speaker on at the frequency (Hz) or off (0).
    void speaker(uint32_t frequency);
    // The beep of a keyboard handler whose buffer is full: a short high tone (the bell where
    // tones are not played). One that comes while the last still sounds is not repeated, and
    // a tone of the program's own is not cut.
    void beep();
    static constexpr uint32_t kBeepHz = 1760;
    static constexpr auto kBeepLength = std::chrono::milliseconds(62);
    // Ends a tone that is playing (before a shell escape, a suspend), keeping the speaker's
    // frequency for resume().
    void silence();
    void resume();
    // Stops the player for good (the end of the program).
    void close();
    // The terminal, once it is open (a note at start comes before it).
    void set_bell_fd(int fd) { bell_fd_ = fd; }

    SoundMode mode() const { return mode_; }  // Tone only when one can be played
    const std::string& note() const { return note_; }
    // Which player runs (for the note and the tests): "libasound", "pacat", "aplay" or "".
    const std::string& player() const;

  private:
    struct Tone;
    void play(uint32_t frequency);
    SoundMode sounding_mode() const;
    SoundMode mode_;
    int bell_fd_;
    uint32_t frequency_ = 0;
    std::chrono::steady_clock::time_point last_beep_{};
    std::string note_;
    std::unique_ptr<Tone> tone_;
};

// Unsigned 8-bit samples of a square wave at frequency f (Hz) for a rate (samples per second),
// continuing from phase (0 to 1, updated): half a period high, half low around 128.
void square_wave(std::vector<uint8_t>& out, std::size_t count, uint32_t f, uint32_t rate,
                 double& phase);

}  // namespace pc::term
