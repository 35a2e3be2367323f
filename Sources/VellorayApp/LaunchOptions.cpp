/*
 * Turns the command line into launch options by looking each option up on its own, so their order
 * does not matter and unknown arguments are ignored.
 */
#include "VellorayApp/LaunchOptions.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

// Gives the argument after the first occurrence of the option, or an empty string when the option
// is absent or comes last.
QString valueAfter(const QStringList& arguments, const QString& option) {
  const qsizetype at = arguments.indexOf(option);
  if (at < 0 || at + 1 >= arguments.size()) {
    return {};
  }
  return arguments.at(at + 1);
}

}  // namespace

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
  for (const QString& action : actions.split(u',', Qt::SkipEmptyParts)) {
    const QString trimmed = action.trimmed();
    // Splitting drops empty parts but not blank ones: "undo, ,apply" gives "undo" and "apply" only
    // after this check.
    if (!trimmed.isEmpty()) {
      options.demoActions.append(trimmed);
    }
  }
  return options;
}

}  // namespace velloray::app
