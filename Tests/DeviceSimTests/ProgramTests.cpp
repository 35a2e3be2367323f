// The velloray-devicesim program as a person or a test script runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "RawClient.h"

// Handed to posix_spawn so that the child gets the environment of the test.
extern char** environ;

namespace velloray::devicesim::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = VELLORAY_DEVICESIM;

// A child process with its standard output (and error) on a pipe.
class Child {
 public:
  // Starts the program at once. If the pipe or the start fails, m_pid stays at or is set to -1,
  // and the destructor then has no process to kill.
  explicit Child(std::vector<std::string> arguments) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams go to one pipe, so line() sees error messages as well as normal output.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // The program name has to be inserted before the pointers are taken, because inserting moves
    // the strings. argv points into arguments, which therefore must live until posix_spawn
    // returns.
    arguments.insert(arguments.begin(), kProgram.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      m_pid = -1;
    }
    // The parent's copy of the write end is closed next. While it stayed open, reads would not see
    // the end of the output after the child exits, and rest() would wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    m_output = pipeFds[0];
  }
  // A test that stops at a failed assertion still leaves no simulator running. The wait after the
  // kill keeps the child from staying behind as a zombie.
  ~Child() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) {
      ::close(m_output);
    }
  }

  // The next line of output; empty at the end.
  std::string line() {
    // Reads byte by byte so that later output stays in the pipe for the next call. It blocks until
    // a line arrives, which lets a test wait for the program to be ready.
    std::string text;
    char byte = 0;
    while (::read(m_output, &byte, 1) == 1 && byte != '\n') {
      text.push_back(byte);
    }
    return text;
  }
  // Returns only once the child has closed its output, so it suits a program that exits by itself.
  std::string rest() {
    std::string text;
    std::array<char, 4096> buffer{};
    ssize_t got = 0;
    while ((got = ::read(m_output, buffer.data(), buffer.size())) > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return text;
  }
  // Sends `signal` (when given) and returns the exit status, or -1 when it did not exit.
  int finish(int signal = 0) {
    if (signal != 0) {
      ::kill(m_pid, signal);
    }
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // The child has been reaped and its process ID may be used again, so the destructor must not
    // signal it. Call finish once for each child.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
  int m_output = -1;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and a random number keep test runs at the same time out of each other's
    // folders.
    m_folder = fs::temp_directory_path() / ("velloray-simprog-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(std::random_device{}()));
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }
  fs::path m_folder;
};

TEST_F(ProgramTest, HelpDescribesOptionsAndControlCommands) {
  Child child({"--help"});
  // The output is read before waiting. A child that fills the pipe would block on writing while
  // the parent waits for it to exit.
  const std::string text = child.rest();
  EXPECT_EQ(child.finish(), 0);
  for (const char* part :
       {"Usage: velloray-devicesim --socket PATH", "--scenario FILE", "--state DIR",
        "--control PATH", "--send COMMAND", "VELLORAY_USBMUXD_SOCKET=PATH",
        "set-layout UDID LAYOUT", "detach UDID", "lock UDID"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

TEST_F(ProgramTest, ServesUntilTerminatedAndTakesCommands) {
  const fs::path socket = m_folder / "usbmuxd.sock";
  const fs::path control = m_folder / "control.sock";
  Child simulator({"--socket", socket.string(), "--control", control.string(), "--scenario",
                   std::string(VELLORAY_SCENARIOS) + "/iphone-ios15.json"});
  // Both sockets are used right after this line, so the test has to wait for it first.
  ASSERT_EQ(simulator.line(), "velloray-devicesim: ready");

  auto connection = RawConnection::open(socket);
  ASSERT_TRUE(connection);
  const auto list = connection->usbmuxd({{"MessageType", "ListDevices"}});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->message["DeviceList"]->asArray()->size(), 1u);

  // A second process acts as the command client. It prints the answer and exits with 0 for ok and
  // 1 for an error, so a script can test the status.
  Child lock({"--control", control.string(), "--send", "lock 00008110-001A2B3C4D5E6F15"});
  EXPECT_EQ(lock.line(), "ok");
  EXPECT_EQ(lock.finish(), 0);
  Child wrong({"--control", control.string(), "--send", "lock NOBODY"});
  EXPECT_EQ(wrong.line(), "error no device NOBODY");
  EXPECT_EQ(wrong.finish(), 1);

  // Status 0 means that the program caught the signal and exited by itself; finish would return -1
  // if the signal had ended it. That orderly end is also when the socket files are removed.
  EXPECT_EQ(simulator.finish(SIGTERM), 0);
  EXPECT_FALSE(fs::exists(socket)) << "the socket files go with the simulator";
  EXPECT_FALSE(fs::exists(control));
}

TEST_F(ProgramTest, RefusesToStartWithoutWhatItNeeds) {
  const fs::path bad = m_folder / "bad.json";
  {
    std::FILE* file = std::fopen(bad.c_str(), "w");
    // The key lockd is misspelt on purpose: unknown keys are refused, not ignored. The message
    // counts devices from 1.
    std::fputs(R"({"devices": [{"udid": "A", "lockd": true}]})", file);
    std::fclose(file);
  }
  const fs::path occupied = m_folder / "plain-file";
  // An ordinary file where the socket should go. The program must refuse to start and not replace
  // it.
  std::fclose(std::fopen(occupied.c_str(), "w"));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // Status 2 stands for a wrong command line, status 1 for arguments that are well formed but
  // cannot be used.
  const Case cases[] = {
      {{}, 2, "velloray-devicesim: --socket PATH is required"},
      {{"--socket"}, 2, "velloray-devicesim: --socket needs a value"},
      {{"--frobnicate"}, 2, "velloray-devicesim: unknown option --frobnicate"},
      {{"--send", "list"}, 2, "velloray-devicesim: --send needs --control PATH"},
      {{"--socket", (m_folder / "s.sock").string(), "--scenario", bad.string()},
       1,
       "velloray-devicesim: " + bad.string() + ": device 1: unknown key \"lockd\""},
      {{"--socket", occupied.string()},
       1,
       "velloray-devicesim: " + occupied.string() + ": exists and is not a socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Child child(c.arguments);
    EXPECT_EQ(child.line(), c.message);
    EXPECT_EQ(child.finish(), c.status);
  }
}

}  // namespace
}  // namespace velloray::devicesim::testing
