// Parallel folder walk. Workers share one stack of work items under a
// mutex: "read a folder" items list a folder with getdents64 and turn its
// subfolders into nodes; "stat a batch" items lstat up to 4096 other names
// relative to the folder's descriptor and add their sizes to the folder.
// Every folder below the root is opened relative to its parent's
// descriptor, so no item holds a full path and the depth of a tree is
// bounded only by the descriptors a process may hold, never by PATH_MAX.
// The calling thread waits for an empty stack with no item in flight, joins
// the workers and sums the sizes bottom-up.
#include "filesystem_tree.h"

#include "dir_entries.h"
#include "jagged_tree.h"
#include "log.h"
#include "owned_fd.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr size_t kDirBufferBytes = 65536;
constexpr size_t kStatBatch = 4096;
constexpr int kDefaultWorkers = 8;
std::atomic<int> g_worker_count{kDefaultWorkers};
std::atomic<bool> g_ignore_entry_types{false};

enum class FS_Work_Kind : int { Read_Dir = 0, Stat_Batch = 1 };

// An open folder, shared by the items that still need it: the reads of its
// subfolders and the status batches of its other entries. The last of them
// closes it.
using FS_Dir_Ref = std::shared_ptr<Owned_Fd>;

struct FS_Work_Item {
    FS_Work_Kind kind = FS_Work_Kind::Read_Dir;
    // Read_Dir: the parent folder (none for the root, whose name is its
    // path). Stat_Batch: the folder the names live in.
    FS_Dir_Ref dir;
    std::string name;                // Read_Dir only
    std::vector<std::string> names;  // Stat_Batch only
    int64_t parent = 0;              // node of that folder
    int64_t depth = 1;               // depth for nodes of its subfolders
    // The folder's own size is not yet in its node: folders found through
    // d_type were added without a status call.
    bool add_own_size = false;
};

struct FS_Walk_Queue {
    std::vector<FS_Work_Item> items;
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    int64_t active = 0;
};

struct FS_Walk_Context {
    FS_Walk_Queue* queue;
    FS_Tree* tree;
    std::mutex tree_mutex;
    std::atomic<int64_t> unreadable{0};
};

int64_t mtime_ns(const struct stat& st) {
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
}

// Caller holds tree_mutex (or is the only thread).
int64_t add_node(FS_Tree* t, int64_t parent, int64_t depth, int64_t size, FS_Node_Type type, int64_t time,
                 std::string name) {
    const int64_t k = jagged_tree_add_node(&t->tree, parent, depth);
    t->sizes.push_back(size);
    t->types.push_back(type);
    t->mod_times.push_back(time);
    t->names.push_back(std::move(name));
    return k;
}

std::string base_name(const char* path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (!p.empty() && p.find_first_not_of('/') == std::string::npos) return "/";
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

void push_item(FS_Walk_Queue* q, FS_Work_Item item) {
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->items.push_back(std::move(item));
    }
    q->cond.notify_one();
}

FS_Work_Item read_dir_item(const FS_Dir_Ref& parent_dir, std::string name, int64_t node, int64_t depth) {
    FS_Work_Item child;
    child.dir = parent_dir;
    child.name = std::move(name);
    child.parent = node;
    child.depth = depth;
    return child;
}

void flush_batch(FS_Walk_Context* ctx, std::vector<std::string>* batch, const FS_Dir_Ref& dir, int64_t parent,
                 int64_t depth) {
    if (batch->empty()) return;
    FS_Work_Item item;
    item.kind = FS_Work_Kind::Stat_Batch;
    item.dir = dir;
    item.names = std::move(*batch);
    item.parent = parent;
    item.depth = depth;
    batch->clear();
    push_item(ctx->queue, std::move(item));
}

