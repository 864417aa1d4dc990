#pragma once

// The whole tool: command line, the walk over every image of every file, classification and
// plans. Returns the exit status.
int tavikMain(int argc, char** argv);
