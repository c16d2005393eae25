/*
 * Passes the process arguments to launcher_main and returns its exit status.
 */
#include "vx_launcher.h"

int main(int argc, char** argv) { return launcher_main(argc, argv); }
