// Header encoding and event-type names of the vxt format.
#include "vxt_format.h"

void vxt_header_encode(const VXT_Header& h, uint8_t out[64]) {
    std::memset(out, 0, VXT_HEADER_SIZE);
    vxt_put_u32(out + 0, h.magic);
    vxt_put_u16(out + 4, h.version);
    vxt_put_u16(out + 6, h.flags);
    // The double's bits go through an integer so that its bytes land in little-endian order on any
    // host. A tick of 1.0 has the bits 0x3FF0000000000000, so bytes 8 to 13 are zero, byte 14 is
    // F0 and byte 15 is 3F.
    uint64_t tick = 0;
    std::memcpy(&tick, &h.tick_us, sizeof tick);
    vxt_put_u64(out + 8, tick);
    vxt_put_i64(out + 16, h.start_time_ns);
    vxt_put_u32(out + 24, h.pid);
    vxt_put_u32(out + 28, h.runtime_version);
    std::memcpy(out + 32, h.reserved, sizeof h.reserved);
}

VXT_Header vxt_header_decode(const uint8_t in[64]) {
    VXT_Header h;
    h.magic = vxt_get_u32(in + 0);
    h.version = vxt_get_u16(in + 4);
    h.flags = vxt_get_u16(in + 6);
    uint64_t tick = vxt_get_u64(in + 8);
    std::memcpy(&h.tick_us, &tick, sizeof tick);
    h.start_time_ns = vxt_get_i64(in + 16);
    h.pid = vxt_get_u32(in + 24);
    h.runtime_version = vxt_get_u32(in + 28);
    std::memcpy(h.reserved, in + 32, sizeof h.reserved);
    return h;
}

// NaN fails both comparisons and infinity the second, so both are refused, while 0 passes.
bool vxt_tick_us_ok(double tick_us) { return tick_us >= 0.0 && tick_us <= VXT_MAX_TICK_US; }

bool vxt_ticks_to_ns(int64_t ticks, double tick_us, int64_t* ns) {
    // 3 ticks of 0.5 us give 3 * 0.5 * 1000 = 1500 ns. The product is a double, so tick counts
    // beyond 2^53 may be rounded. On false, *ns is left as it was.
    const double v = static_cast<double>(ticks) * tick_us * 1000.0;
    // [-2^63, 2^63) converts; NaN fails both comparisons.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return false;
    *ns = static_cast<int64_t>(v);
    return true;
}

const char* vxt_event_type_name(VXT_Event_Type type) {
    switch (type) {
    case VXT_Event_Type::Invalid: return "Invalid";
    case VXT_Event_Type::Trace_Enter: return "Trace_Enter";
    case VXT_Event_Type::Trace_Exit: return "Trace_Exit";
    case VXT_Event_Type::Trace_Yield: return "Trace_Yield";
    case VXT_Event_Type::Trace_Resume: return "Trace_Resume";
    case VXT_Event_Type::Sample_Stack: return "Sample_Stack";
    case VXT_Event_Type::Thread_Create: return "Thread_Create";
    case VXT_Event_Type::Thread_Exit: return "Thread_Exit";
    case VXT_Event_Type::Thread_Name: return "Thread_Name";
    case VXT_Event_Type::Marker_Begin: return "Marker_Begin";
    case VXT_Event_Type::Marker_End: return "Marker_End";
    case VXT_Event_Type::Marker_Instant: return "Marker_Instant";
    }
    // The reader casts raw file bytes to this enum, so a value without an enumerator can occur and
    // ends up here.
    return "Unknown";
}
