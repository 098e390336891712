// The web console's pure rules: the token, the Origin, the door a page may
// name, the listen address, the token file, the command line, the list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "web_console/door_list.h"
#include "web_console/listen_address.h"
#include "web_console/token.h"
#include "web_console/web_access.h"
#include "web_console/web_command.h"

namespace parlance::web {
namespace {

// Checks the decisions a web console makes around a connection: whether a token, an Origin, a
// Host, a socket path and a listen address are accepted. It also covers reading the token file and
// the command line, and building the JSON list from status lines and logged pages. Most tests walk
// a table of accepted and refused inputs, with SCOPED_TRACE naming the row that fails. The
// expected token is one letter repeated 64 times, so a wrong one can differ at a single chosen
// place.
const std::string kToken(64, 'b');

TEST(Token, MissingWrongAndRight) {
  struct Case {
    std::optional<std::string> presented;
    TokenCheck want;
  };
  // An empty token counts as missing, not as wrong. The wrong ones cover a length one off either
  // way, a difference at each end, and letter case.
  const std::vector<Case> cases = {
      {std::nullopt, TokenCheck::kMissing},
      {"", TokenCheck::kMissing},
      {std::string(63, 'b'), TokenCheck::kWrong},       // a prefix
      {std::string(65, 'b'), TokenCheck::kWrong},       // one more
      {"c" + std::string(63, 'b'), TokenCheck::kWrong},  // first byte differs
      {std::string(63, 'b') + "c", TokenCheck::kWrong},  // last byte differs
      {std::string(64, 'B'), TokenCheck::kWrong},        // case counts
      {kToken, TokenCheck::kRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presented.value_or("(none)"));
    EXPECT_EQ(CheckToken(c.presented, kToken), c.want);
  }
  EXPECT_FALSE(SameSecret("", ""));  // no token is never a match
}

TEST(Token, TheCompareLooksAtEveryByteWhereverTheDifference) {
  for (const std::string& presented : {"x" + std::string(63, 'b'), std::string(63, 'b') + "x", std::string("b"),
                                       std::string(200, 'x'), kToken}) {
    std::size_t looked = 0;
    SameSecret(presented, kToken, &looked);
    // The count follows the stored token, not the presented one: 64 for a presented text of 1, 64
    // or 200 characters. A compare that stopped at the first difference would count 1 for the
    // first row, and its running time would tell how much of a guess was right.
    EXPECT_EQ(looked, kToken.size()) << presented;
  }
}

TEST(Token, FreshTokensAre32RandomBytesInHex) {
  const std::string a = NewToken(), b = NewToken();
  // Two hex digits for each byte: 32 × 2 = 64.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(Token, FromTheHeadersItTravelsIn) {
  // Browser scripts cannot set an Authorization header on a WebSocket but can name subprotocols,
  // so the token may travel as a list item starting with "token.". Its place in the list and the
  // space after the comma do not matter; an item with nothing after the dot gives no token.
  EXPECT_EQ(TokenFromProtocols("parlance-list, token.abc"), "abc");
  EXPECT_EQ(TokenFromProtocols("token.abc,parlance-console"), "abc");
  EXPECT_EQ(TokenFromProtocols("parlance-list"), std::nullopt);
  EXPECT_EQ(TokenFromProtocols("parlance-list, token."), std::nullopt);
  EXPECT_EQ(TokenFromProtocols(""), std::nullopt);
  EXPECT_EQ(TokenFromAuthorization("Bearer abc"), "abc");
  // The scheme is matched without regard to case, and spaces around the token are dropped.
  EXPECT_EQ(TokenFromAuthorization("bearer  abc "), "abc");
  EXPECT_EQ(TokenFromAuthorization("Basic abc"), std::nullopt);
  EXPECT_EQ(TokenFromAuthorization("Bearer "), std::nullopt);
}

// Gives each test a temporary folder of its own, removed with all its contents afterwards.
class TokenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/parlance-token-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = dir;
  }
  // The "!" uses the result, which quiets the unused-result warning where a cast to void alone may
  // not.
  void TearDown() override { (void)!system(("rm -rf " + dir_).c_str()); }
  // Returns the path, so a call can stand directly as the argument of ReadTokenFile.
  std::string Write(const std::string& text, mode_t mode) {
    const std::string path = dir_ + "/token";
    // The mode given to open counts only when the file is created, so each call starts with a new
    // file.
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    (void)!write(fd, text.data(), text.size());
    close(fd);
    // Set separately because the umask may take bits away from the mode given to open.
    chmod(path.c_str(), mode);
    return path;
  }
  std::string dir_;
};

