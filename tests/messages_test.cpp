// Both spellings of every message must say the same: the CP932 bytes, decoded, are the UTF-8 text.

#include "messages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

std::string cp932ToUtf8(const std::string& cp932) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "(no CP932 converter)";
  std::string in = cp932;
  std::string out(in.size() * 4, '\0');
  char* inPointer = &in[0];
  char* outPointer = &out[0];
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  const std::size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) return "(not CP932)";
  out.resize(out.size() - outLeft);
  return out;
}

TEST(MessagesTest, BothSpellingsSayTheSame) {
  for (const Message* message : kAllMessages) {
    EXPECT_EQ(cp932ToUtf8(message->cp932), message->utf8);
  }
}

}  // namespace
