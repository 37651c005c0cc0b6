// Problem files from the user's disk: the size cap at its edge, special
// files refused without blocking, text that is not UTF-8.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/import_problem/problem_file.h"

namespace vestrano::testing {
namespace {

namespace fs = std::filesystem;
using import_problem::read_problem_file;

// Writes files into a fresh temporary directory, reads them back through read_problem_file and
// checks either the returned bytes or the kind and text of the error. The constructor makes the
// directory and the destructor removes it with its contents, so tests share no files there. One
// test opens the descriptor itself and passes it to read_open_problem_file, because the file has
// to change between the open and the read.
class ProblemFileTest : public ::testing::Test {
 protected:
  ProblemFileTest() {
    // mkdtemp replaces the X's in place, so the template has to be a writable string and not a
    // literal.
    std::string tmpl = (fs::temp_directory_path() / "vestrano-problem-file-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  ~ProblemFileTest() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    // The unnamed stream is closed at the end of this statement, so the bytes are on file before
    // the path is returned. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir_;
};

std::string error_display(const Result<std::string>& r) { return r ? "<read>" : r.error().display(); }

TEST_F(ProblemFileTest, ReadsARegularFileWhole) {
  auto r = read_problem_file(write("a.json", "{\"meta\":{\"name\":\"Año\"}}"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "{\"meta\":{\"name\":\"Año\"}}");
  EXPECT_EQ(read_problem_file(write("empty.json", "")).value(), "");
}

TEST_F(ProblemFileTest, TheSizeCapIsInclusive) {
  const std::string at_cap(import_problem::kMaxProblemFileBytes, ' ');
  auto r = read_problem_file(write("at.json", at_cap));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 8388608u);
  auto over = read_problem_file(write("over.json", at_cap + " "));
  ASSERT_FALSE(over.has_value());
  EXPECT_TRUE(over.error().is(CoreError::Kind::Import));
  EXPECT_EQ(over.error().text(), "archivo demasiado grande (8388609 bytes; máx 8388608)");
}

TEST_F(ProblemFileTest, AFileThatGrewAfterItsSizeWasLookedAtGetsTheSizeError) {
  const std::string path = write("grows.json", "{}");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Opened while it held two bytes; it grows past the cap before the read.
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(8388608, ' ');
  auto r = import_problem::read_open_problem_file(fd);
  ::close(fd);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is(CoreError::Kind::Import));
  // The size is the one after the growth: 2 + 8388608 = 8388610.
  EXPECT_EQ(r.error().text(), "archivo demasiado grande (8388610 bytes; máx 8388608)");
}

TEST_F(ProblemFileTest, SpecialFilesAreRefusedWithoutBlocking) {
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nobody writes to the pipe, so a plain blocking open would hang here; /dev/zero has no end, and
  // /dev/null would pass for an empty file.
  for (const std::string& path : {fifo, dir_.string(), std::string("/dev/zero"), std::string("/dev/null")}) {
    auto r = read_problem_file(path);
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_TRUE(r.error().is(CoreError::Kind::Io)) << path;
    EXPECT_EQ(r.error().display(), "error de E/S: no es un archivo regular") << path;
  }
}

TEST_F(ProblemFileTest, MissingFilesAndLinks) {
  auto missing = read_problem_file((dir_ / "nada.json").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().is(CoreError::Kind::Io));
  EXPECT_EQ(missing.error().io_error().errno_value, ENOENT);
  // A name holding NUL is refused, not cut short to another file's name.
  const std::string real = write("x.json", "{}");
  // The NUL is added as a counted string because a literal would end at it.
  auto with_nul = read_problem_file(real + std::string(1, '\0') + "extra");
  ASSERT_FALSE(with_nul.has_value());
  EXPECT_EQ(with_nul.error().io_error().errno_value, EINVAL);
  // A link to a regular file is followed.
  const std::string target = write("real.json", "{}");
  fs::create_symlink(target, dir_ / "link.json");
  EXPECT_EQ(read_problem_file((dir_ / "link.json").string()).value(), "{}");
}

TEST_F(ProblemFileTest, TextMustBeUtf8) {
  // A byte that UTF-8 does not use, a lead byte without its continuation, and an encoded surrogate
  // (U+D800).
  for (const std::string& bytes : {std::string("{\"a\":\"\xff\"}"), std::string("\xc3"), std::string("\xed\xa0\x80")}) {
    EXPECT_EQ(error_display(read_problem_file(write("bad.json", bytes))),
              "error de E/S: el archivo no es texto UTF-8 válido");
  }
}

TEST_F(ProblemFileTest, FilesWithoutAStoredSizeAreReadToTheirEnd) {
  // /proc files report a size of 0 and still have content.
  auto r = read_problem_file("/proc/self/status");
  // Trusting the reported size of 0 would return an empty text here, and the search below would
  // fail.
  ASSERT_TRUE(r.has_value()) << error_display(r);
  EXPECT_NE(r->find("Name:"), std::string::npos);
}

}  // namespace
}  // namespace vestrano::testing
