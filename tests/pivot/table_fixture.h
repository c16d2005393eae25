// Small helper that owns the buffers of a column table for tests.
#pragma once

#include "arrow_zsc.h"

#include <deque>
#include <string>
#include <vector>

// Columns hold raw pointers and views into the buffers kept here. Deques are used because
// push_back leaves existing elements where they are, so earlier pointers stay valid. A copy of
// this struct would still point into the original's buffers.
struct Test_Table {
    std::vector<Arrow_ZSC_Column> columns;
    std::vector<std::string_view> names;
    std::deque<std::vector<int32_t>> i32;
    std::deque<std::vector<int64_t>> i64;
    std::deque<std::vector<float>> f32;
    std::deque<std::vector<double>> f64;
    std::deque<std::vector<std::string_view>> str;
    std::deque<std::string> text;  // stable storage for strings
    std::deque<std::vector<uint64_t>> nulls;
    Arrow_ZSC_Table table;

    // Copies the name but not the data, which must outlive the table. The returned reference is
    // good until the next add, when the vector may reallocate.
    Arrow_ZSC_Column& add(std::string_view name, Arrow_ZSC_Column_Type type, void* data, int64_t length) {
        text.emplace_back(name);
        Arrow_ZSC_Column c;
        c.name = text.back();
        c.type = type;
        c.data = data;
        c.length = length;
        columns.push_back(c);
        return columns.back();
    }
    void add_i32(std::string_view name, std::vector<int32_t> v, Arrow_ZSC_Column_Type t = Arrow_ZSC_Column_Type::Int32) {
        i32.push_back(std::move(v));
        add(name, t, i32.back().data(), int64_t(i32.back().size()));
    }
    void add_i64(std::string_view name, std::vector<int64_t> v, Arrow_ZSC_Column_Type t = Arrow_ZSC_Column_Type::Int64) {
        i64.push_back(std::move(v));
        add(name, t, i64.back().data(), int64_t(i64.back().size()));
    }
    void add_f32(std::string_view name, std::vector<float> v) {
        f32.push_back(std::move(v));
        add(name, Arrow_ZSC_Column_Type::Float32, f32.back().data(), int64_t(f32.back().size()));
    }
    void add_f64(std::string_view name, std::vector<double> v) {
        f64.push_back(std::move(v));
        add(name, Arrow_ZSC_Column_Type::Float64, f64.back().data(), int64_t(f64.back().size()));
    }
    void add_str(std::string_view name, const std::vector<std::string>& v) {
        std::vector<std::string_view> views;
        for (const std::string& s : v) {
            // Stores the string first and then takes a view of the stored copy, since the caller's
            // vector may be a temporary.
            text.push_back(s);
            views.push_back(text.back());
        }
        str.push_back(std::move(views));
        add(name, Arrow_ZSC_Column_Type::String, str.back().data(), int64_t(str.back().size()));
    }
    // valid[r] false = row r is null in the last added column.
    void set_nulls(const std::vector<bool>& valid) {
        // Rounds up to whole 64-bit words: 64 rows need one, 65 need two. Bits start at 0, meaning
        // null, and valid rows are set.
        std::vector<uint64_t> bits((valid.size() + 63) / 64, 0);
        for (size_t r = 0; r < valid.size(); r++)
            if (valid[r]) bits[r / 64] |= uint64_t(1) << (r % 64);
        nulls.push_back(std::move(bits));
        columns.back().nulls = nulls.back();
        columns.back().nullable = true;
    }
    // Call this after the last add or set_nulls. The result points into this object, so the
    // fixture must outlive its users.
    Arrow_ZSC_Table* finish(int64_t rows) {
        table.columns = columns;
        table.column_names = names;
        table.row_count = rows;
        table.interface_ref_count = 0;
        return &table;
    }
};
