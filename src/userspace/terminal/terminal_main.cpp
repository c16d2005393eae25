// The terminal program: a window over the user's shell.
//
// Usage: quorin_terminal [--run COMMAND] [--exit-on-pty-exit]
//                        [--no-escape-close] [frame and device options]
#include "terminal_app.h"
#include "userspace_help.h"

#include <cstdio>

// Answers a help request first; otherwise it prints a short banner, stores the parsed options and
// hands control to the frame until that returns. The same argv goes to the option parser and to
// the frame. The frame's return value is not passed on as it is: terminal_exit_status turns it
// into the status of the process.
int main(int argc, char** argv) {
    if (userspace_help_asked(argc, argv)) {
        userspace_print_help(stdout, {"quorin_terminal [options]",
                                      "A terminal window over $SHELL.",
                                      {"  --run COMMAND               type COMMAND into the shell as if entered",
                                       "  --exit-on-pty-exit          close once the shell ends, with its exit status",
                                       "  --no-escape-close           Escape goes to the terminal, never closes",
                                       "",
                                       "While the terminal has the focus the window's keys are Super+S (write",
                                       "the glyph atlases), Super+0, Super+minus, Super+equals, Super+arrows",
                                       "and Super+F12 (inspector).",
                                       "QUORIN_TERMINAL_SCREEN_FILE=PATH writes the screen text to PATH;",
                                       "QUORIN_TERMINAL_FRAME_LOG=PATH logs presented frames and keys."}});
        return 0;
    }
    std::puts("Terminal");
    std::puts("========");
    std::puts("Controls: Type to enter text, Ctrl+C to interrupt, Ctrl+D to exit");
    std::puts("Flags: --no-escape-close to keep ESC key in terminal");
    std::puts("");
    // Standard output is usually block-buffered when it is a pipe or file, so without the flush
    // the banner could stay unseen while the window is open.
    std::fflush(stdout);
    // app_post_init reads these options, so they are stored before the frame runs.
    terminal_set_options(terminal_parse_options(argc, argv));
    const Userspace_App_Config config = terminal_app_config();
    const int status = terminal_exit_status(userspace_app_run(config, argc, argv));
    app_cleanup();
    return status;
}
