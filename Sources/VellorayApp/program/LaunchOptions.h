// The application's command-line launch options, read once at start-up.
//
// Each option is matched as an exact, whole argument anywhere in the list. An option that takes
// a value uses the argument after its first occurrence and is ignored when there is none.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velloray::app {

enum class ColorScheme { Dark, Light };

struct LaunchOptions {
  bool sample = false;   // "--sample": open the sample at launch; the poll never asks usbmuxd
  bool welcome = false;  // "--welcome": the model is never started
  std::optional<ColorScheme> scheme;  // none: follow the system
  QString screenshotPath;             // "--screenshot PATH"; empty: no capture
  QStringList demoActions;            // "--do a,b,c"
  QString dumpFramesPath;             // "--dump-frames PATH"

  [[nodiscard]] static LaunchOptions parse(const QStringList& arguments);
  [[nodiscard]] bool capturesScreenshot() const { return !screenshotPath.isEmpty(); }
};

// What the command line asks for before anything of the window starts: "--help" and "--version"
// answer and exit, and an argument starting with "--" that is neither ours nor one of Qt's is
// refused. The first of these, in the order given, decides; values of options are skipped.
struct CommandLineRequest {
  enum class Action { Run, Help, Version, UnknownOption };
  Action action = Action::Run;
  QString unknownOption;  // the refused argument

  [[nodiscard]] static CommandLineRequest of(const QStringList& arguments);
};

// The text "--help" prints.
[[nodiscard]] QString launchUsage();

// Answers "--help", "--version" and unknown options on standard output or error; returns the
// exit status, or nothing when the program should run.
[[nodiscard]] std::optional<int> answerCommandLine(const QStringList& arguments);

}  // namespace velloray::app
