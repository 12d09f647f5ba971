// Tabulon's entry point.
#include "app/startup.h"

int main(int argc, char** argv) { return app::RunTabulon(argc, argv); }
