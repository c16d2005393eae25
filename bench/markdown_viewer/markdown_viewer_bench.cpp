// Start-up of the Markdown viewer on a generated 5 MB document (headings,
// paragraphs, lists, tables, code blocks and quotes), beside the same start
// without a document (the built-in sample):
//  - start to first presented frame: from fork to the line "Screenshot saved
//    to", which the program prints once the first frame with the document
//    laid out is on screen and written to a file (so the figure includes
//    writing the capture);
//  - start to the document handed to the widget: from fork to the line
//    "Loaded (startup): ..." (file read and parsed, nothing laid out yet).
// Goal: at most 1 s to the first frame on lavapipe. Runs under a private
// Xvfb unless DISPLAY is set. Medians of interleaved runs.
#include "bench_smoke.h"
#include "md_bench_document.h"
#include "window_program.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main() {
    const pid_t xvfb = bench_xvfb_start();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("markdown_viewer_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);  // the captures go below it
    const std::string text = generated_document(bench_size(5u << 20, 64u << 10));
    const std::string file = (dir / "big.md").string();
    std::ofstream(file, std::ios::binary) << text;

    const std::string program = QUORIN_MARKDOWN_PATH;
    const std::string big = program + " " + file + " -screenshot big";
    const std::string sample = program + " -screenshot sample";
    std::vector<double> big_frame, big_loaded, sample_frame;
    for (int i = 0; i < bench_size(5, 1); ++i) {
        big_frame.push_back(window_program_first_line_ms(big, "Screenshot saved to"));
        big_loaded.push_back(window_program_first_line_ms(big, "Loaded (startup)"));
        sample_frame.push_back(window_program_first_line_ms(sample, "Screenshot saved to"));
    }
    std::printf("Markdown viewer, %.1f MB document: start to first presented frame %.0f ms (goal <= 1000 ms), "
                "start to document loaded %.0f ms; built-in sample: first frame %.0f ms (medians of 5)\n",
                double(text.size()) / (1 << 20), median(big_frame), median(big_loaded), median(sample_frame));
    if (median(big_frame) < 0 || median(big_loaded) < 0 || median(sample_frame) < 0) bench_note_failure();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    bench_xvfb_stop(xvfb);
    return bench_exit_status();
}
