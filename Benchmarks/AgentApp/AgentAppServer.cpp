// The real application model holding a generated maximal iPad, answering agents on a socket, for
// timing velloray-mcp against it. Nothing is shown; the model runs as it does in the program.
//
// Usage: agent-app-server SOCKET-PATH SUPPORT-FOLDER
//   Serves until standard input closes. Prints "ready" on standard output once the iPad is open;
//   each line read from standard input then prints the model's own time per answer.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Support/FakeDeviceAccess.h"
#include "Support/LayoutGenerator.h"
#include "VellorayApp/model/AppModel.h"

using velloray::app::AppModel;
using velloray::app::AttachedRecord;
using velloray::app::DeviceSession;
using velloray::apptest::FakeDeviceAccess;

namespace {

// One attached iPad that always reads the same; it has no icons to give.
FakeDeviceAccess::Device maximalIPad() {
  const auto generated = velloray::testsupport::LayoutGenerator(2026).device(
      velloray::testsupport::LayoutShape::maximalIPad());
  FakeDeviceAccess::Device device;
  device.record = AttachedRecord{1, generated.info.udid, "USB"};
  device.info = generated.info;
  device.iconState = generated.iconState;
  device.metrics = generated.metrics;
  device.apps = generated.apps;
  return device;
}

// Median times of the main thread's part (building the answer) and of writing it as the socket
// thread does, over 50 answers.
std::string answerTimes(AppModel& model) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> answer, write;
  std::size_t bytes = 0;
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    const nlohmann::json reply = model.agents()->handleAgent({{"tool", "get_layout"}});
    const auto built = Clock::now();
    bytes = reply.dump().size();
    const auto written = Clock::now();
    answer.push_back(std::chrono::duration<double, std::milli>(built - start).count());
    write.push_back(std::chrono::duration<double, std::milli>(written - built).count());
  }
  std::sort(answer.begin(), answer.end());
  std::sort(write.begin(), write.end());
  char text[200];
  std::snprintf(text, sizeof text,
                "model, in process: get_layout answer median %.2f ms, written as text %.2f ms "
                "(%zu bytes)",
                answer[answer.size() / 2], write[write.size() / 2], bytes);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: agent-app-server SOCKET-PATH SUPPORT-FOLDER\n");
    return 2;
  }
  QCoreApplication application(argc, argv);
  FakeDeviceAccess iPad;
  iPad.attach(maximalIPad());
  AppModel::Options options;
  options.deviceAccess = &iPad;
  options.pollInterval = std::chrono::hours(1);  // the iPad stays; one round opens it
  options.agentSocketPath = argv[1];
  options.applicationSupport = argv[2];
  AppModel model(options);
  QObject::connect(model.session(), &DeviceSession::phaseChanged, [&model] {
    if (model.session()->phase() == DeviceSession::Phase::Ready) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
  });
  // Any line on standard input asks for the model's own time per "get_layout" answer.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&input, &model] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    std::printf("%s\n", answerTimes(model).c_str());
    std::fflush(stdout);
  });
  model.start();
  return QCoreApplication::exec();
}
