#include "parquet_column_plan.h"

#include "parquet_convert.h"

#include <vector>

namespace {

// Names in messages are cut here: a schema may nest thousands of groups.
constexpr size_t k_max_name_text = 120;

bool annotated(int32_t converted) { return uint32_t(converted) < 22; }

// Whether the stored type can hold what the annotation says.
bool storage_fits(Arrow_Type type, int32_t physical, int32_t type_length) {
    switch (type) {
    case Arrow_Type::BOOL: return physical == BOOLEAN;
    case Arrow_Type::INT32:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32: return physical == INT32;
    case Arrow_Type::INT64:
    case Arrow_Type::TIME64: return physical == INT64;
    case Arrow_Type::TIMESTAMP: return physical == INT64 || physical == INT96;
    // FLOAT16 values are stored in two bytes each and read widened.
    case Arrow_Type::FLOAT: return physical == FLOAT || (physical == FIXED_LEN_BYTE_ARRAY && type_length == 2);
    case Arrow_Type::DOUBLE: return physical == DOUBLE;
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY: return physical == BYTE_ARRAY;
    case Arrow_Type::FIXED_SIZE_BINARY: return physical == FIXED_LEN_BYTE_ARRAY;
    case Arrow_Type::INTERVAL_MONTH_DAY_NANO: return physical == FIXED_LEN_BYTE_ARRAY && type_length == 12;
    default: return true;
    }
}

// The element types the list converter reads; booleans only directly in a
// list, not below nested lists.
bool list_reads(Arrow_Type type, int32_t physical, int list_depth) {
    switch (type) {
    case Arrow_Type::BOOL: return list_depth == 1;
    case Arrow_Type::INT32:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32:
    case Arrow_Type::FLOAT:
    case Arrow_Type::INT64:
    case Arrow_Type::TIME64:
    case Arrow_Type::DOUBLE:
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY: return true;
    case Arrow_Type::TIMESTAMP: return physical == INT64;
    default: return false;
    }
}

Error_Code refuse(Column_Plan* p, Column_Refusal why, int at, Error_Code code) {
    p->refusal = why;
    p->refused_at = at;
    p->lists_above = p->list_depth;
    return code;
}

// The field of an element on a column's path whose value the format does
// not have, and that value; null when there is none. Such a file is
// corrupt, not of a type we do not read.
const char* bad_enum_field(const Schema_Element& e, bool leaf, int32_t* value) {
    if (uint32_t(e.repetition_type) > REPEATED) return *value = e.repetition_type, "repetition type";
    if (e.converted_type != CT_NONE && !annotated(e.converted_type))
        return *value = e.converted_type, "converted type";
    if (leaf && uint32_t(e.type) > FIXED_LEN_BYTE_ARRAY) return *value = e.type, "physical type";
    return nullptr;
}

// A leaf that holds values, directly or as the elements of list_depth lists.
// A repeated leaf is a list's elements only where the caller made it one.
Error_Code plan_values(Column_Plan* p, const Schema_Element& e, int at, bool elements = false) {
    if (e.repetition_type == REPEATED && !elements)
        return refuse(p, Column_Refusal::Repeated_Outside_List, at, Error_Code::SCHEMA_ERROR);
    if (e.converted_type == LIST) return refuse(p, Column_Refusal::Bad_List, at, Error_Code::INVALID_FORMAT);
    Arrow_Type type;
    // The two logical types no converted type stands for that change how
    // values read: the null type, and half floats, widened to 32 bits.
    if (e.logical_type == LT_UNKNOWN) type = Arrow_Type::NA;
    else if (e.logical_type == LT_FLOAT16) type = Arrow_Type::FLOAT;
    else if (!parquet_type_to_arrow(e.type, e.converted_type, &type))
        return refuse(p, Column_Refusal::Type, at, Error_Code::NOT_IMPLEMENTED);
    if (!flat_column_supported(type)) return refuse(p, Column_Refusal::Type, at, Error_Code::NOT_IMPLEMENTED);
    if (!storage_fits(type, e.type, e.type_length))
        return refuse(p, Column_Refusal::Type, at, Error_Code::TYPE_MISMATCH);
    if (p->list_depth > 0 && !list_reads(type, e.type, p->list_depth))
        return refuse(p, Column_Refusal::Type, at, Error_Code::NOT_IMPLEMENTED);
    p->leaf = type;
    p->type = p->list_depth > 0 ? Arrow_Type::LIST : type;
    return Error_Code::OK;
}

// The list whose LIST group sits at path position d: a repeated group of one
// child below it, and that child, the element, below that.
Error_Code plan_list(Column_Plan* p, const Schema_Element* schema, int d) {
    const int n = p->path.depth;
    for (;;) {
        const Schema_Element& list = schema[p->path.index[d]];
        if (list.repetition_type == REPEATED)
            return refuse(p, Column_Refusal::Repeated_Outside_List, d, Error_Code::SCHEMA_ERROR);
        if (d + 1 > n) return refuse(p, Column_Refusal::Bad_List, d, Error_Code::INVALID_FORMAT);
        const Schema_Element& repeated = schema[p->path.index[d + 1]];
        if (repeated.repetition_type != REPEATED)
            return refuse(p, Column_Refusal::Bad_List, d, Error_Code::SCHEMA_ERROR);
        if (p->list_depth == k_max_list_depth)
            return refuse(p, Column_Refusal::Lists_Too_Deep, d, Error_Code::NOT_IMPLEMENTED);
        if (d + 1 == n) {
            // The older two-level form: the repeated field is the element,
            // and elements are never null.
            p->list_depth++;
            return plan_values(p, repeated, d + 1, true);
        }
        // A repeated group of several children is an element of several
        // fields, like a group element below.
        if (repeated.num_children != 1) return refuse(p, Column_Refusal::Type, d + 1, Error_Code::NOT_IMPLEMENTED);
        p->list_depth++;
        const Schema_Element& element = schema[p->path.index[d + 2]];
        if (d + 2 == n) return plan_values(p, element, d + 2);
        if (element.repetition_type == REPEATED)
            return refuse(p, Column_Refusal::Repeated_Outside_List, d + 2, Error_Code::SCHEMA_ERROR);
        if (element.converted_type != LIST) return refuse(p, Column_Refusal::Type, d + 2, Error_Code::NOT_IMPLEMENTED);
        d += 2;
    }
}

std::string element_type_text(const Schema_Element& e) {
    std::string text;
    if (e.logical_type == LT_UNKNOWN) {
        text = "NULL";
    } else if (e.logical_type == LT_FLOAT16) {
        text = "FLOAT16";
    } else if (annotated(e.converted_type)) {
        text = converted_type_name(e.converted_type);
        if (e.converted_type == DECIMAL)
            text += "(" + std::to_string(e.precision) + "," + std::to_string(e.scale) + ")";
    }
    if (e.num_children > 0) return text.empty() ? "group" : text;
    if (!text.empty()) text += " on ";
    text += parquet_type_name(e.type);
    if (e.type == FIXED_LEN_BYTE_ARRAY) text += "(" + std::to_string(e.type_length) + ")";
    return text;
}

void append_name(std::string* out, const Byte_String& name) {
    if (!out->empty()) *out += '.';
    *out += byte_string_view(name);
}

std::string cut(std::string name) {
    if (name.size() > k_max_name_text) {
        name.resize(k_max_name_text);
        name += "...";
    }
    return name;
}

// The names from the top-level field down to element i, and how deep i sits.
std::string names_above(const File_Meta_Data* meta, int64_t i, int64_t* depth) {
    std::vector<int64_t> chain;
    for (int64_t at = i; at > 0; at = meta->schema_parent[at]) chain.push_back(at);
    *depth = int64_t(chain.size());
    std::string name;
    for (size_t k = chain.size(); k-- > 0 && name.size() <= k_max_name_text;)
        append_name(&name, meta->schema[chain[k]].name);
    return cut(name);
}

std::string too_deep_text(const File_Meta_Data* meta, int64_t element) {
    int64_t depth = 0;
    std::string name = names_above(meta, element, &depth);
    return std::string(parquet_error_string(Error_Code::SCHEMA_ERROR)) + ": column " + name + ", nested " +
           std::to_string(depth) + " levels deep, more than " + std::to_string(k_max_column_depth);
}

}  // namespace

