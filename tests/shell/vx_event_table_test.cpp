// The application event table: every type the program handles has its
// entry, others none, and looking one up does not make a table for every
// possible type resident.
#include "sdl3.h"
#include "vx_app_events.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace {

long resident_bytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// Runs first in its own program, before anything else has looked an entry up.
TEST(EventTable, FirstLookupTakesNoTableOfEveryType) {
    const long before = resident_bytes();
    ASSERT_GT(before, 0);
    const VX_App_Event_Proc proc = vx_app_event_entry(SDL_QUIT);
    const long after = resident_bytes();
    EXPECT_NE(proc, nullptr);
    EXPECT_LT(after - before, 128 * 1024) << "resident bytes grew by " << after - before;
}

TEST(EventTable, HandledTypesHaveEntriesOthersNone) {
    const struct {
        uint32_t type;
        bool handled;
    } cases[] = {
        {SDL_QUIT, true},         {SDL_WINDOWEVENT, true},     {SDL_KEYDOWN, true},      {SDL_KEYUP, true},
        {SDL_TEXTINPUT, true},    {SDL_MOUSEMOTION, true},     {SDL_MOUSEBUTTONDOWN, true},
        {SDL_MOUSEBUTTONUP, true}, {SDL_MOUSEWHEEL, true},     {SDL_FINGERDOWN, true},   {SDL_FINGERMOTION, true},
        {SDL_FINGERUP, true},     {SDL_DROPFILE, true},        {SDL_FIRSTEVENT, false},  {SDL_TEXTEDITING, false},
        {SDL_CONTROLLERAXISMOTION, false}, {SDL_USEREVENT, false}, {SDL_LASTEVENT, false}, {70000, false},
    };
    for (const auto& c : cases) EXPECT_EQ(vx_app_event_entry(c.type) != nullptr, c.handled) << "type " << c.type;
    // The keyboard's down half has its own entry; its up half goes to the UI.
    EXPECT_EQ(vx_app_event_entry(SDL_KEYUP), vx_app_event_entry(SDL_MOUSEMOTION));
    EXPECT_NE(vx_app_event_entry(SDL_KEYDOWN), vx_app_event_entry(SDL_KEYUP));
}

}  // namespace
