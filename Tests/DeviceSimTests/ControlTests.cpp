/*
 * Drives a running simulator over its control socket and checks what the commands did from the
 * other side, through the usbmuxd socket or the simulator's own device object. The control
 * connection opened in the set-up serves the whole test, so an answer has to be read up to its
 * newline before the next command goes out. An answer begins with ok or error. Where ok is
 * followed by JSON, the tests cut off the first three characters and parse the rest.
 */
#include "SimulatorFixture.h"
#include "VellorayCore/AtomicFile.h"
#include "velloray-devicesim/Control.h"

namespace velloray::devicesim::testing {
namespace {

constexpr const char* kUdid = "00008130-001A2B3C4D5E6F17";  // the default iPhone

class ControlTest : public SimulatorTest {
 protected:
  // start has to come before open, since connecting needs a socket that is already listening.
  // Without the third argument there would be no control socket to connect to.
  void SetUp() override {
    SimulatorTest::SetUp();
    start(defaultScenario(), /*keepState=*/false, /*control=*/true);
    m_control = RawConnection::open(m_folder / "control.sock");
    ASSERT_TRUE(m_control);
  }

  // One command line and its one-line answer, over the control socket.
  std::string command(const std::string& line) {
    // The newline ends the command. An empty line is sent as a lone newline and still gets an
    // answer.
    if (!m_control->sendBytes(line + "\n")) {
      return "send failed";
    }
    std::string answer;
    // Reading single bytes stops exactly behind the newline, so nothing of a later answer is
    // swallowed. The loop also ends when the connection closes or the read times out.
    while (auto byte = m_control->receiveBytes(1)) {
      if (*byte == "\n") {
        return answer;
      }
      answer += *byte;
    }
    // The prefix and the partial text show in a failed comparison how far the answer got.
    return "closed: " + answer;
  }

  // Opens new connections on each call, so the result shows the device's state at that moment. A
  // refused StartSession still yields a session here and its Error text is returned; "no session"
  // means that an earlier step or the TLS handshake failed.
  std::string startSessionAnswer() {
    auto session = openSession(socket(), 1, kUdid);
    if (!session) {
      return "no session";
    }
    return session->startReply["Error"] != nullptr ? stringAt(session->startReply, "Error") : "ok";
  }

