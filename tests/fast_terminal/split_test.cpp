// The same stream fed whole, split at every byte position, or byte by byte
// gives the same cells, cursor and replies.
#include <gtest/gtest.h>

#include "term_harness.h"

namespace {

std::string mixed_stream() {
    std::string s;
    s += "plain text\r\n";
    s += "\x1b[1;31mred bold\x1b[0m \x1b[38;2;10;20;30mrgb\x1b[38:5:200m idx\x1b[m\r\n";
    s += "utf8: caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 \xf0\x9f\x98\x80 \xe2\x82" "A\r\n";
    s += "\x1b(0lqqk\x1b(B\x1b)0\x0eq\x0f\r\n";
    s += "\x1b[5;20r\x1b[20;1H\n\n\x1b[r\x1b[10;10H\x1b[2@\x1b[3P\x1b[2L\x1b[M";
    s += "\x1b]2;a title\x07\x1b]4;1;?\x1b\\\x1b]10;?\x07\x1bP$qm\x1b\\\x1bP+q544E\x1b\\";
    s += "\x1b[6n\x1b[c\x1b[>c\x1b[?2004$p\x1b[18t";
    s += "\x1b[?1049hon alt\x1b[?1049l\x1b[?7s\x1b[?7l\x1b[?7r";
    s += "\x1b[65;1;1;2;2$x\x1b[1;1;2;2;1;3;3;1$v\x1b[7;1;1;1;2;2*y";
    s += std::string(100, 'w') + "\x1b[99999;1234567H" + "end";
    // Parameters at the edges of their reading: leading zeros, five digits
    // and more, empty ones, a trailing separator, more than a sequence holds.
    s += "\x1b[0001;0031mA\x1b[;;1;;4mB\x1b[38;5;00201mC\x1b[1;mD\x1b[0m\x1b[00003;000000000010HE";
    s += "\x1b[12345;65536HF\x1b[9;99999999;9HG\x1b[4:3mH\x1b[58:2::1:2:3mI\x1b[38:2:10:20:30mJ";
    s += "\x1b[1;2;3;4;5;7;9;22;23;24;25;27;29;1;3;5;7;31;42mK\x1b[0;1;2;3;4;5;7;9;22;23;24;25;27;29;1;3;5;7;31;42mL\x1b[m";
    s += "\x1b[;5H\x1b[0;0HM\x1b[3;HN\x1b[;Ho\x1b[1m";
    s += "\x1b_ignored apc\x1b\\\x1bXsos\x1b\\";
    return s;
}

struct Snapshot {
    std::string cells;
    std::string replies;
    int64_t scrollback;
};

Snapshot run(const std::string& s, const std::vector<size_t>& cuts) {
    Term t;
    size_t prev = 0;
    for (size_t c : cuts) {
        t.feed(s.substr(prev, c - prev));
        prev = c;
    }
    t.feed(s.substr(prev));
    return Snapshot{fast_dump_cells(t.t), t.replies(), t.t->scrollback.count};
}

TEST(SplitInvariance, EverySplitPointGivesTheSameResult) {
    std::string s = mixed_stream();
    Snapshot whole = run(s, {});
    ASSERT_FALSE(whole.replies.empty());
    for (size_t cut = 1; cut < s.size(); cut++) {
        Snapshot split = run(s, {cut});
        ASSERT_EQ(split.cells, whole.cells) << "split at " << cut;
        ASSERT_EQ(split.replies, whole.replies) << "split at " << cut;
        ASSERT_EQ(split.scrollback, whole.scrollback) << "split at " << cut;
    }
    std::vector<size_t> every;
    for (size_t i = 1; i < s.size(); i++) every.push_back(i);
    Snapshot bytes = run(s, every);
    EXPECT_EQ(bytes.cells, whole.cells);
    EXPECT_EQ(bytes.replies, whole.replies);
}

TEST(SplitInvariance, RandomBytesStayInsideTheScreen) {
    // Any byte stream is safe: run noise through small and normal screens.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    const char* seeds[] = {"\x1b[", "\x1b]", "\x1bP", "\x1b[?", ";", "9", "\xe4", "\x1b#8", "\x1b[8;3;200t"};
    for (int64_t size : {1, 2, 24}) {
        Term t(size, size * 3);
        std::string s;
        for (int i = 0; i < 200000; i++) {
            uint8_t b = next();
            if (b < 40) s += seeds[b % 9];
            else s += char(b);
        }
        t.feed(s);
        EXPECT_GE(t.row(), 0);
        EXPECT_LT(t.row(), std::max<int64_t>(t.s().rows, 1));
    }
}

}  // namespace

