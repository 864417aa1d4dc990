#pragma once

#include <cstdio>
#include <string>

// Writes a line of UTF-8 text, a sentence of the catalogue (catalogue/catalogue.h), and its line
// feed, spelled as stream takes it (CP932 where the stream takes CP932), at once; nothing when
// stream is null. Text from outside (a path) must first be made printable (printableForMessage).
void sayLine(std::FILE* stream, const std::string& text);
