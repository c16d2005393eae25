// The three kinds of check the trace tests make. A failed check adds one to
// the error count and logs one line at error level with the check's place;
// it never ends its test.
#pragma once

#include <cstdint>
#include <string>

#include "log.h"
#include "vxt_format.h"

struct VXT_Test_Context {
    int64_t errors = 0;
    std::string folder;  // private folder of this run
};

struct VXT_Where {
    const char* file;
    int line;
    const char* func;
};
#define VXT_HERE VXT_Where{__FILE__, __LINE__, __func__}

inline std::string vxt_text_of(int64_t v) { return std::to_string(v); }
inline std::string vxt_text_of(uint32_t v) { return std::to_string(v); }
inline std::string vxt_text_of(uint16_t v) { return std::to_string(v); }
inline std::string vxt_text_of(const std::string& v) { return v; }
inline std::string vxt_text_of(VXT_Event_Type v) { return vxt_event_type_name(v); }

inline void vxt_check_fail(VXT_Test_Context* t, VXT_Where w, const std::string& line) {
    t->errors += 1;
    log_write(Log_Level::Error, w.file, w.line, w.func, "%s", line.c_str());
}

// A condition with a message: the line is the message.
inline void vxt_check_msg(VXT_Test_Context* t, bool cond, const char* message, VXT_Where w) {
    if (!cond) vxt_check_fail(t, w, message);
}

// A condition without a message: "expected <expression> to be true".
inline void vxt_check(VXT_Test_Context* t, bool cond, const char* expression, VXT_Where w) {
    if (!cond) vxt_check_fail(t, w, std::string("expected ") + expression + " to be true");
}

// A value against the expected one: "expected <expression> to be <expected>,
// got <actual>", enumerations by name.
template <class A, class E>
void vxt_check_eq(VXT_Test_Context* t, const A& actual, const E& expected, const char* expression, VXT_Where w) {
    if (actual == expected) return;
    vxt_check_fail(t, w,
                   std::string("expected ") + expression + " to be " + vxt_text_of(expected) + ", got " +
                       vxt_text_of(actual));
}
