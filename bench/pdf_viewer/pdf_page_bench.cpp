// Page 1 of a ten-page manual page set by groff, and a page of curves and
// gradients, each opened, rendered at 96 pixels per inch and uploaded as the
// page image's texture, against the engine's command-line renderer drawing
// the same page at the same resolution to /dev/null (its time includes its
// process start and the document's open, as ours includes the open); page
// turns through a dense two-column document against the same renderer
// drawing those pages in one process; and a page of 400k glyphs against one
// of 100k. Interleaved pairs; the figure is the median ratio. Runs under a
// private Xvfb unless DISPLAY is set.
#include "bench_smoke.h"
#include "font_registry.h"
#include "frame_renderer.h"
#include "ovk.h"
#include "pdf_viewer_state.h"
#include "pdf_fixture_pages.h"
#include "peer_ratio.h"
#include "render_frame.h"
#include "vx_app.h"
#include "vxui_label_text.h"
#include "vxui_markup_load.h"
#include "vxui_pool.h"
#include "vxui_state.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

pid_t start_xvfb() {
    if (std::getenv("DISPLAY")) return -1;
    char dir[] = "/tmp/pdf-bench.XXXXXX";
    if (!::mkdtemp(dir)) return -1;
    const std::string runtime = std::string(dir) + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buf[32] = {};
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 10000) > 0 && ::read(fds[0], buf, sizeof buf - 1) > 0) {
        std::string display(":");
        display.append(buf);
        display.erase(display.find_last_not_of(" \n") + 1);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    ::close(fds[0]);
    return pid;
}

// A manual page in the man macros, set by groff into a PDF: options in bold
// with italic values, running paragraphs, indented examples. Ten pages.
bool make_man_page(const std::string& dir, std::string* path) {
    const char* words[] = {"the",    "archive", "file",  "option", "entry", "member", "name",   "list",
                           "stream", "block",   "record", "header", "format", "output", "input", "directory",
                           "path",   "mode",    "time",  "owner",  "group", "size",   "link",   "device"};
    unsigned seed = 7;
    auto paragraph = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += words[(seed >> 16) % 24];
            text += i + 1 < n ? " " : "\n";
        }
        return text;
    };
    std::ofstream out(dir + "/sample.1");
    out << ".TH QUORIN-SAMPLE 1 \"2026\" \"Quorin\" \"User Commands\"\n.SH NAME\n"
           "quorin-sample \\- a sample command\n.SH SYNOPSIS\n.B quorin-sample\n[\\fIOPTION\\fR]... [\\fIFILE\\fR]...\n"
           ".SH DESCRIPTION\n";
    for (int i = 0; i < 6; ++i) out << ".PP\n" << paragraph(60);
    for (int section = 0; section < 7; ++section) {
        out << ".SH SECTION " << section << "\n";
        for (int option = 0; option < 14; ++option)
            out << ".TP\n\\fB\\-\\-option" << section * 20 + option << "\\fR=\\fIVALUE\\fR\n" << paragraph(45);
        out << ".PP\nExample:\n.PP\n.nf\n.RS\nquorin-sample --option1=a file.txt\nquorin-sample -v -o out.txt in.txt\n"
               ".RE\n.fi\n";
    }
    out.close();
    *path = dir + "/sample.pdf";
    return std::system(("groff -man -Tpdf '" + dir + "/sample.1' > '" + *path + "' 2>/dev/null").c_str()) == 0;
}

// A dense text document set by groff: two columns of 9-point text with
// section headings, 39 pages.
bool make_dense_document(const std::string& dir, std::string* path) {
    const char* words[] = {"the",    "archive", "file",   "option", "entry",  "member", "name",  "list",
                           "stream", "block",   "record", "header", "format", "output", "input", "directory",
                           "path",   "mode",    "time",   "owner",  "group",  "size",   "link",  "device"};
    unsigned seed = 7;
    std::ofstream out(dir + "/dense.ms");
    out << ".nr PS 9\n.nr VS 11\n.2C\n";
    for (int p = 0; p < 400; ++p) {
        if (p % 25 == 0) out << ".SH\nSection " << p / 25 << "\n";
        out << ".PP\n";
        for (int i = 0; i < 90; ++i) {
            seed = seed * 1103515245u + 12345u;
            out << words[(seed >> 16) % 24] << (i + 1 < 90 ? " " : "\n");
        }
    }
    out.close();
    *path = dir + "/dense.pdf";
    return std::system(("groff -ms -Tpdf '" + dir + "/dense.ms' > '" + *path + "' 2>/dev/null").c_str()) == 0;
}

