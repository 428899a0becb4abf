// Turns the displayed PC screen into the bytes a terminal needs, by difference against the
// last frame sent.
//
// What the bytes assume of the terminal (the session sets it up so):
//  - output processing off (cfmakeraw: no ONLCR), since LF serves as "cursor down";
//  - auto-wrap on (DECAWM, the terminal's default), since a full-width row may run on into
//    the next one; nothing is ever written beyond the last column;
//  - UTF-8 and glyphs one cell wide, or the locale's code set and the line-drawing set as the
//    terminal's charset says (the renderer switches that set itself);
//  - nothing else writes to the terminal between two renders; whoever does calls invalidate().
// The bytes leave colours, cursor shape and visibility, and the line-drawing set, as the frame
// needs them; restoring the terminal at exit (CSI 0 m, the cursor's shape, CSI ? 25 h, rmacs)
// is the session's job.
// Every output holds as many CSI ? 2026 l as CSI ? 2026 h.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/terminal/options.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_frame.h"

namespace pc::term {

// What the renderer may send to the terminal at hand.
struct TerminalInfo {
    TerminalInfo() = default;
    TerminalInfo(ColorMode c, bool console, Charset set = {})
        : colors(c), linux_console(console), charset(std::move(set)) {}

    ColorMode colors = ColorMode::Ansi16;  // never Auto
    // TERM=linux: no bright backgrounds, bright foreground by bold, cursor shape by CSI ? n c.
    bool linux_console = false;
    Charset charset;  // how the glyphs are sent (UTF-8 unless the locale says otherwise)
};

class Renderer {
  public:
    // Auto is decided from $TERM and $COLORTERM (detect_terminal, terminal_choice.h).
    explicit Renderer(ColorMode colors, bool synchronized_output = true);
    explicit Renderer(const TerminalInfo& terminal, bool synchronized_output = true);
    ~Renderer();
    Renderer(Renderer&&) noexcept;
    Renderer& operator=(Renderer&&) noexcept;

    // Bytes that bring the terminal from the last frame to this one; the screen of 80 x 25
    // is centred in a terminal of cols x rows. Empty when nothing changed. A size change
    // repaints everything; a terminal smaller than 80 x 25 gets render_too_small().
    std::string render(const Frame& frame, int cols, int rows);
    // The next render repaints everything (after a resize, a resume, a shell).
    void invalidate();
    // The notice (German and English) shown while the terminal is smaller than 80 x 25: the
    // terminal cleared, the text centred and wrapped or shortened to fit. Empty when the same
    // notice is already shown. The next render repaints everything.
    std::string render_too_small(int cols, int rows);

    // Whether frames are wrapped in CSI ? 2026 h / l (the terminal answered DECRQM for it).
    void set_synchronized_output(bool on);
    // A render has set the cursor's shape (DECSCUSR) since the renderer was made.
    bool cursor_shaped() const;
    const TerminalInfo& terminal() const;

  private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace pc::term
