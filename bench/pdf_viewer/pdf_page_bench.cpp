// Page 1 of a 100-page text-heavy document, opened, rendered at 96 pixels
// per inch and uploaded as the page image's texture, against the engine's
// command-line renderer drawing the same page at the same resolution to
// /dev/null (its time includes its process start and the document's open,
// as ours includes the open). Interleaved pairs; the figure is the median
// ratio. Runs under a private Xvfb unless DISPLAY is set.
#include "font_registry.h"
#include "frame_renderer.h"
#include "ovk.h"
#include "pdf_viewer_state.h"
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

// 100 letter pages of 60 lines of running text in 10-point Helvetica.
bool make_document(const std::string& dir, std::string* path) {
    const char* words[] = {"render", "page",  "viewer", "glyph", "text",  "layout", "document", "upload",
                           "texture", "frame", "status", "export", "device", "engine", "scale",   "width"};
    std::string cmd = "mutool create -o '" + dir + "/long.pdf'";
    for (int page = 0; page < 100; ++page) {
        const std::string file = dir + "/p" + std::to_string(page) + ".txt";
        std::ofstream out(file);
        out << "%%MediaBox 0 0 612 792\n%%Font F1 Helvetica\nBT /F1 10 Tf 12 TL 54 740 Td\n";
        unsigned seed = 7u + unsigned(page);
        for (int line = 0; line < 60; ++line) {
            std::string text;
            while (text.size() < 95) {
                seed = seed * 1103515245u + 12345u;
                text += words[(seed >> 16) % 16];
                text += ' ';
            }
            out << "(" << text << ") Tj T*\n";
        }
        out << "ET\n";
        cmd += " '" + file + "'";
    }
    *path = dir + "/long.pdf";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

int main() {
    const pid_t xvfb = start_xvfb();
    char tmpl[] = "/tmp/pdf_page_bench_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl) ? tmpl : "";
    std::string pdf;
    if (dir.empty() || !make_document(dir, &pdf)) {
        std::printf("RATIO pdf page 1: not measured (could not make the document)\n");
        return 0;
    }
    if (const char* build = std::getenv("VX_BUILD_DIR")) font_set_program_path((std::string(build) + "/bin/vx").c_str());
    auto app = std::make_unique<VX_App>();
    vx_app_set_current(app.get());
    app->app.on_vulkan_init = [](ovk::App*) { return frame_renderer_init(vx_app_full_current()); };
    if (ovk::init_app(&app->app, "pdf bench", 640, 480, false) != ovk::Error::Ok) {
        std::printf("RATIO pdf page 1: not measured (no device)\n");
        return 0;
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

    int64_t width = 0, height = 0;
    auto ours = [&] {
        return peer_ratio_time_ms([&] {
            PDF_Document* doc = document_open(pdf);
            Render_Frame frame;
            // A viewport below one pixel renders at 96 pixels per inch.
            if (doc && pdf_render_page_rgba(doc->handle, 0, 1.0f, 0, 0, &frame))
                image_load_from_data_impl(image, frame.pixels.data(), frame.pixels.size(), frame.width, frame.height);
            width = frame.width;
            height = frame.height;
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
    char note[96];
    std::snprintf(note, sizeof note, "page %lldx%lld px, texture uploaded: %s", static_cast<long long>(width),
                  static_cast<long long>(height), image->is_loaded ? "yes" : "no");
    peer_ratio_print("pdf page 1 of 100 text pages: open, render at 96 dpi, upload", "mutool draw -r 96", r, 1.5,
                     note);

    vkDeviceWaitIdle(app->app.ctx.device);
    image_unload_texture(image);
    pdf_app() = Pdf_Viewer_App{};
    vxui_destroy(ui);
    app->vxui_state = nullptr;
    frame_renderer_destroy(app.get());
    render_frame_destroy(app.get());
    ovk::shutdown_app(&app->app);
    vx_app_set_current(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
