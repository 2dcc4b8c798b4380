// Where the command line writes a result: the user's path is replaced only by a whole file.
//
// For a regular file (or a path not there yet) the result goes into a new file beside it,
// in the same directory and so on the same file system, named .NAME.kxhost-XXXXXX; only
// Commit renames that over the path, so that a failed or interrupted write leaves whatever
// was there untouched (the input itself when the result goes over it). A symbolic link is
// followed: the file it leads to is replaced and the link stays. Character devices and FIFOs
// (/dev/null, a pipe to another program) are written straight to, as a shell's redirection
// would; they are never removed. Directories, block devices, sockets and links that lead
// nowhere are refused.
//
// The new file takes the replaced file's permissions; a file that was not there gets the
// usual 0666 less the umask.
#pragma once

#include <string>

namespace kxhost {

class OutputFile {
 public:
  OutputFile() = default;
  // Removes the unfinished file when Commit was not reached or failed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Prepares somewhere to write the file for path. False with a message in *error.
  bool Open(const std::string& path, std::string* error);
  // The descriptor to write through, open for reading and writing when it is a new file.
  // Writers that close what they are given take a dup of it.
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Flushes the written file to the disk and puts it in place. False with a message in
  // *error, and then the file at path is what it was.
  bool Commit(std::string* error);

 private:
  void Abandon() noexcept;

  std::string path_;       // as the user gave it
  std::string target_;     // what the file replaces: path_, or where its link leads
  std::string temporary_;  // the file being written; empty when written straight through
  int fd_ = -1;
  bool registered_ = false;  // temporary_ is the one RemoveUnfinishedOutput removes
};

// Removes the unfinished file of the output being written, if there is one. Async-signal
// safe, for a handler of a signal that ends the process.
void RemoveUnfinishedOutput() noexcept;

}  // namespace kxhost
