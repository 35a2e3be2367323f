/*
 * Reads the argument list in two independent passes. CommandLineRequest::of() walks it in order to
 * decide whether the program should run, and answerCommandLine() turns that decision into output
 * and an exit status. LaunchOptions::parse() looks up the program's own options by name and
 * reports no errors. A new option therefore has to be added to the tables here, to parse() and to
 * the usage text.
 */
#include "VellorayApp/program/LaunchOptions.h"

#include <cstdio>

#include "VellorayApp/BuildConfig.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

// Gives an empty string both when the option is absent and when it is the last argument. The next
// argument is taken whatever it looks like: "--screenshot --dark" gives the path "--dark".
QString valueAfter(const QStringList& arguments, const QString& option) {
  const qsizetype at = arguments.indexOf(option);
  if (at < 0 || at + 1 >= arguments.size()) {
    return {};
  }
  return arguments.at(at + 1);
}

// Qt reads these itself, with one dash or two, as "-name value" or "-name=value" (QGuiApplication,
// its X11 platform plugin, Qt Quick Controls and the QML debugger).
const QStringList kQtOptionsWithValue = {u"platform"_s,
                                         u"platformpluginpath"_s,
                                         u"platformtheme"_s,
                                         u"plugin"_s,
                                         u"qwindowgeometry"_s,
                                         u"geometry"_s,
                                         u"qwindowtitle"_s,
                                         u"title"_s,
                                         u"qwindowicon"_s,
                                         u"icon"_s,
                                         u"session"_s,
                                         u"display"_s,
                                         u"name"_s,
                                         u"visual"_s,
                                         u"style"_s,
                                         u"stylesheet"_s,
                                         u"qmljsdebugger"_s};
const QStringList kQtFlags = {u"reverse"_s, u"testability"_s, u"sync"_s,
                              u"nograb"_s,  u"dograb"_s,      u"widgetcount"_s};
// CommandLineRequest::of() steps over the argument after each of these, so "--screenshot --help"
// does not print the help. An option missing from both of these lists is refused as unknown unless
// it is one of Qt's.
const QStringList kOurOptionsWithValue = {u"--screenshot"_s, u"--do"_s, u"--dump-frames"_s};
const QStringList kOurFlags = {u"--sample"_s, u"--welcome"_s, u"--dark"_s, u"--light"_s};

// How many arguments an option of Qt's takes along, or nothing when it is not Qt's.
std::optional<int> qtOptionArity(const QString& argument) {
  QString name = argument.mid(2);  // only arguments starting with "--" reach here
  // "--style=Fusion" carries its value inside the same argument, so there is nothing further to
  // skip and the count is 0. Only options that take a value are accepted in this form;
  // "--reverse=1" is not recognised.
  if (const qsizetype equals = name.indexOf(u'='); equals >= 0) {
    name.truncate(equals);
    return kQtOptionsWithValue.contains(name) ? std::optional<int>(0) : std::nullopt;
  }
  if (kQtOptionsWithValue.contains(name)) {
    return 1;
  }
  if (kQtFlags.contains(name)) {
    return 0;
  }
  return std::nullopt;
}

}  // namespace

CommandLineRequest CommandLineRequest::of(const QStringList& arguments) {
  using enum Action;
  // Argument 0 is the program's own name.
  for (qsizetype at = 1; at < arguments.size(); ++at) {
    const QString& argument = arguments.at(at);
    if (argument == u"--help"_s) {
      return {Help, {}};
    }
    if (argument == u"--version"_s) {
      return {Version, {}};
    }
    if (kOurOptionsWithValue.contains(argument)) {
      // Steps over the value, on top of the loop's own step. When the option comes last, this
      // moves past the end and the loop simply finishes.
      ++at;
      continue;
    }
    if (kOurFlags.contains(argument) || !argument.startsWith(u'-')) {
      continue;
    }
    // Qt's options count with one dash too, so that their values are skipped and a value
    // starting with "--" is never taken for an option.
    const QString asDoubleDash = argument.startsWith(u"--"_s) ? argument : u"-"_s + argument;
    // For "-platform offscreen" the lookup sees "--platform" and returns 1, so the index moves to
    // "offscreen" and the loop's step goes past it. A flag returns 0, which still counts as
    // recognised because the optional holds a value.
    if (const std::optional<int> arity = qtOptionArity(asDoubleDash)) {
      at += *arity;
      continue;
    }
    // Tests the argument as typed, not the double-dash form: an unrecognised "--x" is refused,
    // while "-x" is passed over.
    if (argument.startsWith(u"--"_s)) {
      return {UnknownOption, argument};
    }
  }
  return {};
}

QString launchUsage() {
  return uR"(Usage: velloray [options]
Arranges the home screen of an iPhone or iPad attached by cable.

Options:
  --sample            open the built-in sample iPhone; never ask usbmuxd for devices
  --welcome           stay on the welcome view: no device poll, no agent bridge
  --dark, --light     use the dark or the light colour scheme (dark wins when both are given)
  --screenshot PATH   once the window has settled, save a picture of it to PATH and quit
  --do LIST           comma-separated demo actions to run before the screenshot
  --dump-frames PATH  write the positions of marked controls to PATH with the screenshot
  --help              show this help and exit
  --version           show the version and exit
Qt's own options, such as -platform NAME and -style NAME, work as well.
)"_s;
}

std::optional<int> answerCommandLine(const QStringList& arguments) {
  const CommandLineRequest request = CommandLineRequest::of(arguments);
  switch (request.action) {
    case CommandLineRequest::Action::Run:
      return std::nullopt;
    case CommandLineRequest::Action::Help:
      std::fputs(qPrintable(launchUsage()), stdout);
      return 0;
    case CommandLineRequest::Action::Version:
      std::printf("velloray %s\n", build::kVersion);
      return 0;
    case CommandLineRequest::Action::UnknownOption:
      std::fprintf(stderr, "velloray: unknown option \"%s\"\n%s", qPrintable(request.unknownOption),
                   qPrintable(launchUsage()));
      // A non-zero status lets a calling script tell a refused command line from help or version,
      // which return 0.
      return 2;
  }
  return std::nullopt;
}

LaunchOptions LaunchOptions::parse(const QStringList& arguments) {
  LaunchOptions options;
  options.sample = arguments.contains(u"--sample"_s);
  options.welcome = arguments.contains(u"--welcome"_s);
  // Dark wins when both are given.
  if (arguments.contains(u"--dark"_s)) {
    options.scheme = ColorScheme::Dark;
  } else if (arguments.contains(u"--light"_s)) {
    options.scheme = ColorScheme::Light;
  }
  options.screenshotPath = valueAfter(arguments, u"--screenshot"_s);
  options.dumpFramesPath = valueAfter(arguments, u"--dump-frames"_s);
  const QString actions = valueAfter(arguments, u"--do"_s);
  // Empty parts go in the split, and parts made only of spaces go after trimming: "a,, ,b" gives
  // the two actions "a" and "b", in that order.
  for (const QString& action : actions.split(u',', Qt::SkipEmptyParts)) {
    const QString trimmed = action.trimmed();
    if (!trimmed.isEmpty()) {
      options.demoActions.append(trimmed);
    }
  }
  return options;
}

}  // namespace velloray::app