// One page of `glyphs` one-point letters in one text object over 200 lines.
bool make_glyph_page(const std::string& dir, int64_t glyphs, std::string* path) {
    const int64_t lines = 200, per_line = std::max<int64_t>(1, glyphs / lines);
    std::ofstream out(dir + "/glyphs.txt");
    out << "%%MediaBox 0 0 612 792\n%%Font F1 Helvetica\nBT /F1 1 Tf 1.2 TL 20 770 Td\n";
    for (int64_t i = 0; i < lines; ++i) out << "(" << std::string(size_t(per_line), 'a') << ") Tj T*\n";
    out << "ET\n";
    out.close();
    *path = dir + "/glyphs" + std::to_string(glyphs) + ".pdf";
    return std::system(("mutool create -o '" + *path + "' '" + dir + "/glyphs.txt' 2>/dev/null").c_str()) == 0;
}

// Turning forward through pages 2 to 21 of the dense document with the page
// before already shown: each page rendered at 96 pixels per inch and
// uploaded. The engine's command-line renderer draws the same pages in one
// process; its start-up and first page are taken off by subtracting a run
// that draws page 1 alone. Both figures are per page.
void measure_page_turn(const std::string& pdf, VXUI_Image* image) {
    const int64_t turns = bench_size<int64_t>(20, 2);
    auto ours = [&]() -> double {
        PDF_Document* doc = document_open(pdf);
        if (doc == nullptr || doc->page_count < turns + 1) {
            document_close(doc);
            return -1.0;
        }
        Render_Frame frame;
        bool ok = pdf_render_page_rgba(doc->handle, 0, 1.0f, 0, 0, &frame) &&
                  image_load_from_data_impl(image, frame.pixels.data(), frame.pixels.size(), frame.width, frame.height);
        const double ms = peer_ratio_time_ms([&] {
            for (int64_t page = 1; page <= turns && ok; ++page)
                ok = pdf_render_page_rgba(doc->handle, page, 1.0f, 0, 0, &frame) &&
                     image_load_from_data_impl(image, frame.pixels.data(), frame.pixels.size(), frame.width,
                                               frame.height);
        });
        document_close(doc);
        return ok ? ms / double(turns) : -1.0;
    };
    auto draw_ms = [&](const std::string& pages) {
        int rc = 0;
        const std::string cmd = "mutool draw -q -r 96 -o /dev/null '" + pdf + "' " + pages + " 2>/dev/null";
        const double ms = peer_ratio_time_ms([&] { rc = std::system(cmd.c_str()); });
        return rc == 0 ? ms : -1.0;
    };
    auto peer = [&]() -> double {
        const double all = draw_ms("1-" + std::to_string(turns + 1)), first = draw_ms("1");
        if (all < 0 || first < 0) return -1.0;
        return std::max(0.001, (all - first) / double(turns));
    };
    const Peer_Ratio r = peer_ratio_measure(9, ours, peer, 1);
    peer_ratio_print("pdf page turn through 20 pages of two-column 9 pt text: render at 96 dpi and upload, per page",
                     "mutool draw -r 96 of the same pages in one process, per page", r, 1.5);
}

// Drawing and exporting a page of 400k glyphs against one of 100k: the work
// per glyph is the same, so the time is four times as long (goal at most 6).
void measure_glyph_growth(const std::string& dir) {
    const int64_t small_n = bench_size<int64_t>(100000, 2000), large_n = small_n * 4;
    std::string small_pdf, large_pdf;
    if (!make_glyph_page(dir, small_n, &small_pdf) || !make_glyph_page(dir, large_n, &large_pdf)) {
        std::printf("RATIO pdf page of 400k glyphs: not measured (could not write the pages)\n");
        bench_note_failure();
        return;
    }
    auto draw_and_export = [](const std::string& pdf) -> double {
        PDF_Document* doc = document_open(pdf);
        if (doc == nullptr) return -1.0;
        Render_Frame frame;
        bool ok = false;
        size_t chars = 0;
        const double ms = peer_ratio_time_ms([&] {
            ok = pdf_render_page_rgba(doc->handle, 0, 1.0f, 612, 792, &frame);
            chars = extract_page_text(doc, 0).size();
        });
        document_close(doc);
        return ok && chars > 0 ? ms : -1.0;
    };
    const Peer_Ratio r = peer_ratio_measure(
        5, [&] { return draw_and_export(large_pdf); }, [&] { return draw_and_export(small_pdf); }, 1);
    peer_ratio_print("pdf page of 400k one-point glyphs: draw at 1 px/pt and export its text",
                     "the same for a page of 100k glyphs (linear: 4)", r, 6.0);
}

