/*
 * Hands the command line to the engine and returns its exit status.
 */
#include "platform/App.h"

int main(int argc, char** argv) { return engine::appMain(argc, argv); }
