// What a footer must hold beyond what decodes: the fields the format
// requires, a schema with columns, row counts that add up, and a chunk of
// every column in every row group. A footer cut short still decodes (a STOP
// byte ends it early), so without these checks it would read as an empty
// table, or as a table with a column left out.
#pragma once

#include <string>

#include "parquet_metadata.h"

// True when the footer can be read; otherwise *fault says why: "footer
// lacks FileMetaData.num_rows", "footer has an empty schema", "footer gives
// num_rows 2, its row groups hold 0", "row group 1 lacks column b".
bool parquet_footer_sound(const File_Meta_Data* meta, std::string* fault);
