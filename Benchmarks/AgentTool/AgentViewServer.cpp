// A stand-in Velloray app for timing velloray-mcp: answers every request on the socket with the
// agent view of a synthetic maximal iPad draft (15 full pages of apps and full folders, a full
// Dock, a crowded Shelf and App Library).
//
// Usage: agent-view-server SOCKET-PATH [--print]
//   Serves until standard input closes. With --print, writes the reply line and exits instead.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "AgentBridge/AgentSocket.h"

using velloray::bridge::AgentSocketServer;
using velloray::bridge::Json;

namespace {

int g_next = 0;

Json app() {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", ++g_next);
  return {{"type", "app"},
          {"id", std::string("com.example.studio") + number + ".mobile"},
          {"name", std::string("Übersicht ") + number}};
}

Json maximalIPadView() {
  constexpr int kColumns = 6, kRows = 5, kPages = 15, kFolderSize = 16, kDock = 6;
  Json dock = Json::array();
  for (int i = 0; i < kDock; ++i) {
    dock.push_back(app());
  }
  Json pages = Json::array();
  for (int p = 0; p < kPages; ++p) {
    Json page = Json::array();
    page.push_back({{"type", "widget"},
                    {"id", "widget:com.apple.weather.widget." + std::to_string(p)},
                    {"size", "large"},
                    {"stack", p % 2 == 0},
                    {"app", "Weather"}});
    for (int cell = 16; cell < kColumns * kRows; ++cell) {  // a large widget takes 16 cells
      if (cell % 2 == 0) {
        page.push_back(app());
        continue;
      }
      Json items = Json::array();
      for (int i = 0; i < kFolderSize; ++i) {
        items.push_back(app());
      }
      page.push_back(
          {{"type", "folder"}, {"name", "Folder " + std::to_string(cell)}, {"items", items}});
    }
    pages.push_back(page);
  }
  Json shelf = Json::array();
  for (int i = 0; i < 40; ++i) {
    shelf.push_back(app());
  }
  Json library = Json::array();
  for (int i = 0; i < 300; ++i) {
    const Json a = app();
    library.push_back({{"id", a["id"]}, {"name", a["name"]}});
  }
  return {
      {"result",
       {{"grid",
         {{"columns", kColumns},
          {"rows", kRows},
          {"spots_per_page", kColumns * kRows},
          {"dock_max", kDock},
          {"folder_page_size", kFolderSize},
          {"max_pages", kPages}}},
        {"dock", dock},
        {"pages", pages},
        {"shelf", shelf},
        {"app_library", library},
        {"issues", {"40 items are on the Shelf. Place them or move them to the App Library."}},
        {"device", {{"kind", "iPad"}, {"system", "18.1"}, {"sample", false}}},
        {"can_be_applied", true},
        {"apply_note", "The person can apply the draft from the Velloray window. Agents cannot."},
        {"unsaved_edits", 212}}}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: agent-view-server SOCKET-PATH [--print]\n");
    return 2;
  }
  const Json reply = maximalIPadView();
  if (argc > 2 && std::string(argv[2]) == "--print") {
    std::printf("%s\n", reply.dump().c_str());
    return 0;
  }
  AgentSocketServer server(argv[1], [&reply](const Json&) { return reply; });
  if (const auto started = server.start(); !started) {
    std::fprintf(stderr, "agent-view-server: %s\n", started.error().description().c_str());
    return 1;
  }
  std::fprintf(stderr, "agent-view-server: %zu-byte replies on %s\n", reply.dump().size() + 1,
               argv[1]);
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