TEST_F(TokenFile, OnlyItsOwnerMayReadIt) {
  const std::string token(40, 'k');
  auto ok = ReadTokenFile(Write(token + "\n", 0600));
  // The message is evaluated only when the check fails. Taking the TokenError out of a variant
  // that holds the string would throw.
  ASSERT_TRUE(std::holds_alternative<std::string>(ok)) << std::get<TokenError>(ok).why;
  // The newline at the end of the file is not part of the token.
  EXPECT_EQ(std::get<std::string>(ok), token);
  // One bit for others is enough to refuse: group read, world read, group write, then read and
  // write for both. 0620 shows that write access counts as well as read access.
  for (mode_t open_mode : {0640, 0604, 0620, 0666}) {
    auto refused = ReadTokenFile(Write(token, open_mode));
    ASSERT_TRUE(std::holds_alternative<TokenError>(refused)) << open_mode;
    EXPECT_NE(std::get<TokenError>(refused).why.find("open to other users"), std::string::npos);
  }
}

TEST_F(TokenFile, WhatIsNoTokenIsRefused) {
  // Too short, too long, a space inside, and characters not allowed. Forty k's alone are accepted
  // in the test above, so in the last two rows only the addition can be the cause.
  for (const std::string& text : {std::string("short\n"), std::string(300, 'k'), std::string(40, 'k') + " x",
                                  std::string(40, 'k') + "\"<>"}) {
    EXPECT_TRUE(std::holds_alternative<TokenError>(ReadTokenFile(Write(text, 0600)))) << text;
  }
  EXPECT_TRUE(std::holds_alternative<TokenError>(ReadTokenFile(dir_)));  // a folder
  EXPECT_TRUE(std::holds_alternative<TokenError>(ReadTokenFile(dir_ + "/none")));
  const std::string link = dir_ + "/link";
  // The target is a valid token file with mode 0600, so it is the link itself that gets refused.
  ASSERT_EQ(symlink(Write(std::string(40, 'k'), 0600).c_str(), link.c_str()), 0);
  EXPECT_TRUE(std::holds_alternative<TokenError>(ReadTokenFile(link)));
}

TEST(Origin, OnlyThePagesOwnHost) {
  struct Case {
    std::string_view origin, host;
    bool tls, want;
  };
  // Scheme, host and port must all agree, with nothing after them, and letter case is ignored. A
  // host that merely begins with the right text fails, as does one without its port. The last row
  // has an empty host on both sides, and that equality is not accepted as a match.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8023", "127.0.0.1:8023", false, true},
      {"HTTP://LOCALHOST:8023", "localhost:8023", false, true},
      {"https://bbs.example.org", "bbs.example.org", true, true},
      {"https://bbs.example.org", "bbs.example.org", false, false},  // the scheme the server speaks
      {"http://bbs.example.org", "bbs.example.org", true, false},
      {"http://evil.example", "127.0.0.1:8023", false, false},
      {"http://127.0.0.1:8024", "127.0.0.1:8023", false, false},
      {"http://127.0.0.1", "127.0.0.1:8023", false, false},
      {"http://127.0.0.1:8023.evil.example", "127.0.0.1:8023", false, false},
      {"http://127.0.0.1:8023/", "127.0.0.1:8023", false, false},
      {"http://user@127.0.0.1:8023", "127.0.0.1:8023", false, false},
      {"null", "127.0.0.1:8023", false, false},
      {"", "127.0.0.1:8023", false, false},
      {"http://", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " for " + std::string(c.host));
    EXPECT_EQ(OriginMatches(c.origin, c.host, c.tls), c.want);
  }
}

