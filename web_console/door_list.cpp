// The door list's JSON.
#include "web_console/door_list.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "util/cp437.h"

namespace parlance::web {
namespace {

// Works byte by byte, which is enough because each CP437 byte is one whole character; the result
// carries its own quotes.
void AppendJsonString(std::string& out, std::string_view cp437) {
  out += '"';
  for (char c : cp437) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control below
    // 0x20.
    const auto b = uint8_t(c);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else if (b < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, Cp437ToUnicode(b));
    }
  }
  out += '"';
}

// An object of these text fields, then `rest` (more fields, written out).
void AppendObject(std::string& out, std::initializer_list<std::pair<std::string_view, std::string_view>> fields,
                  std::string_view rest = "") {
  // The opening brace goes out with the first field, so `fields` must hold at least one.
  char before = '{';
  for (const auto& [key, value] : fields) {
    out += before;
    before = ',';
    out += '"';
    // Keys go out unescaped, so they must be plain text; only values are escaped.
    out += key;
    out += "\":";
    AppendJsonString(out, value);
  }
  out += rest;
  out += '}';
}

// ,"key":[...], each item as `each` appends it.
template <typename T, typename Each>
void AppendArray(std::string& out, std::string_view key, const std::vector<T>& items, Each each) {
  // The leading comma means the object must already hold a member.
  out += ",\"";
  out += key;
  out += "\":[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    each(items[i]);
  }
  out += ']';
}

}  // namespace

std::string OtherVersionNote(std::string_view door_version) {
  return "speaks console protocol version " + std::string(door_version) + ", this server version " +
         std::string(kProtocolVersion);
}

// The same input gives the same text, which Rebuild relies on when it compares this with the last
// list to decide whether to send.
std::string DoorListJson(const std::vector<ListedDoor>& doors, bool read_only, const std::vector<PastPage>& pages,
                         const std::vector<OtherVersionDoor>& other_versions) {
  std::string out = std::string("{\"readOnly\":") + (read_only ? "true" : "false");
  AppendArray(out, "doors", doors, [&](const ListedDoor& d) {
    AppendObject(out, {{"node", d.status.node}, {"door", d.name}, {"user", d.status.user}, {"activity", d.status.activity}},
                 ",\"viewers\":" + std::to_string(d.status.viewers));
  });
  AppendArray(out, "otherVersions", other_versions, [&](const OtherVersionDoor& d) {
    // The note is a temporary that lives until this call returns, long enough for the view of it.
    AppendObject(out, {{"door", d.name}, {"version", d.version}, {"note", OtherVersionNote(d.version)}});
  });
  AppendArray(out, "pages", pages, [&](const PastPage& p) {
    // A true or false goes in `rest`, since fields are always written as quoted strings.
    AppendObject(out, {{"when", p.when}, {"who", p.who}, {"reason", p.reason}, {"outcome", p.outcome}},
                 std::string(",\"missed\":") + (p.missed ? "true" : "false"));
  });
  return out + "}";
}

}  // namespace parlance::web
