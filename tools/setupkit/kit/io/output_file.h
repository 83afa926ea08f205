// The system calls behind setupkit's output files, one implementation per
// system: kit/io/posix/output_file.cpp (POSIX) and kit/io/win32/output_file.cpp
// (Windows). What is written where, and when a file is moved into place, is
// decided once, in kit/io/file_io.cpp.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace setupkit {

// An open output file. Every call that can fail returns false (or
// NameTaken) and leaves the system's reason in error().
class OutputFile {
 public:
  OutputFile() = default;
  // Closes the file when still open; an error is ignored then.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  enum class Creation { Created, NameTaken, Failed };
  // Creates `path` as a new, empty file, never opening an existing one.
  Creation CreateNew(const std::filesystem::path& path);
  // Creates `path` or empties the file there; a link at `path` is refused,
  // not followed.
  bool CreateOrReplace(const std::filesystem::path& path);
  // Appends all of `data`.
  bool Write(std::span<const std::uint8_t> data);
  // Makes sure what was written reached the disk.
  bool Flush();
  // Closes the file (true when it was not open).
  bool Close();
  // True while the file is open.
  bool IsOpen() const;
  // The system's reason for the last failure.
  const std::string& error() const { return error_; }

 private:
  std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
  std::string error_;
};

// Moves the file `from` over `to`, replacing it. False, with the system's
// reason in `error`, when it cannot.
bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// This process's id, which tells the temporary files of two builds apart.
unsigned long CurrentProcessId();

}  // namespace setupkit
