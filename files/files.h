// Files by DOS-style names on Linux: a name the door reads (PCBOARD.SYS,
// PARLANCE.CFG, text screens, the page tune) is also found in another case,
// only an ordinary file is ever read, and a file is replaced whole or not at all.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlance {

// The path as given when it exists, else a file in the same directory whose
// name matches it ignoring ASCII case; nullopt when there is none.
std::optional<std::string> FindFile(const std::string& path);

// An ordinary file open for reading. A name that stands for anything else (a
// FIFO, a device, a directory) counts as a file that cannot be opened, and
// opening never blocks. The descriptor is not inherited by child programs.
class InputFile {
 public:
  // The file FindFile finds for the path; nullopt when there is none, it is
  // not an ordinary file or it cannot be opened.
  static std::optional<InputFile> Open(const std::string& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Up to `size` bytes into `buf`; 0 at the end of the file or after a read
  // error (then failed() is true).
  std::size_t Read(char* buf, std::size_t size);
  bool failed() const { return failed_; }

 private:
  explicit InputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  bool failed_ = false;
};

// A text log that other doors may append to at the same time (CHAT.LOG,
// PARLANCE.LOG). Every Append is one write on a descriptor opened O_APPEND,
// so what one door writes together stays together. Only an ordinary file
// is appended to, opening never blocks, and the descriptor is not
// inherited by child programs.
class AppendLog {
 public:
  // Appends `content` to the log at path. Where there is none, the log is
  // made holding `header` and then `content`, whole or not at all (written
  // under a temporary name, then linked into place): a full disk never
  // leaves an empty log without its header. nullopt, with errno saying
  // why, when nothing was written.
  static std::optional<AppendLog> Open(const std::string& path, std::string_view header,
                                       std::string_view content);
  AppendLog(AppendLog&& other) noexcept;
  AppendLog& operator=(AppendLog&& other) noexcept;
  AppendLog(const AppendLog&) = delete;
  AppendLog& operator=(const AppendLog&) = delete;
  ~AppendLog();

  // One write; false, with errno saying why, when it failed (a write cut
  // short by a full disk loses the rest of this text and nothing else).
  bool Append(std::string_view text);

 private:
  explicit AppendLog(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Content of the file InputFile::Open opens, at most its first max_bytes (a
// record or a drop file never reads more than it can use, whatever the file
// is); nullopt when it cannot be opened or read, with errno saying why.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::size_t max_bytes);

// Replaces the file with one holding this content: written beside it under a
// temporary name, flushed to the disk, then renamed over it, so a failure
// (a full disk, say) leaves the old file, or none, as it was. A symbolic link
// is followed and its target replaced. An existing entry that is not an
// ordinary file is left alone and the write fails. False on any failure,
// with errno saying why (EISDIR for a directory, EINVAL for anything else
// that is not an ordinary file).
bool ReplaceFile(const std::string& path, std::string_view content);

// DOS text, one line at a time: a line ends at LF, CR LF or a lone CR, and a
// Ctrl-Z ends the text as its physical end does. A line keeps at most the
// characters asked for; the rest of it is passed over to its end.
class DosTextReader {
 public:
  explicit DosTextReader(std::string_view text);
  // Reads the file as it goes, in small blocks and at most max_bytes of it
  // in all: past that the text has ended.
  DosTextReader(InputFile file, std::size_t max_bytes);

  bool AtEnd();
  std::string ReadLine(std::size_t keep);

 private:
  int Peek();  // the next byte, or -1 at the physical end
  bool Fill();

  std::optional<InputFile> file_;
  std::size_t budget_ = 0;  // bytes the file may still give
  std::string buf_;
  std::size_t pos_ = 0;
};

// The first max_lines lines of DOS text (as DosTextReader reads them), each
// cut to `keep` characters.
std::vector<std::string> SplitDosLines(std::string_view content, std::size_t keep,
                                       std::size_t max_lines = std::string::npos);

// The reason for a failure of the functions above, for a message: the
// system's words, "not an ordinary file" for EINVAL.
std::string FileError(int error);

// The process's current directory, ending with '/'.
std::string CurrentDirectory();
// Makes `path` the current directory; the system's reason when it cannot.
std::optional<std::string> ChangeDirectory(const std::string& path);

}  // namespace parlance
