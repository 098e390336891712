// The door list's JSON.
#include "web_console/door_list.h"

#include <cstdio>

#include "util/cp437.h"

namespace parlance::web {
namespace {

void AppendJsonString(std::string& out, std::string_view cp437) {
  out += '"';
  for (char c : cp437) {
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

}  // namespace

std::string DoorListJson(const std::vector<ListedDoor>& doors, bool read_only, const std::vector<PastPage>& pages) {
  std::string out = std::string("{\"readOnly\":") + (read_only ? "true" : "false") + ",\"doors\":[";
  bool first = true;
  for (const ListedDoor& d : doors) {
    if (!first) out += ',';
    first = false;
    out += "{\"node\":";
    AppendJsonString(out, d.status.node);
    out += ",\"door\":";
    AppendJsonString(out, d.name);
    out += ",\"user\":";
    AppendJsonString(out, d.status.user);
    out += ",\"activity\":";
    AppendJsonString(out, d.status.activity);
    out += ",\"viewers\":" + std::to_string(d.status.viewers) + "}";
  }
  out += "],\"pages\":[";
  first = true;
  for (const PastPage& p : pages) {
    if (!first) out += ',';
    first = false;
    out += "{\"when\":";
    AppendJsonString(out, p.when);
    out += ",\"who\":";
    AppendJsonString(out, p.who);
    out += ",\"reason\":";
    AppendJsonString(out, p.reason);
    out += ",\"outcome\":";
    AppendJsonString(out, p.outcome);
    out += std::string(",\"missed\":") + (p.missed ? "true" : "false") + "}";
  }
  return out + "]}";
}

}  // namespace parlance::web
