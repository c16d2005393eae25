// The process-wide class registry, from its first class to its limit. One
// test, in order, since every step changes what the next one sees.
#include "vxui_class_registry.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int count_lines(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

TEST(ClassRegistry, InternsUpToItsLimitAndReportsOverflowOnce) {
    // A state's creation sets the registry up.
    VXUI_State* state = vxui_init();
    vxui_destroy(state);

    EXPECT_EQ(vxui_class_registry_intern(""), VXUI_CLASS_NONE);
    EXPECT_EQ(vxui_class_registry_intern("btn-primary"), 1);
    EXPECT_EQ(vxui_class_registry_intern("btn-primary"), 1);
    EXPECT_EQ(vxui_class_registry_intern("Btn-Primary"), 2);
    EXPECT_EQ(vxui_class_registry_name(0), "");
    EXPECT_EQ(vxui_class_registry_name(1), "btn-primary");
    EXPECT_EQ(vxui_class_registry_name(3), "");
    EXPECT_EQ(vxui_class_registry_name(VXUI_CLASS_INVALID), "");

    // Fill identifiers 3 to 65534.
    for (int i = 3; i <= 65534; ++i) {
        ASSERT_EQ(vxui_class_registry_intern("c" + std::to_string(i)), i);
    }
    EXPECT_EQ(vxui_class_registry_name(65534), "c65534");

    testing::internal::CaptureStderr();
    uint16_t overflow1 = vxui_class_registry_intern("one-too-many");
    uint16_t overflow2 = vxui_class_registry_intern("two-too-many");
    uint16_t known = vxui_class_registry_intern("btn-primary");
    uint16_t last = vxui_class_registry_intern("c65534");
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(overflow1, VXUI_CLASS_INVALID);
    EXPECT_EQ(overflow2, VXUI_CLASS_INVALID);
    EXPECT_EQ(known, 1);
    EXPECT_EQ(last, 65534);
    EXPECT_EQ(err, "[vxui] Class registry overflow (>65534 classes); returning invalid class id\n");
    EXPECT_EQ(count_lines(err, "Class registry overflow"), 1);

    // Another state does not reset the registry.
    state = vxui_init();
    vxui_destroy(state);
    EXPECT_EQ(vxui_class_registry_intern("c40000"), 40000);
}

}  // namespace
