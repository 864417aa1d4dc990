#pragma once

// The whole of tavik-info: command line, report, exit status (as tavik's: 0, 1 or 2).
int tavikInfoMain(int argc, char** argv);
