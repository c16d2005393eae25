// The four tables of developer components, one row per component, in the
// order a whole table runs and lists them. A component that is not built
// has no row, so asking for it answers "Unknown component".
#include "dev_components.h"

#include "chez_fuzz.h"
#include "dev_benches.h"
#include "diff_dev.h"
#include "time_wheel_dev.h"
#include "vxt_test.h"

namespace {

// The run goes on past a failed check; the runner turns a recorded failure
// into exit status 1.
void chez_fuzz_component() {
    if (chez_fuzz() != 0) dev_component_record_failure();
}

const Dev_Component k_benchmarks[] = {
    {"time_wheel", time_wheel_bench},
    {"diff", diff_bench},
    {"geometry_store", geometry_store_bench},
    {"process_info", process_info_bench},
    {"process_info_arrow", process_info_arrow_bench},
};

const Dev_Component k_usage_examples[] = {
    {"time_wheel", time_wheel_usage},
    {"diff", diff_usage},
};

const Dev_Component k_fuzz_tests[] = {
    {"time_wheel", time_wheel_fuzz},
    {"diff", diff_fuzz},
    {"chez", chez_fuzz_component},
};

const Dev_Component k_tests[] = {
    {"vxt", vxt_tests},
};

}  // namespace

std::span<const Dev_Component> dev_component_table(Dev_Mode mode) {
    switch (mode) {
    case Dev_Mode::Bench: return k_benchmarks;
    case Dev_Mode::Usage: return k_usage_examples;
    case Dev_Mode::Fuzz: return k_fuzz_tests;
    case Dev_Mode::Test: return k_tests;
    }
    return {};
}
