// The test terminal shows the same picture however the reads from the pty
// cut the bytes: in the middle of a UTF-8 character, after other text, or
// in a write longer than the pieces libvterm is given at a time.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/vt_screen.h"

namespace e2e {
namespace {

std::vector<std::string> Shown(const std::vector<std::string_view>& reads) {
  VtScreen screen(25, 80, true);
  for (std::string_view bytes : reads) screen.Feed(bytes);
  return screen.Rows();
}

TEST(VtScreenReads, ACharacterCutBetweenReadsIsShownWhole) {
  // A form's frame: box characters, a shaded field, and a border in the
  // last column that wraps to the next row.
  std::string form = "\x1b[H\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 Reason? \xe2\x96\x91\xe2\x96\x91\xe2\x96\x91\r\n";
  form += std::string(79, ' ') + "\xe2\x95\x91\xe2\x95\x91 Paging FG \xe2\x95\x9a\xe2\x95\x90\xe2\x95\x9d";
  const std::vector<std::string> whole = Shown({form});
  ASSERT_EQ(whole[0], "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 Reason? \xe2\x96\x91\xe2\x96\x91\xe2\x96\x91");
  ASSERT_EQ(whole[2], "\xe2\x95\x91 Paging FG \xe2\x95\x9a\xe2\x95\x90\xe2\x95\x9d");
  for (std::size_t cut = 1; cut < form.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string_view all(form);
    ASSERT_EQ(Shown({all.substr(0, cut), all.substr(cut)}), whole);
  }
  // Every byte a read of its own.
  std::vector<std::string_view> bytes;
  for (std::size_t at = 0; at < form.size(); ++at) bytes.push_back(std::string_view(form).substr(at, 1));
  EXPECT_EQ(Shown(bytes), whole);
}

TEST(VtScreenReads, OneLongWriteIsShownWhole) {
  // A whole screen of rows of text and three-byte characters in one read:
  // far more than one piece, and no piece size a multiple of three.
  std::string row = "x";
  for (int i = 1; i < 80; ++i) row += "\xe2\x96\x91";
  std::string screen = "\x1b[H";
  for (int r = 0; r < 24; ++r) screen += row;
  const std::vector<std::string> rows = Shown({screen});
  for (int r = 0; r < 24; ++r) EXPECT_EQ(rows[r], row) << "row " << r;
}

}  // namespace
}  // namespace e2e
