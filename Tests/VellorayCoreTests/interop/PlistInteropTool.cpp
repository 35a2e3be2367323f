// Lets an independent property-list implementation check ours from the outside.
//
//   PlistInteropTool layout FILE             the layout decoded from FILE, as our list payload
//                                            in XML on standard output
//   PlistInteropTool convert FILE XML BINARY FILE read and written again in both formats
//
// Exits 1 with the error's sentence on standard error when something fails.
#include <cstdio>
#include <iostream>
#include <string>

#include "VellorayCore/AtomicFile.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/PlistValue.h"

namespace {

using velloray::core::PlistFormat;
using velloray::core::PlistValue;

int failWith(const std::string& sentence) {
  std::cerr << sentence << '\n';
  return 1;
}

int write(const PlistValue& value, PlistFormat format, const std::string& path) {
  auto bytes = value.serialized(format);
  if (!bytes) {
    return failWith(bytes.error().description() + " (" + bytes.error().reason + ")");
  }
  auto written = velloray::core::writeFileAtomically(path, std::span<const std::uint8_t>(*bytes));
  return written ? 0 : failWith(written.error().description());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (!((command == "layout" && argc == 3) || (command == "convert" && argc == 5))) {
    return failWith("usage: PlistInteropTool layout FILE | convert FILE XML BINARY");
  }
  auto value = PlistValue::fromFile(argv[2]);
  if (!value) {
    return failWith(value.error().description());
  }
  if (command == "convert") {
    const int xml = write(*value, PlistFormat::xml, argv[3]);
    return xml != 0 ? xml : write(*value, PlistFormat::binary, argv[4]);
  }
  auto layout = velloray::core::HomeLayout::fromIconState(std::move(*value));
  if (!layout) {
    return failWith(layout.error().description());
  }
  auto bytes = layout->listPayload().serialized(PlistFormat::xml);
  if (!bytes) {
    return failWith(bytes.error().description());
  }
  std::fwrite(bytes->data(), 1, bytes->size(), stdout);
  return 0;
}