TEST(Handshake, NeedsTheTokenAndTheOrigin) {
  // The accepted handshake is the base; each refusal below changes one thing in it: no token, a
  // wrong token, then another Origin.
  const std::string protos = "parlance-list, token." + kToken;
  EXPECT_TRUE(AdmitHandshake({"http://h:1", "h:1", protos}, kToken, false));
  EXPECT_FALSE(AdmitHandshake({"http://h:1", "h:1", "parlance-list"}, kToken, false));
  EXPECT_FALSE(AdmitHandshake({"http://h:1", "h:1", "parlance-list, token.x"}, kToken, false));
  EXPECT_FALSE(AdmitHandshake({"http://e:1", "h:1", protos}, kToken, false));
}

TEST(DoorName, OnlyASocketInTheConsoleFolder) {
  const auto door = DoorFromPath("/console/0/node3.sock");
  ASSERT_TRUE(door);
  EXPECT_EQ(door->folder, 0u);
  EXPECT_EQ(door->name, "node3.sock");
  // The number in the path comes back as the folder, here 7.
  EXPECT_EQ(DoorFromPath("/console/7/my-door_2.sock")->folder, 7u);
  // The folder is a single digit, so "10" is refused. Names may not start with a dot, hold a slash
  // or a space, or lack the .sock ending, and "%2f" is refused instead of being decoded.
  for (std::string_view bad : {"/console/0/../x.sock", "/console/0/a/b.sock", "/console/0/.sock", "/console/0/.x.sock",
                               "/console/0/node3", "/console/0/node3.sock/", "/console/0/", "/console/node3.sock",
                               "/console/10/node3.sock", "/console/a/node3.sock", "/list", "/console/0/n%2f.sock",
                               "/console/0/node 3.sock"}) {
    EXPECT_EQ(DoorFromPath(bad), std::nullopt) << bad;
  }
  // 70 + 5 = 75 characters: refused for its length.
  EXPECT_EQ(DoorSocketName(std::string(70, 'a') + ".sock"), std::nullopt);
}

TEST(Listen, AddressesAndTheRuleOffTheLoopback) {
  struct Case {
    std::string_view text;
    bool parses, loopback;
    std::string_view url_host;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:8023", true, true, "127.0.0.1:8023"},
      {"127.5.6.7:80", true, true, "127.5.6.7:80"},
      {"localhost:9000", true, true, "127.0.0.1:9000"},
      {"[::1]:8023", true, true, "[::1]:8023"},
      {"0.0.0.0:8023", true, false, "0.0.0.0:8023"},
      {"192.0.2.10:443", true, false, "192.0.2.10:443"},
      {"[::]:8023", true, false, "[::]:8023"},
      {"128.0.0.1:8023", true, false, "128.0.0.1:8023"},
      {"127.0.0.1", false, false, ""},
      {"127.0.0.1:", false, false, ""},
      {"127.0.0.1:65536", false, false, ""},
      {"127.0.0.1:-1", false, false, ""},
      {"bbs.example.org:8023", false, false, ""},  // a name could stand for any address
      {"[::1:8023", false, false, ""},
      {std::string_view("127.0.0.1\0.9:8023", 17), false, false, ""},  // what inet_pton would read as 127.0.0.1
      {"::1:8023", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto a = ParseListen(c.text);
    ASSERT_EQ(a.has_value(), c.parses);
    // Rows that do not parse have no address to look at; going on would read an empty optional.
    if (!a) continue;
    EXPECT_EQ(a->loopback, c.loopback);
    EXPECT_EQ(UrlHost(*a), c.url_host);
    // A refusal is a returned reason, so no value means the address may be used. Off the loopback,
    // either flag alone lifts it.
    EXPECT_EQ(ListenRefusal(*a, false, false).has_value(), !c.loopback);
    EXPECT_FALSE(ListenRefusal(*a, true, false));   // over TLS
    EXPECT_FALSE(ListenRefusal(*a, false, true));   // the sysop's own proxy in front
  }
}

TEST(Host, OnlyTheAddressListenedOnOrANameGiven) {
  const ListenAddress v4 = *ParseListen("127.0.0.1:8023"), v6 = *ParseListen("[::1]:8023"),
                      any = *ParseListen("0.0.0.0:443");
  const std::vector<std::string> names = {"bbs.example.org"};
  struct Case {
    std::string_view host;
    // A reference, so the addresses must outlive the table; they are declared above it for that.
    const ListenAddress& bound;
    bool tls, want;
  };
  // A Host without a port means 443 over TLS and 80 otherwise. That is why "bbs.example.org"
  // matches the listener on 443 with TLS and fails without it. The names given are accepted for
  // each listener tried, but "localhost" only where the listener is on the loopback.
  const std::vector<Case> cases = {
      {"127.0.0.1:8023", v4, false, true},
      {"LOCALHOST:8023", v4, false, true},  // a loopback listener's own name
      {"bbs.example.org:8023", v4, false, true},
      {"127.0.0.1:8024", v4, false, false},  // another port
      {"127.0.0.1", v4, false, false},       // port 80 meant
      {"attacker.example:8023", v4, false, false},
      {"127.0.0.1.attacker.example:8023", v4, false, false},
      {"", v4, false, false},
      {"127.0.0.1:80x", v4, false, false},
      {"127.0.0.1:08023", v4, false, false},  // the port as no browser writes it
      {"[::1]:8023", v6, false, true},
      {"[::1]", v6, false, false},
      {"::1:8023", v6, false, false},
      {"bbs.example.org", any, true, true},  // 443 over TLS, no port in the Host
      {"bbs.example.org", any, false, false},
      {"0.0.0.0", any, true, true},
      {"localhost", any, true, false},  // not a loopback listener
      {"192.168.1.5", any, true, false},  // an address not named
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + (c.tls ? " tls" : ""));
    EXPECT_EQ(HostIsOurs(c.host, c.bound, names, c.tls), c.want);
  }
}

