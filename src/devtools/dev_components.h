// Developer components of vx: benchmarks, usage examples, fuzz tests and
// tests that run instead of the UI. Each mode word of the command line picks
// one table; the runner runs one named row or the whole table.
#pragma once

#include <span>
#include <string_view>

// One row: a name and a procedure that runs the component and prints its
// report to standard output.
struct Dev_Component {
    const char* name;
    void (*proc)();
};

enum class Dev_Mode { Bench, Usage, Fuzz, Test };

struct Dev_Mode_Word {
    const char* word;   // the command-line word, such as "-bench"
    const char* title;  // the table's title given to the runner
    Dev_Mode mode;
};

// The mode word equal to arg, or nullptr.
const Dev_Mode_Word* dev_mode_word_find(std::string_view arg);

// The rows of one table, in the order they run and are listed.
std::span<const Dev_Component> dev_component_table(Dev_Mode mode);

// With an empty name every row runs between "--- Running all <title> ---"
// and "--- All <title> complete ---"; otherwise the row of exactly that name
// runs alone. Returns the exit status for the process: 1 for an unknown name
// (after listing the available names) or when a component recorded a
// failure, else 0.
int run_dev_components(const char* title, std::string_view name, std::span<const Dev_Component> table);

// A component calls this when one of its checks failed; the run still goes
// on to the end, and the runner then answers exit status 1.
void dev_component_record_failure();
bool dev_component_failure_recorded();
void dev_component_clear_failure();
