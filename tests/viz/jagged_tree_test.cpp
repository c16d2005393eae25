// The jagged tree and the JaggedTreeView over a generated folder: links and
// order, the preorder walk, loading, drawing and clicks counted from the
// content top.
#include "../vxui_kinds/kinds_fixture.h"
#include "filesystem_tree.h"
#include "jagged_tree.h"
#include "jaggedtreeview.h"
#include "viz_register.h"
#include "vxui_events.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(JaggedTree, ChildrenKeepTheirOrderAndTheWalkFollowsExpansion) {
    Jagged_Tree t = jagged_tree_init();
    EXPECT_EQ(jagged_tree_add_node(&t, -1, 0), 0);
    EXPECT_EQ(jagged_tree_add_node(&t, 0, 1), 1);
    EXPECT_EQ(jagged_tree_add_node(&t, 0, 1), 2);
    EXPECT_EQ(jagged_tree_add_node(&t, 1, 2), 3);
    EXPECT_EQ(jagged_tree_add_node(&t, 0, 1), 4);
    EXPECT_EQ(t.nodes[0].first_child, 1);
    EXPECT_EQ(t.nodes[1].next_sibling, 2);
    EXPECT_EQ(t.nodes[2].next_sibling, 4);
    EXPECT_EQ(t.nodes[3].parent, 1);

    std::unordered_map<int64_t, bool> open;
    EXPECT_EQ(jagged_tree_visible_count(&t, open), 1);
    open[0] = true;
    EXPECT_EQ(jagged_tree_visible_count(&t, open), 4);
    open[1] = true;
    std::vector<int64_t> order;
    for (int64_t k = 0; k >= 0; k = jagged_tree_next_visible(&t, open, k)) order.push_back(k);
    EXPECT_EQ(order, (std::vector<int64_t>{0, 1, 3, 2, 4}));
    open[1] = false;
    EXPECT_EQ(jagged_tree_visible_count(&t, open), 4);
    EXPECT_EQ(jagged_tree_next_visible(&t, open, 9), -1);
    jagged_tree_destroy(&t);
    EXPECT_EQ(jagged_tree_visible_count(&t, open), 0);
}

TEST(JaggedTreeDeathTest, AParentOutsideTheArrayStops) {
    Jagged_Tree t = jagged_tree_init();
    jagged_tree_add_node(&t, -1, 0);
    EXPECT_DEATH(jagged_tree_add_node(&t, 5, 1), "");
}

// A folder with three subfolders (one with its own subfolder), files and a
// link to a folder, which is not followed.
struct Folder {
    fs::path root;
    Folder() {
        root = fs::temp_directory_path() / ("viz_tree_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "beta" / "inner");
        fs::create_directories(root / "alpha");
        fs::create_directories(root / ".hidden");
        std::ofstream(root / "file.txt") << std::string(100, 'x');
        std::ofstream(root / "beta" / "b.bin") << std::string(50, 'y');
        fs::create_directory_symlink(root / "beta", root / "link");
    }
    ~Folder() { fs::remove_all(root); }
};

TEST(FsTree, FoldersBecomeNodesAndFilesAddTheirSizes) {
    Folder f;
    FS_Tree t;
    int error = -1;
    ASSERT_TRUE(vxui_build_fs_tree_parallel(f.root.c_str(), &t, &error));
    EXPECT_EQ(error, 0);
    ASSERT_EQ(t.tree.nodes.size(), 5u);  // root, .hidden, alpha, beta, inner
    EXPECT_EQ(t.names[0], f.root.filename().string());
    std::vector<std::string> level1;
    for (int64_t c = t.tree.nodes[0].first_child; c >= 0; c = t.tree.nodes[size_t(c)].next_sibling) {
        level1.push_back(t.names[size_t(c)]);
        EXPECT_EQ(t.types[size_t(c)], FS_Node_Type::Directory);
    }
    EXPECT_EQ(level1, (std::vector<std::string>{".hidden", "alpha", "beta"}));
    EXPECT_GE(t.sizes[0], 150);
    EXPECT_FALSE(vxui_build_fs_tree_parallel((f.root / "missing").c_str(), &t, &error));
    EXPECT_NE(error, 0);
    EXPECT_TRUE(t.tree.nodes.empty());
    ASSERT_TRUE(vxui_build_fs_tree_parallel((f.root / "file.txt").c_str(), &t, &error));
    ASSERT_EQ(t.tree.nodes.size(), 1u);
    EXPECT_EQ(t.types[0], FS_Node_Type::File);
    EXPECT_EQ(t.sizes[0], 100);
}

class Jagged_View_Test : public Kinds_Test {
protected:
    void SetUp() override {
        Kinds_Test::SetUp();
        viz_register_widget_kinds();
        theme->metrics.font_size_body = 10;
        // A border and padding above the rows, as the built-in themes have.
        theme->jaggedtreeview.border_width = 1;
        theme->jaggedtreeview.padding = 4;
        h = add(VXUI_WidgetKind::JaggedTreeView, "tree");
        view()->path = vxui_state_store_string(state, folder.root.string());
        widget_type_info(VXUI_WidgetKind::JaggedTreeView)->register_handlers(state, h, state);
    }
    VXUI_JaggedTreeView* view() { return record<VXUI_JaggedTreeView>(h); }
    // A press at widget-local y.
    bool click(float y) {
        VXUI_MouseEvent e{};
        e.head.type = VXUI_EventType::MouseDown;
        e.head.widget = h;
        e.button = 1;
        e.x = 10;
        e.y = base(h)->box_model.computed_rect.y + y;
        vxui_dispatch_event(state, &e.head);
        return e.head.handled;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& s : of_kind(VXUI_Shape_Kind::Text)) out.push_back(s.text);
        return out;
    }
    Folder folder;
    VXUI_HandleId h = -1;
};

