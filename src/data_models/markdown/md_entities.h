// Character references (named, decimal and hexadecimal) resolved to UTF-8.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 of a named reference given without "&" and ";" ("ouml"), or
// the empty view when HTML names no such reference.
std::string_view md_named_reference(std::string_view name);

// Appends what a whole reference ("&ouml;", "&#246;", "&#xF6;") stands for;
// a numeric one outside Unicode, a surrogate or zero gives U+FFFD, and an
// unknown name is appended as written.
void md_append_reference(std::string* out, std::string_view reference);
