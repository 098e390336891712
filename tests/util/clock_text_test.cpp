// Date and time stamps.
#include "util/clock_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace parlance {
namespace {

// Formats fixed LocalTime values with DateString and TimeString, so the results do not depend on
// the machine's clock or time zone. Short fields are filled with zeros: day 5 becomes 05 and year
// 987 becomes 0987.
TEST(ClockText, Stamps) {
  struct Case { LocalTime t; std::string date, time; };
  const std::vector<Case> cases = {
      {{1992, 12, 31, 23, 59, 7}, "31-Dec-1992", "23:59:07"},
      {{2024, 1, 5, 9, 5, 3}, "05-Jan-2024", "09:05:03"},
      {{2000, 6, 15, 0, 0, 0}, "15-Jun-2000", "00:00:00"},
      {{987, 2, 1, 12, 30, 59}, "01-Feb-0987", "12:30:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateString(c.t), c.date);
    EXPECT_EQ(TimeString(c.t), c.time);
  }
}

TEST(ClockText, EveryMonthName) {
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Months count from 1 and the array from 0, hence m - 1 below.
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(DateString({2001, m, 2, 0, 0, 0}), std::string("02-") + names[m - 1] + "-2001");
}

}  // namespace
}  // namespace parlance
