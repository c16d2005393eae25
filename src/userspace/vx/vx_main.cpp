// The development program vx.
#include "vx_app_main.h"

int main(int argc, char** argv) { return vx_main(argc, argv); }
