// vxui_dump: a test tool that prints what the framework built from its
// input, as text, without opening a window: the windows of a markup file, or
// the layout of a tree and the events scripted input produces.
#include "vxui_dump.h"
#include "vxui_dump_markup.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Goes to standard output with exit status 0 when help is asked for, and to standard error with
// status 2 when the arguments cannot be used.
const char* const usage = R"USAGE(usage: vxui_dump FILE.vxui
       vxui_dump [--layout WxH] [--shapes WxH] [--events FILE] TREE

With a markup file alone: loads it as a document of one or more windows and
prints, for each window, its tree ("[index] Kind 'name' @ (x,y) wxh",
indented two blanks per level), then one line per widget, indented, with
its kind, its name and every property that differs from a freshly pushed
widget of its kind ("key=value"). A file that fails to load prints its
parse errors on standard error, nothing on standard output, and exits 1.

Otherwise builds a widget tree from TREE: a description file, or a markup
file (a name ending in ".vxui", loaded as one document).

  --layout WxH   lay the tree out in a viewport of W x H units and print
                 every widget's rectangle, one line per widget:
                 "[index] Kind 'name' @ (x,y) wxh", indented two blanks
                 per level.
  --shapes WxH   lay the tree out at W x H and print, for every widget that
                 is not hidden and overlaps the viewport, its line as for
                 --layout followed by one line per shape it draws, in the
                 widget's own coordinates (top-left corner 0,0):
                 "- KIND x,y wxh rgba(r,g,b,a) [details]" where KIND is
                 fill, stroke, vgradient or hgradient (with "->rgba(...)"
                 for the second colour), circle, circle_stroke (x,y wxh is
                 the bounding square), polyline, text (x,baseline width,
                 then size=, spacing=, clip=x0..x1 and the quoted text) or
                 image; details are r= (corner or circle radius) and
                 line= (stroke width). A line "! declared N shapes, wrote M"
                 flags a kind whose declaration disagrees with its output.
  --events FILE  lay out (at --layout, else 800x600), then replay FILE
                 through the input routers and print every event that
                 reaches its target widget: "Type name (Kind) details".
                 Each script line is echoed first as "> line"; a change
                 of the top modal overlay prints "modal name (Kind)" or
                 "modal none"; a Button's click notification prints
                 "notify click name", a Checkbox's change "notify change
                 name checked=0|1" (once those kinds' listeners exist).

Tree description: one widget per line, "Kind name [property...]"; nesting
by indentation, two blanks per level; '#' starts a comment line. The layout
root is the first Window, else the first widget. Properties:
  w=N h=N        explicit width / height; N% for a percentage
  pref=WxH       preferred size (Image)
  maxw=N maxh=N  size limits
  grow=N         stretch factor
  align=auto|start|center|end|stretch
  pos=flow|above|below|left|right|center|coord   with anchor=NAME, x=N y=N
  menu=NAME      context menu opened by a right-click
  hidden         starts hidden
  focusable      accepts keyboard focus

Event script: one command per line, '#' starts a comment line:
  move X Y
  down X Y [BUTTON [CLICKS]]
  up X Y [BUTTON]
  wheel DX DY
  key down|up KEYCODE
  text STRING
  modal NAME [dismiss]   show NAME as a modal overlay (closed by a press
                         outside with "dismiss")
  close NAME             close an overlay
  focus NAME             request the keyboard focus
  frame                  lay out and rebuild the hit-test tiles again
)USAGE";

// Accepts zero but not negative sizes: "800x600" gives 800 and 600, "800" alone fails because only
// one number is read. `*w` may already be overwritten when the result is false, so callers must
// not go on with the old size.
bool parse_size(const char* s, int* w, int* h) { return std::sscanf(s, "%dx%d", w, h) == 2 && *w >= 0 && *h >= 0; }

}  // namespace

// Parses the arguments, then takes one of two routes: a markup file without options goes to the
// per-window property dump, everything else is loaded into a single state, laid out once and
// printed or driven by the event script. The result is 0 on success, 1 when an input fails to load
// or replay, and 2 for bad arguments.
int main(int argc, char** argv) {
    // Shared by --layout and --shapes, so when both are given the later size holds for both
    // outputs and for the event replay.
    int width = 800, height = 600;
    bool print_layout = false, print_shapes = false;
    std::string events, tree;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        // An option that comes last without its value fails this test and the ones like it, and
        // ends in the usage branch, since it starts with '-'.
        if (!std::strcmp(argv[i], "--layout") && i + 1 < argc) {
            if (!parse_size(argv[++i], &width, &height)) {
                std::fprintf(stderr, "vxui_dump: bad size '%s' (expected WxH)\n", argv[i]);
                return 2;
            }
            print_layout = true;
        } else if (!std::strcmp(argv[i], "--shapes") && i + 1 < argc) {
            if (!parse_size(argv[++i], &width, &height)) {
                std::fprintf(stderr, "vxui_dump: bad size '%s' (expected WxH)\n", argv[i]);
                return 2;
            }
            print_shapes = true;
        } else if (!std::strcmp(argv[i], "--events") && i + 1 < argc) {
            events = argv[++i];
        } else if (argv[i][0] != '-' && tree.empty()) {
            tree = argv[i];
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (tree.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    // The name must be longer than the suffix itself: "a.vxui" is markup, while a file called just
    // ".vxui" is read as a tree description.
    bool markup = tree.size() > 5 && tree.compare(tree.size() - 5, 5, ".vxui") == 0;
    // This route creates its own states, one per window, which is why it leaves before
    // `vxui_init`.
    if (markup && !print_layout && !print_shapes && events.empty()) return vxui_dump_markup_file(tree.c_str());
    VXUI_State* state = vxui_init();
    std::string error;
    int status = 0;
    // Both loaders fill `error` when they return false, and the message below relies on that.
    bool loaded = markup ? dump_load_markup(state, tree, &error) : dump_load_tree(state, tree, &error);
    if (!loaded) {
        std::fprintf(stderr, "vxui_dump: %s: %s\n", tree.c_str(), error.c_str());
        status = 1;
    } else {
        // Has to run before any output, because the rectangles printed by both modes come from
        // this layout, and the replay starts from it too.
        dump_frame(state, width, height);
        if (print_layout) {
            for (int64_t i = 0; i < state->widgets.handles.size(); ++i) {
                // A negative parent index marks a root. A tree can have several, for instance one
                // for each window of a markup document.
                if (state->widgets.handles[i].parent_index < 0) vxui_debug_print_tree(&state->widgets, int(i), 0);
            }
        }
        if (print_shapes) dump_print_shapes(state, width, height);
        // Pushes the layout and shape lines out before the replay, so that an error message on
        // standard error cannot overtake them.
        std::fflush(stdout);
        // Runs on the same state and at the same size as the output above. A failing script
        // changes only the exit status; what was printed before it stays.
        if (!events.empty() && !dump_run_events(state, events, width, height, &error)) {
            std::fprintf(stderr, "vxui_dump: %s: %s\n", events.c_str(), error.c_str());
            status = 1;
        }
    }
    // Reached after a failed load as well, so the state is released on every path that created it.
    vxui_destroy(state);
    return status;
}
