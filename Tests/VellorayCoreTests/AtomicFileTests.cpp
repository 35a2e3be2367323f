/*
 * Checks that writeFileAtomically() replaces a file as a whole or not at all, and that
 * readWholeFile() returns the content or a worded error. The fixture gives every test a folder of
 * its own, and entries() lists it so that a leftover temporary file shows up as an extra name. One
 * test kills a writing child process and then reads the target from the parent.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "VellorayCore/AtomicFile.h"

namespace velloray::core {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and random number together keep test runs that overlap from sharing a folder.
    m_folder = fs::temp_directory_path() / ("velloray-atomic-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(std::random_device{}()));
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  // Directory iteration has no fixed order, hence the sort. Names that start with a dot are listed
  // as well.
  [[nodiscard]] std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path m_folder;
};

TEST_F(AtomicFileTest, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  const fs::path target = m_folder / "draft.plist";
  ASSERT_TRUE(writeFileAtomically(target, std::string_view("first")));
  ASSERT_TRUE(writeFileAtomically(target, std::string_view("second, longer")));

  auto read = readWholeFile(target);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "second, longer");
  EXPECT_EQ(entries(), std::vector<std::string>{"draft.plist"});
}

TEST_F(AtomicFileTest, FailuresLeaveTheOldFileAndNoDebris) {
  struct Case {
    const char* name;
    fs::path target;
  };
  fs::create_directories(m_folder / "occupied");
  const Case cases[] = {
      {"FolderMissing", m_folder / "missing" / "file"},
      {"TargetIsAFolder", m_folder / "occupied"},
  };
  // Neither case targets this file; it shows after the loop that failed writes leave their
  // neighbours alone.
  ASSERT_TRUE(writeFileAtomically(m_folder / "keep", std::string_view("old")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = writeFileAtomically(c.target, std::string_view("new"));
    ASSERT_FALSE(written);
    // The message has to name the file the caller asked for, not a temporary one.
    EXPECT_NE(written.error().description().find(c.target.filename().string()), std::string::npos);
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"keep", "occupied"}));
  EXPECT_EQ(*readWholeFile(m_folder / "keep"), "old");
}

// A writer killed at a random moment must leave either the previous complete file or the
// next one, never a torn mix.
TEST_F(AtomicFileTest, AKilledWriterNeverLeavesATornFile) {
  const fs::path target = m_folder / "backup.plist";
  const std::string a(256 * 1024, 'a');
  const std::string b(256 * 1024, 'b');
  ASSERT_TRUE(writeFileAtomically(target, a));

  // The waits grow from 20 to 48 ms in steps of 7, so the kills land at different points of a
  // write.
  for (int round = 0; round < 5; ++round) {
    // The child never leaves its loop, so it can't reach the fixture's TearDown() and delete the
    // folder; only the kill ends it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        (void)writeFileAtomically(target, i % 2 ? a : b);
      }
    }
    ::usleep(20'000 + round * 7'000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // The child has been reaped by now, so nothing changes the file during the read.
    auto content = readWholeFile(target);
    ASSERT_TRUE(content);
    EXPECT_TRUE(*content == a || *content == b) << "torn file of " << content->size() << " bytes";
  }
}

TEST(ReadWholeFile, MissingFileFailsWithTheSystemReason) {
  auto read = readWholeFile("/nonexistent-velloray/file");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().reason, "No such file or directory");
  // A read failure is worded as one: the person is not told a save went wrong.
  EXPECT_EQ(read.error().description(), "Couldn't read file: No such file or directory.");
}

}  // namespace
}  // namespace velloray::core