bool make_chart_page(const std::string& dir, std::string* path) {
    *path = dir + "/chart.pdf";
    std::ofstream out(*path, std::ios::binary);
    out << pdf_pages::chart_page();
    return bool(out);
}

// Opens the document, renders page 1 at 96 pixels per inch and uploads it,
// interleaved with the engine's command-line renderer drawing the same page
// at the same resolution as a process; prints the ratio line.
void measure(const std::string& what, const std::string& pdf, VXUI_Image* image, double goal) {
    int64_t width = 0, height = 0, pages = 0;
    auto ours = [&] {
        return peer_ratio_time_ms([&] {
            PDF_Document* doc = document_open(pdf);
            Render_Frame frame;
            // A viewport below one pixel renders at 96 pixels per inch.
            if (doc && pdf_render_page_rgba(doc->handle, 0, 1.0f, 0, 0, &frame))
                image_load_from_data_impl(image, frame.pixels.data(), frame.pixels.size(), frame.width, frame.height);
            width = frame.width;
            height = frame.height;
            pages = doc ? doc->page_count : 0;
            document_close(doc);
        });
    };
    const std::string peer_cmd = "mutool draw -q -r 96 -o /dev/null '" + pdf + "' 1 2>/dev/null";
    auto peer = [&] {
        int rc = 0;
        const double ms = peer_ratio_time_ms([&] { rc = std::system(peer_cmd.c_str()); });
        return rc == 0 ? ms : -1.0;
    };
    const Peer_Ratio r = peer_ratio_measure(15, ours, peer, 2);
    char note[128];
    std::snprintf(note, sizeof note, "%lld pages, page %lldx%lld px, texture uploaded: %s",
                  static_cast<long long>(pages), static_cast<long long>(width), static_cast<long long>(height),
                  image->is_loaded ? "yes" : "no");
    peer_ratio_print(what, "mutool draw -r 96", r, goal, note);
}

}  // namespace

int main() {
    const pid_t xvfb = start_xvfb();
    char tmpl[] = "/tmp/pdf_page_bench_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl) ? tmpl : "";
    std::string man, chart;
    const bool have_man = !dir.empty() && make_man_page(dir, &man);
    const bool have_chart = !dir.empty() && make_chart_page(dir, &chart);
    if (const char* build = std::getenv("VX_BUILD_DIR")) font_set_program_path((std::string(build) + "/bin/vx").c_str());
    auto app = std::make_unique<VX_App>();
    vx_app_set_current(app.get());
    app->app.on_vulkan_init = [](ovk::App*) { return frame_renderer_init(vx_app_full_current()); };
    if (ovk::init_app(&app->app, "pdf bench", 640, 480, false) != ovk::Error::Ok) {
        std::printf("RATIO pdf page 1: not measured (no device)\n");
        return 1;
    }
    app->initialized = true;
    VXUI_State* ui = vxui_init();
    vxui_parse_markup("widget main: Window { widget status_label: Label { } widget page_image: Image { } }", ui);
    ui->app_state_ptr = app.get();
    app->vxui_state = ui;
    pdf_app().ui = ui;
    const VXUI_UIIndex i = vxui_find_widget_by_name(ui, "page_image", VXUI_WidgetKind::Image);
    VXUI_Image* image =
        vxui_pool_get_image_ptr(&ui->widgets.pool, vxui_tree_get_handle_ptr(&ui->widgets, i)->concrete_object_index);

    const char* man_what = "pdf page 1 of a groff man page: open, render at 96 dpi, upload";
    if (have_man)
        measure(man_what, man, image, 1.5);
    else
        std::printf("RATIO %s: not measured (groff could not set the page)\n", man_what), bench_note_failure();
    const char* chart_what = "pdf page of curves and gradients: open, render at 96 dpi, upload";
    if (have_chart)
        measure(chart_what, chart, image, 2.0);
    else
        std::printf("RATIO %s: not measured (could not write the page)\n", chart_what), bench_note_failure();

    std::string dense;
    if (!dir.empty() && make_dense_document(dir, &dense))
        measure_page_turn(dense, image);
    else
        std::printf("RATIO pdf page turn: not measured (groff could not set the document)\n"), bench_note_failure();
    if (!dir.empty()) measure_glyph_growth(dir);

    vkDeviceWaitIdle(app->app.ctx.device);
    image_unload_texture(image);
    pdf_app() = Pdf_Viewer_App{};
    vxui_destroy(ui);
    app->vxui_state = nullptr;
    frame_renderer_destroy(app.get());
    render_frame_destroy(app.get());
    ovk::shutdown_app(&app->app);
    vx_app_set_current(nullptr);
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    return bench_exit_status();
}
