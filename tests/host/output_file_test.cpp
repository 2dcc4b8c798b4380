#include "host/output_file.h"

#include "test_folders.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace kxhost {
namespace {

namespace fs = std::filesystem;

// A folder of this process's own, emptied for each use.
std::string FreshDir(const std::string& name) {
  return kxtest::FreshDir(
      (fs::path(testing::TempDir()) / ("kx_output_file_" + std::to_string(::getpid()))).string(),
      name);
}

using kxtest::Entries;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const OutputFile& out, const std::string& text) {
  ASSERT_EQ(::write(out.fd(), text.data(), text.size()), ssize_t(text.size()));
}

// Until Commit the path holds what it held, and the new bytes wait beside it; an output
// dropped without Commit takes its file with it.
TEST(OutputFile, ReplacesThePathOnlyOnCommit) {
  const std::string dir = FreshDir("commit");
  const std::string path = dir + "/result.tif";
  std::ofstream(path) << "old";
  std::string error;
  {
    OutputFile dropped;
    ASSERT_TRUE(dropped.Open(path, &error)) << error;
    Put(dropped, "never finished");
    EXPECT_EQ(Entries(dir).size(), 2u);
  }
  EXPECT_EQ(Text(path), "old");
  EXPECT_EQ(Entries(dir), std::set<std::string>{"result.tif"});

  OutputFile out;
  ASSERT_TRUE(out.Open(path, &error)) << error;
  Put(out, "new");
  EXPECT_EQ(Text(path), "old");
  ASSERT_TRUE(out.Commit(&error)) << error;
  EXPECT_EQ(Text(path), "new");
  EXPECT_EQ(Entries(dir), std::set<std::string>{"result.tif"});
}

// What a signal handler calls removes the unfinished file, and nothing once it is in place.
TEST(OutputFile, RemoveUnfinishedOutputTakesOnlyTheUnfinishedFile) {
  const std::string dir = FreshDir("unfinished");
  const std::string path = dir + "/result.png";
  std::string error;
  {
    OutputFile out;
    ASSERT_TRUE(out.Open(path, &error)) << error;
    Put(out, "half");
    RemoveUnfinishedOutput();
    EXPECT_TRUE(Entries(dir).empty());
  }
  OutputFile out;
  ASSERT_TRUE(out.Open(path, &error)) << error;
  Put(out, "whole");
  ASSERT_TRUE(out.Commit(&error)) << error;
  RemoveUnfinishedOutput();
  EXPECT_EQ(Text(path), "whole");
}

// A name as long as the file system allows still has its new file beside it.
TEST(OutputFile, TakesANameAtTheFileSystemsLimit) {
  const std::string dir = FreshDir("long_name");
  const std::string path = dir + "/" + std::string(251, 'n') + ".png";
  std::string error;
  OutputFile out;
  ASSERT_TRUE(out.Open(path, &error)) << error;
  Put(out, "long");
  ASSERT_TRUE(out.Commit(&error)) << error;
  EXPECT_EQ(Text(path), "long");
  EXPECT_EQ(Entries(dir).size(), 1u);
}

// Paths that cannot take a file are refused before anything is written, and left as they are.
TEST(OutputFile, RefusesWhatIsNoFileAndRemovesNothing) {
  const std::string dir = FreshDir("refused");
  const std::string folder = dir + "/folder", dangling = dir + "/dangling.png",
                    socketPath = dir + "/socket", missingDir = dir + "/missing/out.png";
  fs::create_directory(folder);
  fs::create_symlink("nowhere.png", dangling);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const struct {
    std::string path;
    const char* message;
  } cases[] = {{folder, "is a directory"},
               {dangling, "leads to no file"},
               {socketPath, "not a file, a character device or a FIFO"},
               {missingDir, "No such file or directory"},
               {"", "no output file"}};
  for (const auto& c : cases) {
    OutputFile out;
    std::string error;
    EXPECT_FALSE(out.Open(c.path, &error)) << c.path;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  ::close(s);
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"dangling.png", "folder", "socket"}));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_TRUE(fs::is_socket(socketPath));
}

}  // namespace
}  // namespace kxhost