Error_Code parquet_column_plan(const File_Meta_Data* meta, int64_t column, Column_Plan* out) {
    *out = Column_Plan{};
    out->type = out->leaf = Arrow_Type::UNINITIALIZED;
    if (!meta || column < 0 || column >= meta->schema_leaf_count)
        return refuse(out, Column_Refusal::Not_In_Schema, 0, Error_Code::SCHEMA_ERROR);
    // The leaf up to the root, no further than a column may reach.
    int64_t chain[k_max_schema_depth];
    int n = 0;
    for (int64_t at = meta->schema_leaves[column]; at > 0; at = meta->schema_parent[at]) {
        if (n == k_max_column_depth) return refuse(out, Column_Refusal::Too_Deep, 0, Error_Code::SCHEMA_ERROR);
        chain[n++] = at;
    }
    out->path.index[0] = 0;
    for (int d = 1; d <= n; d++) out->path.index[d] = chain[n - d];
    out->path.depth = n;
    out->name_depth = n;
    const Schema_Element* schema = meta->schema;
    for (int d = 1; d <= n; d++) {
        int32_t value;
        if (bad_enum_field(schema[out->path.index[d]], d == n, &value))
            return refuse(out, Column_Refusal::Bad_Enum, d, Error_Code::INVALID_FORMAT);
    }
    // Plain groups are walked through; the first LIST or MAP group is the
    // column, and names it.
    for (int d = 1; d < n; d++) {
        const Schema_Element& e = schema[out->path.index[d]];
        if (e.converted_type == LIST) {
            out->name_depth = d;
            return plan_list(out, schema, d);
        }
        if (e.converted_type == MAP || e.converted_type == MAP_KEY_VALUE) {
            out->name_depth = d;
            return refuse(out, Column_Refusal::Type, d, Error_Code::NOT_IMPLEMENTED);
        }
        if (e.repetition_type == REPEATED) {
            // A repeated group outside a LIST is a list of what it holds;
            // holding one value, it is a list of that value, as its writers
            // meant and other readers read it. Of several, a list of groups.
            if (d + 1 != n || e.num_children != 1)
                return refuse(out, Column_Refusal::Repeated_Outside_List, d, Error_Code::SCHEMA_ERROR);
            if (annotated(e.converted_type)) return refuse(out, Column_Refusal::Type, d, Error_Code::SCHEMA_ERROR);
            out->name_depth = d;
            out->list_depth = 1;
            return plan_values(out, schema[out->path.index[n]], n);
        }
        // A value annotation on a group says nothing a reader could follow.
        if (annotated(e.converted_type)) return refuse(out, Column_Refusal::Type, d, Error_Code::SCHEMA_ERROR);
    }
    // A repeated value outside a LIST is a list of its values, never null.
    const Schema_Element& leaf = schema[out->path.index[n]];
    if (leaf.repetition_type == REPEATED) out->list_depth = 1;
    return plan_values(out, leaf, n, leaf.repetition_type == REPEATED);
}

