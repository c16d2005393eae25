/*
 * Hands the command line to desktop_main and exits with its result.
 */
#include "desktop.h"

int main(int argc, char** argv) { return desktop_main(argc, argv); }
