// quorin_markdown: one Markdown document in a window, with a status line,
// three text-density buttons and the file picker on the left. A document
// comes from the command line, the file finder or a drop; without one a
// sample document is shown.
//
// Usage: quorin_markdown [FILE.md | --file FILE] [--scroll PX] [--auto-scroll]
//                        [--auto-scroll-speed PX] [--trace-layout]
//                        [--trace-layout-line N] [frame and device options]
#include "markdown_layout_trace.h"
#include "markdown_viewer_preload.h"
#include "markdown_viewer_program.h"
#include "userspace_app.h"
#include "userspace_help.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (userspace_help_asked(argc, argv)) {
        userspace_print_help(
            stdout, {"quorin_markdown [FILE.md | --file FILE] [options]",
                     "One Markdown document beside the file picker; without one, a sample.",
                     {"  --file FILE, --markdown FILE  the document (also a bare FILE.md)",
                      "  --scroll PX                 start at this scroll position",
                      "  --auto-scroll               scroll down and up by itself",
                      "  --auto-scroll-speed PX      pixels per frame of --auto-scroll",
                      "  --trace-layout              print every wrapped line of the layout",
                      "  --trace-layout-line N       print the wrapped lines of source line N"}});
        return 0;
    }
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Markdown_Viewer_Program& program = markdown_program();
    program.options = markdown_viewer_parse_options(args);
    for (const std::string& line : program.options.messages) std::fprintf(stderr, "%s\n", line.c_str());
    if (!program.options.markdown_path.empty()) {
        std::printf("Markdown file: %s\n", program.options.markdown_path.c_str());
        // Read and parse while the frame makes the device and the window.
        markdown_preload_start(program.options.markdown_path);
    }
    program.auto_scroll_direction = 1.0f;
    program.start_scroll_pending = program.options.start_scroll_set;
    markdown_layout_trace() = {program.options.trace_layout, program.options.trace_layout_line};
    markdown_layout_trace_install();

    const std::string markup = markdown_viewer_markup();
    Userspace_App_Config config;
    config.vxui_content = markup;
    config.windowed = true;
    config.title = "Markdown Demo";
    config.ui_scale = 1.0f;
    config.font_scheme_mode = Font_Scheme_Mode::Full;
    config.trace_geometry_requested = program.options.trace_geometry_requested;
    config.trace_geometry_path = program.options.trace_geometry_path;
    config.post_init_callback = markdown_post_init;
    config.on_update_callback = markdown_on_update;
    program.variant = userspace_effective_options(config, argc, argv).theme_variant;
    // A start-up or capture failure ends the program with the frame's
    // non-zero status; a normal close with 0.
    const int status = userspace_app_run(config, argc, argv);
    markdown_preload_discard();
    return status;
}
