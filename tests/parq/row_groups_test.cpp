// Reading a column of a file with several row groups into one array: the
// array is sized from the footer's row counts, so counts that disagree with
// what the file holds must end in an error with nothing left allocated.

#include <gtest/gtest.h>

#include <string>

#include "parquet_column.h"
#include "parquet_metadata.h"
#include "parquet_reader.h"

namespace {

const char* const k_grouped = PARQ_FIXTURES "/duck_v1_snappy_groups.parquet";

struct Lie {
    const char* what;
    int64_t rows_delta;    // added to row group 1's row count
    int64_t values_delta;  // added to its chunk's value count
};

// Columns 0 (BOOL), 1 (INT32), 5 (STRING): one of each buffer layout.
TEST(RowGroupFooterCounts, CountsThatDisagreeWithTheFileFail) {
    const Lie lies[] = {
        {"group claims more rows than its chunk holds", 1, 0},
        {"group and chunk both claim rows the pages lack", 1 << 26, 1 << 26},
        {"group claims fewer rows than its pages bring", -1, -1},
        {"negative row count", -100000, 0},
    };
    for (const Lie& lie : lies) {
        for (int64_t column : {0, 1, 5}) {
            Arrow_Counting_State state{};
            Arrow_Allocator allocator = arrow_counting_allocator(&state);
            Error_Code e;
            Parquet_Reader* r = parquet_reader_open(k_grouped, allocator, &e);
            ASSERT_NE(r, nullptr) << "fixtures missing: the build writes them with node";
            File_Meta_Data* meta = parquet_reader_parse_metadata(r, &e);
            ASSERT_NE(meta, nullptr);
            ASSERT_GE(meta->row_group_count, 2);
            Row_Group& group = meta->row_groups[1];
            group.num_rows += lie.rows_delta;
            group.columns[column].meta_data->num_values += lie.values_delta;
            int64_t live_before = state.live;
            Arrow_Array* a = nullptr;
            Arrow_Type t;
            // Which error depends on what the reader meets where the
            // counts send it; that it fails cleanly is the point.
            EXPECT_NE(parquet_column_to_arrow_all_row_groups(r, column, allocator, &a, &t), Error_Code::OK)
                << lie.what << ", column " << column;
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(state.live, live_before) << lie.what << ", column " << column;
            parquet_reader_close(r);
            EXPECT_EQ(state.live, 0);
        }
    }
}

// The honest file reads with every row group in place, its nulls summed.
TEST(RowGroupFooterCounts, HonestCountsReadEveryRow) {
    Arrow_Counting_State state{};
    Arrow_Allocator allocator = arrow_counting_allocator(&state);
    Error_Code e;
    Parquet_Reader* r = parquet_reader_open(k_grouped, allocator, &e);
    ASSERT_NE(r, nullptr);
    File_Meta_Data* meta = parquet_reader_parse_metadata(r, &e);
    ASSERT_NE(meta, nullptr);
    for (int64_t column : {0, 1, 5}) {
        Arrow_Array* whole = nullptr;
        Arrow_Type t;
        ASSERT_EQ(parquet_column_to_arrow_all_row_groups(r, column, allocator, &whole, &t), Error_Code::OK);
        EXPECT_EQ(whole->length, meta->num_rows);
        int64_t nulls = 0;
        for (int64_t g = 0; g < meta->row_group_count; g++) {
            Arrow_Array* part = nullptr;
            ASSERT_EQ(parquet_column_to_arrow(r, g, column, allocator, &part), Error_Code::OK);
            nulls += part->null_count;
            array_free(part, allocator);
        }
        EXPECT_EQ(whole->null_count, nulls) << "column " << column;
        array_free(whole, allocator);
    }
    parquet_reader_close(r);
    EXPECT_EQ(state.live, 0);
}

}  // namespace