TEST_F(Jagged_View_Test, LoadsOnTheFirstPassWithTheRootOpen) {
    draw(h, 300, 400);
    ASSERT_TRUE(view()->is_loaded);
    EXPECT_EQ(view()->row_height, 18);
    EXPECT_EQ(view()->total_height, 4 * 18);  // the root and its three subfolders
    EXPECT_EQ(texts(), (std::vector<std::string>{"[-]", folder.root.filename().string(), ".hidden", "alpha", "[+]",
                                                 "beta"}));
    EXPECT_EQ(shapes_text(rec.declared), shapes_text(rec.written));
    // Leaves are indented by the expander width like their siblings.
    const auto runs = of_kind(VXUI_Shape_Kind::Text);
    EXPECT_EQ(runs[2].rect.x, runs[5].rect.x);
    EXPECT_FLOAT_EQ(runs[5].rect.x - runs[4].rect.x, view()->expander_width);
    EXPECT_FLOAT_EQ(runs[0].rect.x, 5.0f);  // border + padding
}

TEST_F(Jagged_View_Test, ClicksCountRowsFromTheContentTop) {
    draw(h, 300, 400);
    const float top = 5;  // border 1 + padding 4
    // The last pixel of the first row (the root) is still the root: counted
    // from the widget top it would be the second row.
    EXPECT_TRUE(click(top + 17.5f));
    EXPECT_EQ(view()->total_height, 18) << "the root closed";
    EXPECT_TRUE(click(top + 1));
    EXPECT_EQ(view()->total_height, 4 * 18);
    // Row 3 is beta: it opens, and closes again.
    EXPECT_TRUE(click(top + 3 * 18 + 2));
    EXPECT_EQ(view()->total_height, 5 * 18);
    EXPECT_TRUE(base(h)->dirty_flags & vxui_bit(Dirty_Flag::Geometry));
    EXPECT_TRUE(click(top + 3 * 18 + 2));
    EXPECT_EQ(view()->total_height, 4 * 18);
    // A leaf counts as handled and changes nothing visible.
    EXPECT_TRUE(click(top + 2 * 18 + 2));
    EXPECT_EQ(view()->total_height, 4 * 18);
    // Above the rows and below the last one: not handled.
    EXPECT_FALSE(click(top - 1));
    EXPECT_FALSE(click(top + 4 * 18));
}

TEST_F(Jagged_View_Test, AMissingFolderDrawsNothingAndIsRetried) {
    view()->path = vxui_state_store_string(state, (folder.root / "nope").string());
    EXPECT_TRUE(geometry_decl_is_empty(draw(h, 300, 400)));
    EXPECT_FALSE(view()->is_loaded);
    view()->path = vxui_state_store_string(state, folder.root.string());
    draw(h, 300, 400);
    EXPECT_TRUE(view()->is_loaded);
    widget_type_info(VXUI_WidgetKind::JaggedTreeView)->destroy(pool(), pool_index(h));
    EXPECT_TRUE(view()->fs_tree.tree.nodes.empty());
    EXPECT_TRUE(view()->expanded.empty());
}

TEST_F(Jagged_View_Test, DrawingStopsAtTheContentBottom) {
    draw(h, 300, 5 + 2 * 18 + 4 + 5);  // two rows and part of a third above the bottom padding and border
    EXPECT_EQ(texts(), (std::vector<std::string>{"[-]", folder.root.filename().string(), ".hidden", "alpha"}));
}

}  // namespace