namespace {

// The printable-ASCII fast path must do exactly what the per-character path
// does. Characters 0x20..0x5E are the same in the DEC graphics set, and that
// set always takes the per-character path, so the same text under both sets
// must give the same cells, cursor and wrap state.
TEST(FastPath, MatchesThePerCharacterPath) {
    uint32_t seed = 777;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const char* controls[] = {"\r", "\n", "\x1b[?7l", "\x1b[?7h", "\x1b[?69h", "\x1b[?69l", "\x1b[5;60s", "\x1b[3;9r",
                              "\x1b[r", "\x1b[?6h", "\x1b[?6l", "\x1b[1;31m", "\x1b[m", "\x1b[1\"q", "\x1b[0\"q", "\b"};
    for (int round = 0; round < 40; round++) {
        std::string body;
        for (int k = 0; k < 60; k++) {
            uint32_t what = next(10);
            if (what < 5) {
                int len = int(next(150));
                for (int i = 0; i < len; i++) body += char(0x20 + next(0x3F));
            } else if (what < 8) {
                body += controls[next(16)];
            } else {
                body += "\x1b[" + std::to_string(next(26) + 1) + ";" + std::to_string(next(82) + 1) + "H";
            }
        }
        Term fast(12, 70), slow(12, 70);
        fast.feed("\x1b(B" + body);
        slow.feed("\x1b(0" + body);
        ASSERT_EQ(fast_dump_cells(fast.t), fast_dump_cells(slow.t)) << "round " << round;
        ASSERT_EQ(fast.t->scrollback.count, slow.t->scrollback.count) << "round " << round;
    }
}

}  // namespace

namespace {

// The same comparison over text laid on top of wide characters: the fast
// path mends only the two ends of a run, the per-character path every cell.
TEST(FastPath, MatchesThePerCharacterPathOverWideCharacters) {
    uint32_t seed = 4242;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const char* wide[] = {"\xe4\xb8\xad", "\xe6\x96\x87\xe5\xad\x97", "\xf0\x9f\x98\x80"};
    const char* controls[] = {"\r", "\n", "\x1b[?7l", "\x1b[?7h", "\x1b[?69h", "\x1b[?69l", "\x1b[5;60s", "\x1b[1;31m", "\x1b[m"};
    for (int round = 0; round < 40; round++) {
        std::string body;
        for (int k = 0; k < 80; k++) {
            uint32_t what = next(10);
            if (what < 3) {
                int len = int(next(40));
                for (int i = 0; i < len; i++) body += char(0x20 + next(0x3F));
            } else if (what < 6) {
                int len = int(next(30));
                for (int i = 0; i < len; i++) body += wide[next(3)];
            } else if (what < 8) {
                body += controls[next(9)];
            } else {
                body += "\x1b[" + std::to_string(next(12) + 1) + ";" + std::to_string(next(72) + 1) + "H";
            }
        }
        Term fast(12, 70), slow(12, 70);
        fast.feed("\x1b(B" + body);
        slow.feed("\x1b(0" + body);
        ASSERT_EQ(fast_dump_cells(fast.t), fast_dump_cells(slow.t)) << "round " << round;
    }
}

}  // namespace
