// Runtime control of a running simulator, for tests of an application's device poll and for
// demonstrations: plug devices in and out, lock them, change their layout behind the
// application's back, add faults.
//
// The control socket takes one command per line and answers each with one line: "ok",
// "ok " followed by JSON, or "error " followed by the reason. controlHelp() lists the commands.
#pragma once

#include <string>
#include <string_view>

namespace velloray::devicesim {

class Simulator;

std::string runControlCommand(Simulator& simulator, std::string_view command);
const char* controlHelp();

}  // namespace velloray::devicesim
