/*
 * Turns one line of text into a draft and back, so that tests can state and compare layouts. A
 * Reader walks the text once from left to right, moving m_at forward as it consumes characters;
 * text that fits no rule ends the program through unreadable(). describe() and idOf() work on a
 * finished draft, and both name items through labelOf(), so the parser's prefixes and labelOf()
 * must change together. Folders make reading, writing and searching recursive.
 */
#include "Support/DraftText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace velloray::testsupport {
namespace {

using core::Draft;
using core::Item;
using core::Page;
using core::PlistValue;
using core::Uuid;

[[noreturn]] void unreadable(std::string_view text, std::size_t at) {
  std::fprintf(stderr, "unreadable draft text at %zu: %.*s\n", at, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

bool isWordChar(char c) {
  // std::isalnum is undefined for negative values, which a plain char may hold, hence the cast.
  // Spaces, brackets, braces and the bar are left out because they end a word.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == ':' || c == '-' ||
         c == '_' || c == '?';
}

class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  Draft draft() {
    Draft result;
    skipSpaces();
    while (m_at < m_text.size()) {
      const std::string section = word();
      expect('[');
      if (section == "lib") {
        skipSpaces();
        // At the end of the text peek() gives a null character and word() then aborts, so a
        // missing bracket cannot loop forever.
        while (peek() != ']') {
          core::InstalledApp app;
          app.bundleID = word();
          app.name = app.bundleID;
          app.type = "User";
          result.library.push_back(std::move(app));
          skipSpaces();
        }
        expect(']');
      } else {
        Page items = list("]");
        expect(']');
        // A second dock or shelf section replaces the first, while each p section adds a page in
        // text order.
        if (section == "dock") {
          result.layout.dock = std::move(items);
        } else if (section == "p") {
          result.layout.pages.push_back(std::move(items));
        } else if (section == "shelf") {
          result.shelf = std::move(items);
        } else {
          unreadable(m_text, m_at);
        }
      }
      skipSpaces();
    }
    return result;
  }

 private:
  char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
  void skipSpaces() {
    while (peek() == ' ') {
      ++m_at;
    }
  }
  void expect(char c) {
    if (peek() != c) {
      unreadable(m_text, m_at);
    }
    ++m_at;
  }
  std::string word() {
    const std::size_t start = m_at;
    while (isWordChar(peek())) {
      ++m_at;
    }
    if (start == m_at) {
      unreadable(m_text, m_at);
    }
    return std::string(m_text.substr(start, m_at - start));
  }

  // Items up to (not including) one of the closing characters.
  Page list(std::string_view closers) {
    Page items;
    skipSpaces();
    while (closers.find(peek()) == std::string_view::npos) {
      items.push_back(item());
      skipSpaces();
    }
    return items;
  }

  Item item() {
    const std::string name = word();
    // The brace must touch the name: in "Games {a}" Games becomes an app, and the brace then fails
    // as the start of a word. This test comes before the prefixes, so a name followed by a brace
    // is a folder whatever it starts with.
    if (peek() == '{') {
      ++m_at;
      std::vector<Page> pages;
      // Read before any bar is seen, so a parsed folder has at least one page: "Games{}" gives one
      // empty page and "Games{d e|f}" gives two.
      pages.push_back(list("|}"));
      while (peek() == '|') {
        ++m_at;
        pages.push_back(list("|}"));
      }
      expect('}');
      return Item(core::Folder(
          Uuid::random(),
          PlistValue::Dictionary{{"displayName", PlistValue(name)}, {"listType", "folder"}},
          std::move(pages)));
    }
    if (name == "?") {
      return Item(core::UnknownItem(Uuid::random(), PlistValue(0)));
    }
    if (name.starts_with("w:")) {
      std::string unique = name.substr(2);
      std::string size = "small";
      // For "w:clock:medium", unique starts as "clock:medium"; the size after the colon is copied
      // out first, and then unique is cut to "clock".
      if (const auto colon = unique.find(':'); colon != std::string::npos) {
        size = unique.substr(colon + 1);
        unique.resize(colon);
      }
      return Item(core::WidgetItem(Uuid::random(), {{"gridSize", PlistValue(size)},
                                                    {"uniqueIdentifier", PlistValue(unique)}}));
    }
    if (name.starts_with("c:")) {
      const std::string identifier = name.substr(2);
      return Item(core::WebClip(Uuid::random(), {{"webClipIdentifier", PlistValue(identifier)},
                                                 {"displayName", PlistValue(identifier)},
                                                 {"webClipURL", "https://example.com/"}}));
    }
    return Item(core::AppIcon(Uuid::random(), PlistValue(name)));
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

void describeList(const Page& items, std::string& out) {
  bool first = true;
  for (const Item& item : items) {
    if (!first) {
      out += ' ';
    }
    first = false;
    out += labelOf(item);
    if (const core::Folder* folder = item.folder()) {
      out += '{';
      for (std::size_t i = 0; i < folder->pages.size(); ++i) {
        if (i > 0) {
          out += '|';
        }
        describeList(folder->pages[i], out);
      }
      out += '}';
    }
  }
}

// Tests an item before its folder's contents and goes depth first, so the earliest match in
// reading order wins. The pointer refers into the given page and lasts only while its items stay
// in place.
const Item* findLabel(const Page& items, std::string_view label) {
  for (const Item& item : items) {
    if (labelOf(item) == label) {
      return &item;
    }
    if (const core::Folder* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        if (const Item* found = findLabel(page, label)) {
          return found;
        }
      }
    }
  }
  return nullptr;
}

}  // namespace

Draft parseDraft(std::string_view text) { return Reader(text).draft(); }

std::string labelOf(const Item& item) {
  switch (item.kind()) {
    case Item::Kind::app:
      return item.app()->bundleID();
    case Item::Kind::folder:
      return item.folder()->name();
    case Item::Kind::widget: {
      const auto* unique = item.widget()->raw.find("uniqueIdentifier") != item.widget()->raw.end()
                               ? item.widget()->raw.at("uniqueIdentifier").asString()
                               : nullptr;
      std::string text = "w:" + (unique != nullptr ? *unique : std::string());
      const auto size = item.widget()->gridSizeName();
      // Small is the parser's default and is left out, so an item read from "w:clock:small" has
      // the label "w:clock", and idOf() must be asked for that shorter form.
      if (size && *size != "small") {
        text += ":" + *size;
      }
      return text;
    }
    case Item::Kind::webClip:
      return "c:" + item.webClip()->identifier();
    case Item::Kind::unknown:
      return "?";
  }
  return "?";
}

std::string describe(const Draft& draft) {
  std::string out = "dock[";
  describeList(draft.layout.dock, out);
  out += "]";
  for (const Page& page : draft.layout.pages) {
    out += " p[";
    describeList(page, out);
    out += "]";
  }
  out += " shelf[";
  describeList(draft.shelf, out);
  out += "] lib[";
  for (std::size_t i = 0; i < draft.library.size(); ++i) {
    out += (i > 0 ? " " : "") + draft.library[i].bundleID;
  }
  out += "]";
  return out;
}

// Searches the dock, the pages and then the Shelf, and stops at the first match. The library holds
// apps without item ids and is not searched.
Uuid idOf(const Draft& draft, std::string_view label) {
  const Item* found = findLabel(draft.layout.dock, label);
  for (std::size_t j = 0; found == nullptr && j < draft.layout.pages.size(); ++j) {
    found = findLabel(draft.layout.pages[j], label);
  }
  if (found == nullptr) {
    found = findLabel(draft.shelf, label);
  }
  if (found == nullptr) {
    std::fprintf(stderr, "no item labelled %.*s\n", static_cast<int>(label.size()), label.data());
    std::abort();
  }
  return found->id();
}

}  // namespace velloray::testsupport
