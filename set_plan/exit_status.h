#pragma once

// Exit statuses of tavik and tavik-info.
inline constexpr int kExitOk = 0;
// A bad command line, or a file that cannot be opened; nothing was written.
inline constexpr int kExitUsageOrOpen = 1;
// The work finished, but a file is incomplete or missing.
inline constexpr int kExitIncomplete = 2;
