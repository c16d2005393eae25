/*
 * Maps command-line words to component modes and runs one named row or a whole table, turning the
 * outcome into an exit status. Components report failed checks through a shared flag that the
 * runner reads after they return. The runner never resets that flag, so a failure recorded earlier
 * still yields 1 until dev_component_clear_failure is called.
 */
#include "dev_components.h"

#include <cstdio>

namespace {

// Failures are recorded from inside components that know nothing of the
// runner, so the flag is process-wide; components run one at a time.
bool g_failure_recorded = false;

const Dev_Mode_Word k_mode_words[] = {
    {"-test", "tests", Dev_Mode::Test},
    {"-fuzz", "fuzz tests", Dev_Mode::Fuzz},
    {"-bench", "benchmarks", Dev_Mode::Bench},
    {"-usage", "usage examples", Dev_Mode::Usage},
};

}  // namespace

const Dev_Mode_Word* dev_mode_word_find(std::string_view arg) {
    for (const Dev_Mode_Word& w : k_mode_words)
        if (arg == w.word) return &w;
    return nullptr;
}

void dev_component_record_failure() { g_failure_recorded = true; }
bool dev_component_failure_recorded() { return g_failure_recorded; }
void dev_component_clear_failure() { g_failure_recorded = false; }

int run_dev_components(const char* title, std::string_view name, std::span<const Dev_Component> table) {
    if (!name.empty()) {
        // Names must match exactly, and the first match ends the search.
        for (const Dev_Component& c : table) {
            if (name == c.name) {
                c.proc();
                std::fflush(stdout);
                return dev_component_failure_recorded() ? 1 : 0;
            }
        }
        // A string_view need not end in a NUL, so the length is passed as the precision.
        std::printf("Unknown component: %.*s\n", static_cast<int>(name.size()), name.data());
        std::printf("Available components:");
        for (size_t i = 0; i < table.size(); ++i) std::printf("%s %s", i ? "," : "", table[i].name);
        std::printf("\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("--- Running all %s ---\n", title);
    // A failed check does not stop the loop; later rows still run.
    for (const Dev_Component& c : table) c.proc();
    std::printf("--- All %s complete ---\n", title);
    std::fflush(stdout);
    return dev_component_failure_recorded() ? 1 : 0;
}
