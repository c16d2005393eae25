// The frame programs' usage text: see the header.
#include "userspace_help.h"

#include <cstring>

namespace {

// Each entry is printed as one line with a newline added, so an empty string gives a blank line.
// Keep the comma after every entry: without it the compiler joins two neighbouring literals into
// one line. The text is written by hand, so a change to an option or its default has to be
// repeated here.
constexpr const char* COMMON_LINES[] = {
    "Common options (every frame program):",
    "  -theme NAME                 swiss (default), flexoki-light, gruvbox-dark, gruvbox-light",
    "                              (flexoki and gruvbox name the light ones)",
    "  -theme-variant NAME         regular (default), compact or dense, comfortable or cozy",
    "  -font-scheme MODE           full or light (one font, no style variants)",
    "  -screenshot NAME            write captures/frame-NAME.png after the first frame and exit",
    "  -screenshot-and-continue NAME  the same capture, then keep running",
    "  -trace-geometry [NAME]      write captures/geometry-NAME.jsonl (default",
    "                              captures/geometry-trace.jsonl) and keep running",
    "  -scheme-script FILE         run a Scheme script once the window is up",
    "  -run-for-frames N           run N iterations of the frame loop, then exit",
    "  -present MODE               immediate, mailbox or fifo",
    "  -gpu TYPE                   software, integrated or discrete",
    "  -log-level LEVEL            error, warn, info or debug",
    "  -quiet                      no log output but fatal errors",
    "  -offscreen                  no window (the offscreen video driver)",
    "  --help, -h                  show this text and exit",
    "A missing or refused value of these options ends the program with status 1",
    "before its window opens. Options this text does not list are left to the",
    "program's own reading of the line and are passed over without a message.",
    "",
    "Captures and the pipeline cache are written into the working folder.",
    "QUORIN_FRAME_LOG=PATH appends a line per presented frame to PATH.",
};

}  // namespace

// Looks at every argument after the program name and matches whole words only. Position does not
// matter: in "-theme -h" the "-h" counts as a request for help, not as a theme name.
bool userspace_help_asked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0 ||
            std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

// usage and summary must not be null, as both are printed with %s. own_options does not own its
// strings' array, so the list has to be still alive when this is called.
void userspace_print_help(std::FILE* out, const Userspace_Help& help) {
    std::fprintf(out, "Usage: %s\n%s\n", help.usage, help.summary);
    // A program without options of its own gets no empty "Options:" heading; the blank line before
    // the common options is printed either way.
    if (help.own_options.size() > 0) {
        std::fputs("\nOptions:\n", out);
        for (const char* line : help.own_options) std::fprintf(out, "%s\n", line);
    }
    std::fputs("\n", out);
    for (const char* line : COMMON_LINES) std::fprintf(out, "%s\n", line);
}