std::string parquet_column_name(const File_Meta_Data* meta, const Column_Plan& plan) {
    std::string name;
    for (int d = 1; d <= plan.name_depth; d++) append_name(&name, meta->schema[plan.path.index[d]].name);
    return name;
}

namespace {

// "DELTA_BINARY_PACKED in a V2 data page", or the page's kind alone.
std::string refused_page_text(const Page_Refusal& page) {
    if (page.fault == Page_Fault::Misplaced) return std::string(page_type_name(page.page_type)) + " where a data page must be";
    if (page.fault == Page_Fault::Lacks_Header)
        return std::string(page_type_name(page.page_type)) + " without its dictionary page header";
    const char* kind = page.page_type == DATA_PAGE      ? "V1 data page"
                       : page.page_type == DATA_PAGE_V2 ? "V2 data page"
                                                        : page_type_name(page.page_type);
    if (page.encoding < 0) return kind;
    return std::string(encoding_name(page.encoding)) + " in a " + kind;
}

}  // namespace

std::string parquet_column_failure_text(const File_Meta_Data* meta, int64_t column, Error_Code error,
                                        const Page_Refusal* page) {
    std::string text = std::string(parquet_error_string(error)) + ": column ";
    Column_Plan plan;
    Error_Code planned = parquet_column_plan(meta, column, &plan);
    if (planned != Error_Code::OK && plan.refusal == Column_Refusal::Too_Deep)
        return too_deep_text(meta, meta->schema_leaves[column]);
    if (planned != Error_Code::OK && plan.refusal == Column_Refusal::Not_In_Schema) {
        // Only the chunk can name it.
        std::string name;
        const Column_Meta_Data* m =
            meta && meta->row_group_count > 0 && column >= 0 && column < meta->row_groups[0].column_count
                ? meta->row_groups[0].columns[column].meta_data
                : nullptr;
        for (int64_t i = 0; m && i < m->path_count && name.size() <= k_max_name_text; i++)
            append_name(&name, m->path_in_schema[i]);
        if (name.empty()) name = "#" + std::to_string(column);
        return text + cut(name) + ", not in the schema";
    }
    text += cut(parquet_column_name(meta, plan));
    if (planned == Error_Code::OK) {
        // Nothing refused by type: a codec no row group may use is the next
        // suspect; otherwise the column's own type.
        for (int64_t g = 0; g < meta->row_group_count; g++) {
            if (column >= meta->row_groups[g].column_count) continue;
            const Column_Meta_Data* m = meta->row_groups[g].columns[column].meta_data;
            if (m && m->codec != UNCOMPRESSED && m->codec != SNAPPY && m->codec != GZIP)
                return text + ", codec " + (uint32_t(m->codec) > LZ4_RAW ? std::to_string(m->codec)
                                                                          : std::string(codec_name(m->codec)));
        }
    }
    if (plan.refusal == Column_Refusal::None) {
        // Not a refusal of the type (a page, an encoding, corrupt data): the
        // type only for context.
        std::string type;
        for (int i = 0; i < plan.list_depth; i++) type += "LIST of ";
        if (page && page->column == column && page->page_type >= 0) text += ", " + refused_page_text(*page);
        return text + " (" + type + element_type_text(meta->schema[plan.path.index[plan.path.depth]]) + ")";
    }
    if (plan.refusal == Column_Refusal::Lists_Too_Deep)
        return text + ", type LIST nested more than " + std::to_string(k_max_list_depth) + " deep";
    const int at = plan.refused_at;
    if (plan.refusal == Column_Refusal::Bad_Enum) {
        // "column st.x, repetition type 42", "... of st" for a group above.
        const Schema_Element& e = meta->schema[plan.path.index[at]];
        const bool leaf = at == plan.path.depth;
        int32_t value = 0;
        const char* field = bad_enum_field(e, leaf, &value);
        text += std::string(", ") + field + " " + std::to_string(value);
        if (!leaf) text += " of " + cut(std::string(byte_string_view(e.name)));
        return text;
    }
    text += ", type ";
    for (int i = 0; i < plan.lists_above; i++) text += "LIST of ";
    switch (plan.refusal) {
    case Column_Refusal::Bad_List: return text + "LIST without its repeated group and element";
    case Column_Refusal::Repeated_Outside_List:
        return text + element_type_text(meta->schema[plan.path.index[at]]) + " repeated outside a LIST";
    default: return text + element_type_text(meta->schema[plan.path.index[at]]);
    }
}

Error_Code parquet_schema_check_depth(const File_Meta_Data* meta, std::string* text) {
    if (!meta || meta->schema_depth <= k_max_column_depth) return Error_Code::OK;
    *text = too_deep_text(meta, meta->schema_deepest);
    return Error_Code::SCHEMA_ERROR;
}
