// The one place a program hands the widget tree the kinds whose procedures
// live above it. Call once at start-up, after the registry's built-in rows
// are in (they are, before main) and before any markup is loaded.
#pragma once

void widget_kinds_register_all();