  std::unique_ptr<RawConnection> m_control;
};

TEST_F(ControlTest, AttachesAndDetachesDevices) {
  EXPECT_EQ(command(std::string("detach ") + kUdid), "ok");
  EXPECT_TRUE(listDevices().empty());
  auto tunnel = RawConnection::open(socket());
  // The detached device's ID still gets a reply, but its Number is 2 and not the 0 that
  // openSession takes for success.
  EXPECT_EQ(integerAt(tunnel
                          ->usbmuxd({{"MessageType", "Connect"},
                                     {"DeviceID", 1},
                                     {"PortNumber", swappedPort(62078)}})
                          ->message,
                      "Number"),
            2);

  EXPECT_EQ(command(std::string("attach ") + kUdid), "ok");
  EXPECT_EQ(listDevices().size(), 1u);
  // startSessionAnswer connects to device ID 1, so this also shows that the device has the same ID
  // after being attached again.
  EXPECT_EQ(startSessionAnswer(), "ok");
}

TEST_F(ControlTest, LocksAndUnlocks) {
  EXPECT_EQ(command(std::string("lock ") + kUdid), "ok");
  EXPECT_EQ(startSessionAnswer(), "PasswordProtected");
  // "ok [...]" becomes "[...]". An error answer would not parse as JSON, and the exception would
  // fail the test.
  const auto list = nlohmann::json::parse(command("list").substr(3));
  EXPECT_EQ(list[0]["locked"], true);
  EXPECT_EQ(command(std::string("unlock ") + kUdid), "ok");
  EXPECT_EQ(startSessionAnswer(), "ok");
}

TEST_F(ControlTest, ChangesTheLayoutBehindTheClientsBack) {
  // The layout is given inline as JSON. buttonBar ends up as the dock and each list in iconLists
  // as a page.
  EXPECT_EQ(command(std::string("set-layout ") + kUdid +
                    R"( {"buttonBar": ["com.apple.camera"], "iconLists": [["com.apple.Maps"]]})"),
            "ok");
  EXPECT_EQ(summary(m_simulator->device(kUdid)->iconState()),
            "dock[com.apple.camera] p[com.apple.Maps]");
  const std::string layout = command(std::string("layout ") + kUdid);
  ASSERT_TRUE(layout.starts_with("ok "));
  EXPECT_EQ(summary(plistFromJson(nlohmann::json::parse(layout.substr(3)))),
            "dock[com.apple.camera] p[com.apple.Maps]");

  // A device set to keep its layout still changes when it is changed on the device itself.
  const std::filesystem::path file = m_folder / "layout.json";
  // The layout argument may also be the path of a file. This one holds a bare array of lists,
  // whose first list becomes the dock, so no page is left in the summary.
  ASSERT_TRUE(core::writeFileAtomically(file, std::string_view(R"([["com.apple.Maps"]])")));
  EXPECT_EQ(command(std::string("set-layout ") + kUdid + " " + file.string()), "ok");
  EXPECT_EQ(summary(m_simulator->device(kUdid)->iconState()), "dock[com.apple.Maps]");
}

TEST_F(ControlTest, AddsAndClearsFaults) {
  EXPECT_EQ(
      command(std::string("fault ") + kUdid +
              R"( {"request": "StartSession", "action": "error", "error": "UserDeniedPairing"})"),
      "ok");
  // The fault's error text comes back in place of a normal StartSession reply, and it stays until
  // it is cleared.
  EXPECT_EQ(startSessionAnswer(), "UserDeniedPairing");
  EXPECT_EQ(command(std::string("clear-faults ") + kUdid), "ok");
  EXPECT_EQ(startSessionAnswer(), "ok");
}

TEST_F(ControlTest, CountsTheRequestsItReceives) {
  // No client has sent a request yet. The empty object also shows that control commands are not
  // counted.
  EXPECT_EQ(command(std::string("requests ") + kUdid), "ok {}");
  EXPECT_EQ(startSessionAnswer(), "ok");
  EXPECT_EQ(startSessionAnswer(), "ok");
  const auto counts = nlohmann::json::parse(command(std::string("requests ") + kUdid).substr(3));
  EXPECT_EQ(counts["StartSession"], 2);
  // Each session uses two connections, but the one that reads the pairing record sends no Connect,
  // so two sessions give two. A request that was not received has no entry at all, not a zero.
  EXPECT_EQ(counts["Connect"], 2);
  EXPECT_FALSE(counts.contains("getIconPNGData"));
}

TEST_F(ControlTest, ExplainsWhatItCannotDo) {
  struct Case {
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"", "error empty command"},
      {"lock", "error lock needs a UDID"},
      {"lock NOT-THERE", "error no device NOT-THERE"},
      {"shake 00008130-001A2B3C4D5E6F17", "error unknown command shake (try help)"},
      {"set-layout 00008130-001A2B3C4D5E6F17 [[", "error the layout is not valid JSON"},
      {"set-layout 00008130-001A2B3C4D5E6F17 \"x\"",
       "error "
       "/nonexistent"},
      {"fault 00008130-001A2B3C4D5E6F17 {\"request\": \"x\", \"action\": \"explode\"}",
       "error fault: \"action\" must be one of error, reply, silent, drop, malformedLength, "
       "malformedPayload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string answer = command(c.line);
    // This text is a marker, not an expected answer. The layout "x" is valid JSON but no layout,
    // and for it only the error prefix is checked, not the wording.
    if (std::string_view(c.answer) == "error /nonexistent") {
      EXPECT_TRUE(answer.starts_with("error ")) << answer;
    } else {
      EXPECT_EQ(answer, c.answer);
    }
  }
  // The help text is sent as a JSON string, hence the quote after ok; that keeps a text of several
  // lines within a one-line answer.
  EXPECT_TRUE(command("help").starts_with("ok \"Control commands"));
}

}  // namespace
}  // namespace velloray::devicesim::testing
