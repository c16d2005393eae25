// What a leaf column of the schema is read as, decided once from every
// element between the root and the leaf. A top-level leaf, a member of a
// group and a list element go through the same mapping, so an annotation is
// honoured or refused alike wherever it sits, and a refusal can say which
// column and which type it refused.
#pragma once

#include <cstdint>
#include <string>

#include "arrow_array.h"
#include "parquet_error.h"
#include "parquet_metadata.h"
#include "parquet_reader.h"
#include "parquet_schema.h"

// Elements below the root on the longest path a column may have.
constexpr int k_max_column_depth = k_max_schema_depth - 1;
// Lists nested in one another that one column may hold.
constexpr int k_max_list_depth = 16;

enum class Column_Refusal : uint8_t {
    None,
    Not_In_Schema,          // the column is no leaf of the schema
    Too_Deep,               // the leaf sits below more than k_max_column_depth elements
    Repeated_Outside_List,  // a repeated element that is not the repeated group of a list
    Bad_List,               // a LIST annotation without the list and element levels below it
    Lists_Too_Deep,         // more than k_max_list_depth lists
    Type,                   // the element at refused_at has a type that is not read
    Bad_Enum,               // the element at refused_at holds a value its field cannot have
};

struct Column_Plan {
    Schema_Path path;  // the root down to the leaf
    int name_depth;    // path elements that name the column: down to the outermost LIST or MAP group, else all
    int list_depth;    // lists around the values; 0 when the column is no list
    Arrow_Type type;   // what the column reads as: LIST for a list
    Arrow_Type leaf;   // the values' type (the innermost list's elements)
    Column_Refusal refusal;
    int refused_at;   // path position of the refused element (0: none)
    int lists_above;  // lists around the refused element
};

// Plans column `column` (an index into the schema's leaves, which is also
// the index of its chunk in every row group). A refusal gives its code and
// leaves the reason in the plan.
Error_Code parquet_column_plan(const File_Meta_Data* meta, int64_t column, Column_Plan* out);

// The column's name as readers show it: the names from the top-level field
// down, joined by dots.
std::string parquet_column_name(const File_Meta_Data* meta, const Column_Plan& plan);

// The text of a failure to read a column: the error's text, then the column
// and what was refused in it: "Feature not implemented: column s.u, type
// UINT_32 on INT32", "...: column a, codec ZSTD". A failure that refused
// nothing by type names the column with its type in brackets: "Invalid
// format or corrupt file: column s (UTF8 on BYTE_ARRAY)". Given the page the
// column refused, the text names its kind and encoding before the type:
// "Encoding not supported: column s, DELTA_LENGTH_BYTE_ARRAY in a V1 data
// page (UTF8 on BYTE_ARRAY)". Long names are cut and end in "...".
std::string parquet_column_failure_text(const File_Meta_Data* meta, int64_t column, Error_Code error,
                                        const Page_Refusal* page = nullptr);

// SCHEMA_ERROR, with its text, when an element of the schema sits deeper
// than any column can be read; OK otherwise. Cheap: the depth is known from
// the parse.
Error_Code parquet_schema_check_depth(const File_Meta_Data* meta, std::string* text);