int open_folder(const FS_Work_Item& item) {
    if (!item.dir) return open(item.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A name that turned into a link since its parent was read is not followed.
    return openat(item.dir->fd, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

// A folder that cannot be opened still counts with its own size, taken
// through its parent's descriptor.
void note_unreadable(FS_Walk_Context* ctx, const FS_Work_Item& item) {
    ctx->unreadable.fetch_add(1, std::memory_order_relaxed);
    if (!item.add_own_size || !item.dir) return;
    struct stat st {};
    if (fstatat(item.dir->fd, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    std::lock_guard<std::mutex> lock(ctx->tree_mutex);
    ctx->tree->sizes[size_t(item.parent)] += st.st_size;
    ctx->tree->mod_times[size_t(item.parent)] = mtime_ns(st);
}

void process_stat_batch(FS_Walk_Context* ctx, FS_Work_Item& item);

// Reads a folder, then the last subfolder it found, and so on: the worker
// keeps one subfolder for itself and shares the others, so a chain of
// folders is read without handing each level to another thread. The last
// names of a folder are stat'ed here too, through the descriptor at hand.
void process_walk_dir(FS_Walk_Context* ctx, FS_Work_Item& first) {
    thread_local std::unique_ptr<char[]> buffer(new char[kDirBufferBytes]());
    FS_Work_Item item = std::move(first);
    for (;;) {
        const int fd = open_folder(item);
        if (fd < 0) {
            note_unreadable(ctx, item);
            return;
        }
        // The parent is no longer needed by this item once the folder is open.
        item.dir.reset();
        const FS_Dir_Ref self = std::make_shared<Owned_Fd>(fd);
        if (item.add_own_size) {
            struct stat st {};
            if (fstat(fd, &st) == 0) {
                std::lock_guard<std::mutex> lock(ctx->tree_mutex);
                ctx->tree->sizes[size_t(item.parent)] += st.st_size;
                int64_t& t = ctx->tree->mod_times[size_t(item.parent)];
                t = std::max(t, mtime_ns(st));
            }
        }
        std::vector<std::string> batch;
        FS_Work_Item kept;
        bool keeping = false;
        Dir_Reader reader =
            dir_reader_start(fd, buffer.get(), kDirBufferBytes, g_ignore_entry_types.load(std::memory_order_relaxed));
        Dir_Entry entry;
        while (dir_reader_next(&reader, &entry)) {
            if (entry.type == DIR_ENTRY_DIR) {
                int64_t node;
                {
                    std::lock_guard<std::mutex> lock(ctx->tree_mutex);
                    node = add_node(ctx->tree, item.parent, item.depth, 0, FS_Node_Type::Directory, 0,
                                    std::string(entry.name));
                }
                if (keeping) push_item(ctx->queue, std::move(kept));
                kept = read_dir_item(self, std::string(entry.name), node, item.depth + 1);
                kept.add_own_size = true;
                keeping = true;
            } else {
                // Files, links and entries of no reported type: their status
                // says what they are.
                batch.emplace_back(entry.name);
                if (batch.size() >= kStatBatch) flush_batch(ctx, &batch, self, item.parent, item.depth);
            }
        }
        if (reader.failed) ctx->unreadable.fetch_add(1, std::memory_order_relaxed);
        if (!batch.empty()) {
            FS_Work_Item rest;
            rest.kind = FS_Work_Kind::Stat_Batch;
            rest.dir = self;
            rest.names = std::move(batch);
            rest.parent = item.parent;
            rest.depth = item.depth;
            process_stat_batch(ctx, rest);
        }
        if (!keeping) return;
        item = std::move(kept);
    }
}

void process_stat_batch(FS_Walk_Context* ctx, FS_Work_Item& item) {
    const int fd = item.dir->fd;
    struct Record {
        int64_t size, time;
        bool is_dir;
        size_t name;
    };
    std::vector<Record> records;
    records.reserve(item.names.size());
    for (size_t i = 0; i < item.names.size(); ++i) {
        struct stat st {};
        if (fstatat(fd, item.names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        records.push_back({int64_t(st.st_size), mtime_ns(st), S_ISDIR(st.st_mode), i});
    }
    // Folders reached here come from file systems that report no entry type:
    // they are read like any other folder once they are nodes.
    std::vector<FS_Work_Item> subfolders;
    {
        std::lock_guard<std::mutex> lock(ctx->tree_mutex);
        FS_Tree* t = ctx->tree;
        for (const Record& r : records) {
            if (r.is_dir) {
                const int64_t node = add_node(t, item.parent, item.depth, r.size, FS_Node_Type::Directory, r.time,
                                              item.names[r.name]);
                subfolders.push_back(read_dir_item(item.dir, std::move(item.names[r.name]), node, item.depth + 1));
            } else {
                t->sizes[size_t(item.parent)] += r.size;
                int64_t& time = t->mod_times[size_t(item.parent)];
                time = std::max(time, r.time);
            }
        }
    }
    for (FS_Work_Item& child : subfolders) push_item(ctx->queue, std::move(child));
}

void process_item(FS_Walk_Context* ctx, FS_Work_Item& item) {
    switch (item.kind) {
        case FS_Work_Kind::Read_Dir: process_walk_dir(ctx, item); break;
        case FS_Work_Kind::Stat_Batch: process_stat_batch(ctx, item); break;
    }
}

void* worker_proc(void* arg) {
    auto* ctx = static_cast<FS_Walk_Context*>(arg);
    FS_Walk_Queue* q = ctx->queue;
    for (;;) {
        FS_Work_Item item;
        {
            std::unique_lock<std::mutex> lock(q->mutex);
            q->cond.wait(lock, [q] { return q->done || !q->items.empty(); });
            if (q->done) return nullptr;
            item = std::move(q->items.back());
            q->items.pop_back();
            ++q->active;  // in the same critical section as the pop: the caller's end test relies on it
        }
        process_item(ctx, item);
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            --q->active;
        }
    }
}

// Without any worker the calling thread works the stack itself.
void drain_on_caller(FS_Walk_Context* ctx) {
    FS_Walk_Queue* q = ctx->queue;
    while (!q->items.empty()) {
        FS_Work_Item item = std::move(q->items.back());
        q->items.pop_back();
        process_item(ctx, item);
    }
}

void wait_until_idle(FS_Walk_Queue* q) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(q->mutex);
            if (q->items.empty() && q->active == 0) {
                q->done = true;
                break;
            }
        }
        struct timespec pause {0, 1000000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    q->cond.notify_all();
}

// Nodes are only ever added under a parent that already exists, so every
// child's index is above its parent's: one backward pass sums the tree
// without recursion, however deep it is. A folder's time becomes the newest
// time found below it.
void fs_tree_accumulate_sizes(FS_Tree* t) {
    for (size_t k = t->tree.nodes.size(); k-- > 1;) {
        const int64_t p = t->tree.nodes[k].parent;
        if (p < 0) continue;
        t->sizes[size_t(p)] += t->sizes[k];
        t->mod_times[size_t(p)] = std::max(t->mod_times[size_t(p)], t->mod_times[k]);
    }
}

// Workers add folders in whatever order they happen to finish; siblings are
// relinked in name order (indexes unchanged) so a view of the tree reads the
// same on every build.
void link_siblings_by_name(FS_Tree* t) {
    std::vector<Jagged_Node>& nodes = t->tree.nodes;
    std::vector<int64_t> order;
    order.reserve(nodes.size());
    for (size_t k = 1; k < nodes.size(); ++k) order.push_back(int64_t(k));
    std::sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
        const int64_t pa = nodes[size_t(a)].parent, pb = nodes[size_t(b)].parent;
        if (pa != pb) return pa < pb;
        return t->names[size_t(a)] < t->names[size_t(b)];
    });
    for (size_t i = order.size(); i-- > 0;) {
        Jagged_Node& n = nodes[size_t(order[i])];
        const bool last = i + 1 == order.size() || nodes[size_t(order[i + 1])].parent != n.parent;
        n.next_sibling = last ? -1 : order[i + 1];
        const bool first = i == 0 || nodes[size_t(order[i - 1])].parent != n.parent;
        if (first && n.parent >= 0) nodes[size_t(n.parent)].first_child = order[i];
    }
}

}  // namespace

void fs_tree_set_worker_count(int count) { g_worker_count.store(count < 0 ? 0 : count); }

void fs_tree_set_ignore_entry_types(bool ignore) { g_ignore_entry_types.store(ignore); }

bool vxui_build_fs_tree_parallel(const char* path, FS_Tree* out, int* error) {
    *out = FS_Tree{};
    struct stat st {};
    if (path == nullptr || stat(path, &st) != 0) {
        if (error) *error = path == nullptr ? EINVAL : errno;
        return false;
    }
    if (error) *error = 0;
    const bool dir = S_ISDIR(st.st_mode);
    add_node(out, -1, 0, st.st_size, dir ? FS_Node_Type::Directory : FS_Node_Type::File, mtime_ns(st),
             base_name(path));
    if (!dir) return true;

    FS_Walk_Queue queue;
    FS_Walk_Context ctx{&queue, out, {}, {}};
    queue.items.push_back(read_dir_item(nullptr, path, 0, 1));

    const int wanted = g_worker_count.load();
    std::vector<pthread_t> workers;
    workers.reserve(size_t(std::max(wanted, 0)));
    for (int i = 0; i < wanted; ++i) {
        pthread_t th;
        const int rc = pthread_create(&th, nullptr, worker_proc, &ctx);
        if (rc == 0) {
            workers.push_back(th);
        } else {
            VX_LOG_WARN("filesystem tree: worker thread %d could not start (%s)", i, strerror(rc));
        }
    }
    if (workers.empty()) {
        drain_on_caller(&ctx);
    } else {
        wait_until_idle(&queue);
        for (pthread_t th : workers) pthread_join(th, nullptr);
    }
    out->unreadable_folders = ctx.unreadable.load();
    link_siblings_by_name(out);
    fs_tree_accumulate_sizes(out);
    return true;
}
