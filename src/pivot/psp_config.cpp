// Pivot configuration: building, copying and validation.
#include "psp_config.h"

// Fills, checks, copies and resets pivot configurations, and names the error codes. The add
// functions append to fixed arrays and return false when one is full, but leave the column ids
// unchecked; psp_config_validate does that when a context is created, before the configuration is
// cloned. Error names are looked up by enum value, so the list must keep the order of PSP_Error: 7
// gives "Table_Schema_Mismatch".
const char* psp_error_name(PSP_Error e) {
    static const char* const names[] = {"None",
                                        "Invalid_Config",
                                        "Invalid_Index",
                                        "Out_Of_Memory",
                                        "Already_Expanded",
                                        "Already_Collapsed",
                                        "Node_Has_No_Children",
                                        "Table_Schema_Mismatch",
                                        "String_Not_Found",
                                        "String_Too_Long",
                                        "Duplicate_Column",
                                        "Invalid_Aggregate",
                                        "Tree_Build_Failed",
                                        "Column_Not_Found",
                                        "Empty_Input",
                                        "Pivot_Failed"};
    size_t i = size_t(e);
    return i < std::size(names) ? names[i] : "Unknown";
}

// Arrays behind the filter values must outlive both configurations.
PSP_Error psp_config_clone(const PSP_Config* config, PSP_Config* out) {
    *out = *config;  // the filter's condition list is duplicated; its value arrays are views
    return PSP_Error::None;
}

void psp_config_clear_filter(PSP_Config* config) {
    if (config) config->filter.reset();
}

void psp_config_destroy(PSP_Config* config) {
    if (!config) return;
    psp_config_clear_filter(config);
    *config = PSP_Config{};
}

bool psp_config_add_row_pivot(PSP_Config* config, String_Id column, PSP_Transform transform) {
    if (config->row_pivot_count >= 16) return false;
    // A column may be grouped only once, even under another transform: Year and then Month of one
    // column is refused.
    for (int i = 0; i < config->row_pivot_count; i++)
        if (config->row_pivots[size_t(i)].column == column) return false;
    config->row_pivots[config->row_pivot_count++] = Row_Pivot{column, transform};
    return true;
}

// Repeated columns are accepted, so one column can have both a Sum and a Max.
bool psp_config_add_aggregate(PSP_Config* config, String_Id column, PSP_Aggregate_Type type, String_Id display_name) {
    if (config->aggregate_count >= 64) return false;
    config->aggregates[config->aggregate_count++] = Aggregate_Spec{column, type, display_name};
    return true;
}

PSP_Error psp_config_validate(const PSP_Config* c) {
    if (!c) return PSP_Error::Invalid_Config;
    if (c->row_pivot_count == 0) return PSP_Error::Invalid_Config;
    if (c->aggregate_count == 0) return PSP_Error::Invalid_Aggregate;
    // The counts are public fields that can be set without the add functions; these limits keep
    // the loops below inside the arrays.
    if (c->row_pivot_count > 16) return PSP_Error::Invalid_Config;
    if (c->aggregate_count > 64) return PSP_Error::Invalid_Aggregate;
    // The bound is 0xFFFFFFFD, which shuts out both reserved ids.
    for (int i = 0; i < c->row_pivot_count; i++)
        if (c->row_pivots[size_t(i)].column > STRING_ID_AGG_ONLY - 1) return PSP_Error::Invalid_Config;
    for (int i = 0; i < c->aggregate_count; i++) {
        const Aggregate_Spec& a = c->aggregates[size_t(i)];
        // STRING_ID_AGG_ONLY passes as the column here, but not as the display name.
        if (a.column == STRING_ID_INVALID || a.display_name > STRING_ID_AGG_ONLY - 1) return PSP_Error::Invalid_Aggregate;
    }
    if (c->sort) {
        const Sort_By& by = c->sort->by;
        // Indices start at zero: with three aggregates, 2 passes and 3 fails. An Empty tag leaves
        // the index unchecked.
        if (by.tag == Sort_By_Tag::Aggregate && by.index >= c->aggregate_count) return PSP_Error::Invalid_Index;
        if (by.tag == Sort_By_Tag::Column && by.index >= c->row_pivot_count) return PSP_Error::Invalid_Index;
    }
    return PSP_Error::None;
}
