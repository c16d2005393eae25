// quorin_pdf_viewer: one page of a PDF at a time, fitted into the window,
// with a status line, page buttons, a Markdown export and the file picker.
//
// Usage: quorin_pdf_viewer [FILE.pdf | --pdf FILE] [--export-markdown [OUT]]
//                          [frame and device options]
#include "pdf_viewer_program.h"
#include "userspace_app.h"
#include "userspace_help.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (userspace_help_asked(argc, argv)) {
        userspace_print_help(
            stdout, {"quorin_pdf_viewer [FILE.pdf | --pdf FILE] [--export-markdown [OUT]] [options]",
                     "A PDF one page at a time, fitted into the window, beside the file picker.",
                     {"  --pdf FILE, --file FILE     the document (also a bare FILE.pdf)",
                      "  --export-markdown [OUT]     write the document's text as Markdown to OUT",
                      "                              (default: <name>.md beside the PDF); the",
                      "                              window stays open"}});
        return 0;
    }
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    pdf_program().options = pdf_viewer_parse_options(args, userspace_option_consumes_value);

    const std::string markup = pdf_viewer_markup();
    Userspace_App_Config config;
    config.vxui_content = markup;
    config.windowed = true;
    config.width = 1280;
    config.height = 900;
    config.title = "PDF Viewer";
    config.prefer_mailbox = true;
    config.ui_scale = 1.0f;
    config.font_scheme_mode = Font_Scheme_Mode::Full;
    config.post_init_callback = app_post_init;
    config.on_update_callback = pdf_on_update;
    // A start-up or capture failure ends the program with the frame's
    // non-zero status, and so does a failed export asked for on the command
    // line; a normal close with 0.
    const int status = userspace_app_run(config, argc, argv);
    const bool export_failed = pdf_program().start_up_export_failed;
    pdf_viewer_cleanup();
    return status != 0 ? status : export_failed ? 1 : 0;
}
