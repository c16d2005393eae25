// The terminal program: a window over the user's shell.
//
// Usage: quorin_terminal [--run COMMAND] [--exit-on-pty-exit]
//                        [--no-escape-close] [frame and device options]
#include "terminal_app.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::puts("Terminal");
    std::puts("========");
    std::puts("Controls: Type to enter text, Ctrl+C to interrupt, Ctrl+D to exit");
    std::puts("Flags: --no-escape-close to keep ESC key in terminal");
    std::puts("");
    std::fflush(stdout);
    terminal_set_options(terminal_parse_options(argc, argv));
    const Userspace_App_Config config = terminal_app_config();
    const int status = userspace_app_run(config, argc, argv);
    app_cleanup();
    return status;
}
