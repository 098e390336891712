// The request head's reader as tables: what it makes of a head, whole or
// split at every byte, and where it stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "websocket/http_request.h"

namespace parlance::websocket {
namespace {

using State = RequestReader::State;

// The outcome of one run. The request is held by value because the reader it came from is local to
// ReadIn.
struct Read {
  State state;
  std::size_t taken;
  HttpRequest request;
};

Read ReadIn(const std::vector<std::string>& pieces) {
  // The limits are small so that short cases can pass them: a Host value of 40 bytes is over the
  // first, and 300 bytes without a line end are over the second.
  RequestReader r(32, 256);
  std::size_t taken = 0;
  for (const std::string& p : pieces) {
    taken += r.Feed(p);
    // Stops at the first final state, so taken counts the bytes up to there and later pieces are
    // not offered.
    if (r.state() != State::kMore) break;
  }
  return {r.state(), taken, r.request()};
}

TEST(RequestReader, WhatAHeadSays) {
  struct Case {
    std::string name, bytes;
    State state;
    std::string method, target, host;
    // The defaults suit a plain HTTP/1.1 request, so a row names these two just where it differs
    // or where an earlier one must be filled in.
    bool keep_alive = true, websocket = false;
  };
  // Upgrade is second in the Connection list and WebSocket is in mixed case, so the match has to
  // look through the list and ignore case.
  const std::string upgrade =
      "GET /list HTTP/1.1\r\nHost: h:1\r\nUpgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n\r\n";
  const std::vector<Case> cases = {
      {"a page", "GET / HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n", State::kDone, "GET", "/", "127.0.0.1:8080"},
      {"bare line feeds", "GET /a HTTP/1.1\nHost:  x \n\n", State::kDone, "GET", "/a", "x"},
      {"a blank line first", "\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", State::kDone, "GET", "/", "x"},
      {"header names in any case", "GET / HTTP/1.1\r\nhOsT: x\r\n\r\n", State::kDone, "GET", "/", "x"},
      {"closed after", "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", State::kDone, "GET", "/", "x",
       false},
      {"HTTP/1.0 closes", "GET / HTTP/1.0\r\n\r\n", State::kDone, "GET", "/", "", false},
      {"HTTP/1.0 kept alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", State::kDone, "GET", "/", ""},
      {"an upgrade", upgrade, State::kDone, "GET", "/list", "h:1", true, true},
      {"a header too long to see", "GET / HTTP/1.1\r\nHost: " + std::string(40, 'h') + "\r\n\r\n", State::kDone,
       "GET", "/", ""},
      {"not whole yet", "GET / HTTP/1.1\r\nHost: x\r\n", State::kMore, "", "", ""},
      {"too large", "GET / HTTP/1.1\r\n" + std::string(300, 'a'), State::kTooLarge, "", "", ""},
      {"no version", "GET /\r\n\r\n", State::kBad, "", "", ""},
      {"another version", "GET / HTTP/2.0\r\n\r\n", State::kBad, "", "", ""},
      {"two spaces", "GET  / HTTP/1.1\r\n\r\n", State::kBad, "", "", ""},
      {"a header without a colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", State::kBad, "", "", ""},
      {"a folded header", "GET / HTTP/1.1\r\nHost: x\r\n y\r\n\r\n", State::kBad, "", "", ""},
      {"a control byte in a value", "GET / HTTP/1.1\r\nHost: x\x01y\r\n\r\n", State::kBad, "", "", ""},
      {"a method that is no token", "G(T / HTTP/1.1\r\n\r\n", State::kBad, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first entry is the head read whole; entry n is the head split after byte n. The splits
    // fall inside line ends and names too, and must give the same result.
    std::vector<Read> reads = {ReadIn({c.bytes})};
    for (std::size_t at = 1; at < c.bytes.size(); ++at)
      reads.push_back(ReadIn({c.bytes.substr(0, at), c.bytes.substr(at)}));
    for (const Read& r : reads) {
      ASSERT_EQ(r.state, c.state);
      // For an unfinished or refused head the state alone is compared; the empty strings in those
      // rows are fillers.
      if (c.state != State::kDone) continue;
      // The closing blank line counts as part of the head, so every byte must be taken.
      EXPECT_EQ(r.taken, c.bytes.size());
      EXPECT_EQ(r.request.method, c.method);
      EXPECT_EQ(r.request.target, c.target);
      // The name is asked for in lower case whatever the case sent. A header that is absent or was
      // too long reads as empty.
      EXPECT_EQ(r.request.Header("host"), c.host);
      EXPECT_EQ(r.request.KeepAlive(), c.keep_alive);
      EXPECT_EQ(r.request.WantsWebSocket(), c.websocket);
    }
  }
}

TEST(RequestReader, StopsAtTheHeadsEndAndReadsTheNextAfterAReset) {
  RequestReader r;
  const std::string first = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n", second = "GET /b HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string both = first + second;
  // Both heads are offered at once. Feed must stop after the first and say how much it used, since
  // that count is how the caller finds where the next one starts.
  const std::size_t taken = r.Feed(both);
  EXPECT_EQ(taken, first.size());
  EXPECT_EQ(r.request().target, "/a");
  // The reader stays at kDone until it is reset, so this comes after the first target is checked
  // and before more bytes are fed.
  r.Reset();
  // The count is for this call alone, not a running total since the reader was made.
  EXPECT_EQ(r.Feed(std::string_view(both).substr(taken)), second.size());
  ASSERT_EQ(r.state(), State::kDone);
  EXPECT_EQ(r.request().target, "/b");
}

TEST(RequestReader, ABodyIsSeen) {
  struct Case {
    std::string headers;
    bool body;
  };
  const std::vector<Case> cases = {
      {"", false}, {"Content-Length: 0\r\n", false}, {"Content-Length: 5\r\n", true},
      {"Transfer-Encoding: chunked\r\n", true}};
  for (const Case& c : cases) {
    RequestReader r;
    // Each row brings its own line end, so the empty row leaves just the blank line. No body bytes
    // are sent: the head is done without them, and HasBody answers from the headers.
    r.Feed("POST / HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\n");
    ASSERT_EQ(r.state(), State::kDone) << c.headers;
    EXPECT_EQ(r.request().HasBody(), c.body) << c.headers;
  }
}

}  // namespace
}  // namespace parlance::websocket
