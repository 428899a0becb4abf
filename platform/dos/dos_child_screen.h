// The screen a child program writes on (dos_child_screen.cpp). Not for the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pc::dos_impl {

// A terminal emulator (libvterm) of 80 x 25 on the page itself, from the page's cursor on, so
// that cursor addressing maps one to one and scrolling moves the picture as a DOS program's
// output would. Cells the output writes become code page 437 and PC attributes; cells it only
// moves keep their exact bytes.
class ChildScreen {
  public:
    // cells: the 2000 cells of the page; mono: the attributes of mode 7.
    ChildScreen(uint16_t* cells, bool mono, int row, int col);
    ~ChildScreen();
    ChildScreen(const ChildScreen&) = delete;
    ChildScreen& operator=(const ChildScreen&) = delete;

    // The child's output, into the page at once.
    void write(const char* bytes, std::size_t size);
    // The emulator's cursor, on the screen.
    int row() const;
    int col() const;
    // A BIOS keystroke as the bytes an xterm sends for it, appended to output(); a keystroke
    // that has no such bytes (keypad 5) adds nothing.
    void key(uint16_t keystroke);
    // What goes to the child: keys and the terminal's answers (cursor reports).
    std::string& output();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// A code point as the screen's byte; '?' when code page 437 has none.
uint8_t screen_char(char32_t cp);

}  // namespace pc::dos_impl
