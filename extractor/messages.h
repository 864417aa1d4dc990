#pragma once

#include <cstdio>
#include <string>

// Writes a line of UTF-8 text, a sentence of the catalogue (catalogue/catalogue.h), and its line
// feed, spelled as stream takes it (CP932 where the stream takes CP932), at once; nothing when
// stream is null. Text from outside (a path) must first be made printable (printableForMessage).
// Lines held by sayHeldLine go out first, so that the lines of every stream stand in the order
// said.
void sayLine(std::FILE* stream, const std::string& text);

// The same for a progress line, which at a terminal goes out at once; where stream is a pipe or
// a file it is held in the stream's buffer until the next sayLine or letHeldLinesOut, so that
// the lines of a run over many images go out together, and yet before the work that follows.
void sayHeldLine(std::FILE* stream, const std::string& text);
// Writes out the lines sayHeldLine holds.
void letHeldLinesOut();
