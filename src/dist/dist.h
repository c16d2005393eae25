// The per-user data folder shared by the updater, the launcher and the
// desktop shell, and the lexical path rules every program uses inside it.
#pragma once

#include <string>
#include <string_view>

// Runs once per process (guarded); later calls return the stored value, so
// environment changes after the first use are not seen. Empty when none of
// XDG_DATA_HOME, HOME and USERPROFILE is set.
const std::string& get_data_dir();

// Computes the folder from the environment and stores it.
void _compute_data_dir();

// Forgets the stored folder so the next get_data_dir() computes it again.
// Only tests need this: programs compute the folder once.
void dist_data_dir_reset_for_tests();

// Joins with "/" and cleans lexically: empty and "." elements vanish, a name
// followed by ".." is removed with it. Never touches the file system.
std::string dist_path_join(std::string_view a, std::string_view b);
std::string dist_path_join(std::string_view a, std::string_view b, std::string_view c);
std::string dist_path_clean(std::string_view path);

// The path without its last element ("" for a single element, "/" for "/x").
std::string dist_path_parent(std::string_view path);

// Makes the folder and its missing parents with mode 0755; true when the
// folder exists afterwards (also when another process made it meanwhile).
bool ensure_dir(const std::string& path);

bool dist_path_exists(const std::string& path);
bool dist_is_dir(const std::string& path);