TEST(WebArgs, TheCommandLine) {
  auto w = ParseWebArgs({"--listen", "0.0.0.0:1", "--read-only", "--tls-cert", "c", "--tls-key", "k"});
  ASSERT_TRUE(std::holds_alternative<WebSettings>(w));
  const auto& s = std::get<WebSettings>(w);
  EXPECT_EQ(s.listen, "0.0.0.0:1");
  EXPECT_TRUE(s.read_only);
  EXPECT_EQ(s.tls_cert, "c");
  // --host-name may be repeated, and the names add up in the order given.
  const auto named = std::get<WebSettings>(ParseWebArgs({"--host-name", "a.example", "--host-name", "b.example"}));
  EXPECT_EQ(named.host_names, (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_EQ(std::get<WebSettings>(ParseWebArgs({})).listen, kDefaultListen);
  // A flag without its value, an unknown flag, and a certificate or key without the other are all
  // usage errors.
  for (const std::vector<std::string_view>& bad :
       std::vector<std::vector<std::string_view>>{{"--listen"}, {"--host-name"}, {"--bogus"}, {"--tls-cert", "c"}, {"--tls-key", "k"}}) {
    EXPECT_TRUE(std::holds_alternative<UsageError>(ParseWebArgs(bad)));
  }
}

TEST(DoorList, JsonWithTheCallersTextAsUnicode) {
  StatusLine s{"3", "/run/x/node3.sock", "J\x94rg \"Q\" \\", "paging since 12:00: \x01", 2};
  EXPECT_EQ(DoorListJson({{"0/node3.sock", s}}, true),
            "{\"readOnly\":true,\"doors\":[{\"node\":\"3\",\"door\":\"0/node3.sock\","
            "\"user\":\"J\xC3\xB6rg \\\"Q\\\" \\\\\",\"activity\":\"paging since 12:00: \\u0001\",\"viewers\":2}],"
            "\"otherVersions\":[],\"pages\":[]}");
  EXPECT_EQ(DoorListJson({}, false, {{"03-Jan-27 16:05", "J\x94rg", "help", "not answered", true}}),
            "{\"readOnly\":false,\"doors\":[],\"otherVersions\":[],\"pages\":[{\"when\":\"03-Jan-27 16:05\","
            "\"who\":\"J\xC3\xB6rg\",\"reason\":\"help\",\"outcome\":\"not answered\",\"missed\":true}]}");
  // A door of another version: what it speaks, escaped as any text is.
  EXPECT_EQ(DoorListJson({}, false, {}, {{"1/node2.sock", "2\""}}),
            "{\"readOnly\":false,\"doors\":[],\"otherVersions\":[{\"door\":\"1/node2.sock\",\"version\":\"2\\\"\","
            "\"note\":\"speaks console protocol version 2\\\", this server version 1\"}],\"pages\":[]}");
}

TEST(UsageLog, ThePagesItTellsOf) {
  // The caller's name comes from the latest "Has Entered" line and holds for the pages after it. A
  // page opens at "User Paged", may take a reason, and closes at its outcome line or when the
  // caller leaves. The line about paging hours opens no page.
  const std::string log =
      "Parlance System Usage Log Created On 03-Jan-27 At 09:00\r\n" + std::string(71, '*') + "\r\n"
      "03-Jan-27 09:01  John Smith Has Entered Parlance\r\n"
      "03-Jan-27 09:01  User Paged System Operator For Chat\r\n"
      "03-Jan-27 09:01  Reason: Need help\r\n"
      "03-Jan-27 09:02  SysOp Did Not Answer Page\r\n"
      "03-Jan-27 09:03  User Paged System Operator For Chat\r\n"
      "03-Jan-27 09:03  Reason: Again\r\n"
      "03-Jan-27 09:04  SysOp Chatted With User\r\n"
      "03-Jan-27 09:09  John Smith Has Exited Parlance\r\n"
      "03-Jan-27 10:00  Ann Lee Has Entered Parlance\r\n"
      "03-Jan-27 10:00  User Was Out Of Paging Hours\r\n"
      "03-Jan-27 10:01  User Paged System Operator For Chat\r\n"
      "03-Jan-27 10:01  SysOp Aborted Page\r\n"
      "03-Jan-27 10:02  User Paged System Operator For Chat\r\n"
      "03-Jan-27 10:02  User Aborted Page\r\n"
      "03-Jan-27 10:03  User Paged System Operator For Chat\r\n"
      "03-Jan-27 10:04  Ann Lee Has Exited Parlance\r\n"
      "04-Jan-27 08:00  Bob Has Entered Parlance\r\n"
      "04-Jan-27 08:00  User Paged System Operator For Chat\r\n"
      "04-Jan-27 08:00  Reason: still ringing";  // cut short: the tail of a log
  struct Want {
    std::string when, who, reason, outcome;
    bool missed;
  };
  // The time is that of the page, not of its outcome: the page of 09:03 is answered at 09:04 and
  // still shows 09:03. The last page has no end in the log, so it counts as still ringing and not
  // as missed.
  const std::vector<Want> want = {
      {"03-Jan-27 09:01", "John Smith", "Need help", "not answered", true},
      {"03-Jan-27 09:03", "John Smith", "Again", "answered", false},
      {"03-Jan-27 10:01", "Ann Lee", "", "refused", true},
      {"03-Jan-27 10:02", "Ann Lee", "", "given up", true},
      {"03-Jan-27 10:03", "Ann Lee", "", "given up", true},  // left while it rang
      {"04-Jan-27 08:00", "Bob", "still ringing", "paging", false},
  };
  const auto got = PagesInUsageLog(log);
  // Must stop the test on a mismatch, since the loop indexes both lists by the same position.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].when);
    EXPECT_EQ(got[i].when, want[i].when);
    EXPECT_EQ(got[i].who, want[i].who);
    EXPECT_EQ(got[i].reason, want[i].reason);
    EXPECT_EQ(got[i].outcome, want[i].outcome);
    EXPECT_EQ(got[i].missed, want[i].missed);
  }
  EXPECT_TRUE(PagesInUsageLog("ers Parlance\r\nnot a line\r\n\r\n").empty());  // cut mid-line
  // Compared as plain text, "31-Dec-26" would come after "01-Jan-27", so the key has to put the
  // year before the day.
  EXPECT_LT(StampKey("31-Dec-26 23:59"), StampKey("01-Jan-27 00:00"));
  // The same for the month: the 9th of February comes before the 1st of March.
  EXPECT_LT(StampKey("09-Feb-27 10:00"), StampKey("01-Mar-27 09:00"));
  // An unknown month gives an empty key instead of a guessed position.
  EXPECT_EQ(StampKey("01-Foo-27 09:00"), "");
}

}  // namespace
}  // namespace parlance::web
