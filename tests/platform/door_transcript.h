// The door's messages written out as one text, for tests to compare: screen
// bytes as they are, the others as <shell starts>, <shell ended>,
// <note TEXT>, <status TEXT>, <version V>, <door ends>; <bad> where the
// stream broke.
#pragma once
#include <string>
#include <string_view>

#include "console_protocol/console_protocol.h"

namespace parlance {

struct TranscriptSink final : DoorMessageSink {
  void Screen(std::string_view b) override { out.append(b); }
  void ShellStarts() override { out += "<shell starts>"; }
  void ShellEnded() override { out += "<shell ended>"; }
  void Note(std::string_view l) override { out += "<note " + std::string(l) + ">"; }
  void Status(std::string_view l) override { out += "<status " + std::string(l) + ">"; }
  void Version(std::string_view v) override { out += "<version " + std::string(v) + ">"; }
  void DoorEnds() override { out += "<door ends>"; }
  std::string out;
};

// The stream fed in pieces of `piece` bytes.
inline std::string Transcript(std::string_view bytes, std::size_t piece = std::string_view::npos) {
  TranscriptSink sink;
  DoorMessageDecoder decoder(sink);
  for (std::size_t at = 0; at < bytes.size(); at += piece) decoder.Feed(bytes.substr(at, piece));
  if (decoder.Bad()) sink.out += "<bad>";
  return sink.out;
}

}  // namespace parlance
