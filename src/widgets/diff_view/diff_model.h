// The display-row model of the diff views: building the row maps from a
// parsed document, the fold regions of the unified view and their row
// mappings, and releasing all of it. The records are in vxui_diff_record.h.
#pragma once

#include "diff_document.h"
#include "vxui_diff_record.h"

// Fills the model's row maps from `doc` (which must outlive the model) and
// empties the word-diff cache. The unified view gets one row per line; the
// side-by-side columns pair each run of deleted lines with the added lines
// that follow it, with blank rows where one side has fewer, so the two maps
// stay aligned and have the same length. Null `doc` leaves an empty model.
void diff_model_build(Diff_Data_Model* model, const Diff_Document* doc);

// Frees the maps and the word-diff cache and zeroes the model; the document
// is left alone. Null does nothing.
void diff_model_destroy(Diff_Data_Model* model);

// True when the row shows a line: not blank, a document is attached and both
// indices are inside it.
bool diff_model_row_line(const Diff_Data_Model& model, const Diff_Line_Location& loc, const Diff_Line** out);

// Regions over the runs of context rows of the unified view, one run per
// hunk at most: a run of at least `threshold` rows becomes a collapsed region
// that keeps `padding` rows visible at each end (nothing when that leaves no
// row to hide). Sets the state's model, threshold and padding and rebuilds
// the mappings.
void diff_fold_build_regions(Diff_Fold_State* fold, Diff_Data_Model* model, int64_t threshold, int64_t padding);

// Rebuilds visual_to_actual, actual_to_visual and visual_count from the
// regions; does nothing while the state has no model. Each row belongs to the
// first region in array order that holds it.
void diff_fold_rebuild_mappings(Diff_Fold_State* fold);

// The actual row of a visible row (negative for a placeholder), or -1 past
// the mapping.
int64_t diff_fold_visual_to_actual(const Diff_Fold_State* fold, int64_t visual);

// Flips a region and rebuilds; an index outside the regions does nothing.
void diff_fold_toggle_region(Diff_Fold_State* fold, int64_t region);

// Frees regions and both mappings and zeroes the state.
void diff_fold_destroy(Diff_Fold_State* fold);

// Frees the matches and the query and zeroes the results.
void diff_search_results_destroy(Diff_Search_Results* results);
