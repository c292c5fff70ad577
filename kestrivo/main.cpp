// kestrivo: the image utility that tavrod starts for image uploads.
#include "kestrivo/dispatch.h"

int main(int argc, char** argv) { return kestrivo::run_command(argc, argv); }
