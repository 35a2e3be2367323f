/*
 * Saves icon layouts through BackupStore into a temporary root and checks what the store lists,
 * restores, prunes and refuses. Backups lie in one folder per device, and their names carry the
 * local time, so the fixture pins the time zone before each test. Many tests compare two views:
 * list(), which shows what the store accepts as a backup, and filesOnDisk(), which shows
 * everything in the folder. Two tests fork a child that is killed or runs into a file-size limit
 * during a save, and the parent then inspects the folder. The rest covers the default location and
 * the exchange of files with Python.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "VellorayCore/AppSupport.h"
#include "VellorayCore/Backups.h"

namespace velloray::core {
namespace {

namespace fs = std::filesystem;
using P = PlistValue;
using namespace std::chrono_literals;

// 2024-01-31 09:45:12.037 UTC.
const PlistValue::Date kStamp{std::chrono::sys_days{std::chrono::year{2024} / 1 / 31} + 9h + 45min +
                              12s + 37ms};

// The UDID becomes the name of the device's folder, so the refusal test passes its own.
DeviceInfo device(std::string udid = "00008110-000A1B2C3D4E") {
  return DeviceInfo{std::move(udid), "Test iPhone", "iPhone14,2", "17.4.1", "iPhone"};
}

// A small layout that tells saves apart by its first page: Dock [camera], page [folder of a, b;
// `marker`], and an empty page.
PlistValue iconState(const std::string& marker = "com.example.one") {
  // The first inner list is the Dock and does not count as a page; the lists after it do.
  return P::array({P::array({"com.apple.camera"}),
                   P::array({P::dictionary({{"displayName", "Tools"},
                                            {"listType", "folder"},
                                            {"iconLists", P::array({P::array({"a", "b"})})}}),
                             marker}),
                   P::array({})});
}

// Sets nothing but the path, which is enough for the failing iconState() calls; the other fields
// keep their defaults.
BackupRecord recordAt(fs::path url) {
  BackupRecord record;
  record.url = std::move(url);
  return record;
}

// SetUp() chooses the root path without creating it, so a test can tell whether the store wrote
// anything at all. The time zone belongs to the whole process, and a test that changes it relies
// on the next SetUp() to set it back.
class BackupStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // File names are local time; pin the zone so the expected names hold on every machine.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    m_root = fs::temp_directory_path() / ("velloray-backups-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(std::random_device{}()));
  }
  void TearDown() override { fs::remove_all(m_root); }

  // Rebuilds the path from the UDID instead of asking the store, so the tests also pin where
  // backups are kept.
  [[nodiscard]] fs::path folder() const { return m_root / device().udid; }

  [[nodiscard]] std::vector<std::string> names(const std::vector<BackupRecord>& records) const {
    std::vector<std::string> result;
    for (const auto& record : records) {
      result.push_back(record.url.filename().string());
    }
    return result;
  }

  // Includes hidden files and strays, unlike list(). The device's folder must exist, because the
  // iterator throws otherwise.
  [[nodiscard]] std::vector<std::string> filesOnDisk() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder())) {
      result.push_back(entry.path().filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
  }

  // Puts a document into the device's folder without going through save(), so a test can plant
  // files the store would not write itself. The ASSERT macros need a void function, and a failure
  // here returns from this helper only, not from the test that called it.
  void writeFile(const std::string& name, const PlistValue& document) const {
    fs::create_directories(folder());
    auto bytes = document.serialized(PlistFormat::xml);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(writeFileAtomically(folder() / name, *bytes));
  }

  fs::path m_root;
};

TEST_F(BackupStoreTest, SaveListAndRestoreRoundTrip) {
  const BackupStore store(m_root);
  // Nothing has been saved yet and the folder does not exist; that counts as an empty list, not as
  // an error.
  EXPECT_TRUE(store.list(device().udid).empty());

  auto saved = store.save(iconState(), device(), kStamp);
  ASSERT_TRUE(saved) << saved.error().description();
  EXPECT_EQ(saved->url, folder() / "backup-20240131-094512-037.plist");
  // A binary property list stores a date as floating-point seconds, so the date may come back
  // slightly off. The checks below need the record to carry exactly the date that is in the file.
  EXPECT_LE(std::chrono::abs(saved->date - kStamp), 1us);
  EXPECT_EQ(saved->udid, device().udid);
  EXPECT_EQ(saved->pageCount, 2u);  // the empty page counts
  EXPECT_EQ(saved->itemCount, 5u);  // camera, folder, a, b, the marker
  EXPECT_EQ(saved->systemVersion, "17.4.1");

  EXPECT_EQ(store.list(device().udid), std::vector<BackupRecord>{*saved});
  auto restored = store.iconState(*saved);
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, iconState());

  // The file itself: a binary property list with exactly the four keys.
  auto bytes = readWholeFile(saved->url);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->starts_with("bplist00"));
  auto document = PlistValue::fromBytes(*bytes);
  ASSERT_TRUE(document);
  // Works on a copy. The date is checked separately and then removed, so that the remaining keys
  // can be compared as a whole, which also rules out extra ones.
  PlistValue::Dictionary keys = *document->dictionaryValue();
  ASSERT_TRUE(keys["date"].dateValue());
  EXPECT_EQ(*keys["date"].dateValue(), saved->date);
  keys.erase("date");
  EXPECT_EQ(P(keys), P::dictionary({{"iconState", iconState()},
                                    {"productType", "iPhone14,2"},
                                    {"productVersion", "17.4.1"}}));
}

TEST_F(BackupStoreTest, PrunesToTheNewestKeepByName) {
  const BackupStore store(m_root);
  std::vector<std::string> expected;
  // Twelve saves one minute apart are two more than the store keeps by default.
  for (int i = 0; i < 12; ++i) {
    auto saved = store.save(iconState("com.example." + std::to_string(i)), device(),
                            kStamp + std::chrono::minutes(i));
    ASSERT_TRUE(saved) << saved.error().description();
    // Inserting at the front gives the order of list(), newest first.
    expected.insert(expected.begin(), saved->url.filename().string());
  }
  // Cuts the two oldest names off the end. The newest is i = 11, saved at 09:45 + 11 min, hence
  // 095612 in its name.
  expected.resize(10);
  const auto listed = store.list(device().udid);
  EXPECT_EQ(names(listed), expected);
  EXPECT_EQ(listed.front().url.filename(), "backup-20240131-095612-037.plist");
  auto newest = store.iconState(listed.front());
  ASSERT_TRUE(newest);
  EXPECT_EQ(*newest, iconState("com.example.11"));
  EXPECT_EQ(filesOnDisk().size(), 10u);
}

// The strays with a backup-like name are stamped 2099, later than the real backups. If pruning
// counted them, they would take the single place that is kept, or be deleted themselves.
TEST_F(BackupStoreTest, FilesThatAreNotBackupsAreNeitherListedNorPruned) {
  const P valid = P::dictionary({{"iconState", iconState()}, {"date", kStamp}});
  // The writes below pick these names by index, so their order has to match. The second one holds
  // a valid document and is ruled out by its name alone.
  const std::vector<std::string> strays = {
      "notes.txt",
      "backup-20991231-000000-000.plist.bak",
      "backup-20991231-000000-001.plist",  // not a property list
      "backup-20991231-000000-002.plist",  // no "date"
      "backup-20991231-000000-003.plist",  // no "iconState"
      "backup-20991231-000000-004.plist",  // "date" is text
      "backup-20991231-000000-005.plist",  // an icon state that does not decode
      "backup-20991231-000000-006.plist",  // top level is not a dictionary
  };
  fs::create_directories(folder());
  ASSERT_TRUE(writeFileAtomically(folder() / strays[0], std::string_view("hello")));
  writeFile(strays[1], valid);
  ASSERT_TRUE(writeFileAtomically(folder() / strays[2], std::string_view("bplist00\x01garbage")));
  writeFile(strays[3], P::dictionary({{"iconState", iconState()}}));
  writeFile(strays[4], P::dictionary({{"date", kStamp}}));
  writeFile(strays[5], P::dictionary({{"iconState", iconState()}, {"date", "yesterday"}}));
  // The first entry of an icon state has to be a list, and "x" is text.
  writeFile(strays[6], P::dictionary({{"iconState", P::array({"x"})}, {"date", kStamp}}));
  writeFile(strays[7], P::array({iconState(), kStamp}));

  BackupStore store(m_root);
  // With room for one backup, the second save has to prune the first while all strays stay.
  store.setKeep(1);
  ASSERT_TRUE(store.save(iconState("first"), device(), kStamp));
  auto second = store.save(iconState("second"), device(), kStamp + 1s);
  ASSERT_TRUE(second);

  EXPECT_EQ(store.list(device().udid), std::vector<BackupRecord>{*second});
  // Eight strays and the second backup: the first backup is the only file that may be missing.
  std::vector<std::string> expected = strays;
  expected.push_back(second->url.filename().string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesOnDisk(), expected);
}

TEST_F(BackupStoreTest, SavesWithOneTimeStampGetNumberedNames) {
  BackupStore store(m_root);
  // Room for two, so the first two saves prune nothing and the third has to remove one.
  store.setKeep(2);
  std::vector<std::string> saved;
  for (const char* marker : {"first", "second"}) {
    auto record = store.save(iconState(marker), device(), kStamp);
    ASSERT_TRUE(record);
    saved.push_back(record->url.filename().string());
  }
  EXPECT_EQ(saved, (std::vector<std::string>{"backup-20240131-094512-037.plist",
                                             "backup-20240131-094512-037-1.plist"}));
  // "-" sorts before ".", so the later of the two lists after the earlier one.
  EXPECT_EQ(names(store.list(device().udid)), saved);

  // A third save with the same stamp prunes the later of the older two first.
  auto third = store.save(iconState("third"), device(), kStamp);
  ASSERT_TRUE(third);
  // Both the plain name and "-1" are taken when this save picks its name, so it gets "-2".
  EXPECT_EQ(third->url.filename(), "backup-20240131-094512-037-2.plist");
  EXPECT_EQ(filesOnDisk(), (std::vector<std::string>{"backup-20240131-094512-037-2.plist",
                                                     "backup-20240131-094512-037.plist"}));
}

TEST_F(BackupStoreTest, OrdersAndPrunesByTheStoredDateAcrossATimeZoneChange) {
  const BackupStore store(m_root);
  std::vector<std::string> beforeTheMove;
  // Ten saves fill the default limit exactly, so every save after the move has to prune one.
  for (int i = 0; i < 10; ++i) {
    auto saved = store.save(iconState("com.example." + std::to_string(i)), device(),
                            kStamp + std::chrono::minutes(i));
    ASSERT_TRUE(saved) << saved.error().description();
    beforeTheMove.insert(beforeTheMove.begin(), saved->url.filename().string());
  }
  // Five hours west: the next names read earlier than every backup taken before.
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  // 09:55:12 UTC is 04:55:12 in the new zone, so by name this backup ranks below those of 09:45 to
  // 09:54. With pruning by name, the next save would delete it as the lowest; by stored date it is
  // the second newest.
  auto previous = store.save(iconState("previous apply"), device(), kStamp + 10min);
  ASSERT_TRUE(previous);
  auto latest = store.save(iconState("latest apply"), device(), kStamp + 11min);
  ASSERT_TRUE(latest);
  EXPECT_EQ(previous->url.filename(), "backup-20240131-045512-037.plist");

  // The previous apply's backup is the one kept; the two oldest go.
  std::vector<std::string> expected = {latest->url.filename().string(),
                                       previous->url.filename().string()};
  // Two saves beyond the limit push out the two oldest, which stand at the end of the list.
  expected.insert(expected.end(), beforeTheMove.begin(), beforeTheMove.end() - 2);
  const auto listed = store.list(device().udid);
  EXPECT_EQ(names(listed), expected);
  EXPECT_EQ(filesOnDisk().size(), 10u);
  ASSERT_FALSE(listed.empty());
  auto newest = store.iconState(listed.front());
  ASSERT_TRUE(newest);
  EXPECT_EQ(*newest, iconState("latest apply"));
}

// The second backup is dated an hour before the first, and only one may stay. Going by date alone,
// pruning would delete the file that save() has just reported as written, so the new backup has to
// be kept whatever its date.
TEST_F(BackupStoreTest, TheBackupJustWrittenSurvivesPruningWhenTheClockWentBack) {
  BackupStore store(m_root);
  store.setKeep(1);
  ASSERT_TRUE(store.save(iconState("later"), device(), kStamp + 1h));
  auto current = store.save(iconState("current"), device(), kStamp);
  ASSERT_TRUE(current);
  EXPECT_EQ(store.list(device().udid), std::vector<BackupRecord>{*current});
}

TEST_F(BackupStoreTest, RefusesWhatItCannotSaveAndWritesNothing) {
  const BackupStore store(m_root);
  // An empty description stands for the message about the identifier, which the UDID cases share.
  // The UDID with a NUL needs its explicit length 7, as a string built from the literal alone
  // would end after "abc".
  const struct {
    const char* name;
    PlistValue iconState;
    std::string udid;
    std::string description;
  } cases[] = {
      {"icon state that does not decode", P("com.apple.camera"), device().udid,
       "Unexpected layout data: icon state is neither a list nor a dictionary"},
      {"Dock that is not a list", P::array({"com.apple.camera"}), device().udid,
       "Unexpected layout data: a page is not a list"},
      {"empty UDID", iconState(), "", ""},
      {"UDID that is the folder itself", iconState(), ".", ""},
      {"UDID that climbs", iconState(), "..", ""},
      {"UDID with a slash", iconState(), "../elsewhere", ""},
      {"UDID with NUL", iconState(), std::string("abc\0def", 7), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = store.save(c.iconState, device(c.udid), kStamp);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().description(),
              c.description.empty() ? "Couldn't back up the layout: the device's identifier "
                                      "can't be used as a folder name."
                                    : c.description);
    // Listing has to cope with the same identifiers and find nothing.
    EXPECT_TRUE(store.list(c.udid).empty());
    // Even the root must be missing: the refusal has to come before any folder is created.
    EXPECT_FALSE(fs::exists(m_root));
  }
}

TEST_F(BackupStoreTest, ABackupThatDoesNotReadBackAsWrittenFailsAndPrunesNothing) {
  BackupStore store(m_root);
  // One place only, so a save that pruned before verifying would delete the good backup.
  store.setKeep(1);
  ASSERT_TRUE(store.save(iconState(), device(), kStamp));
  // NaN equals nothing, so this icon state can never be verified.
  PlistValue unverifiable = iconState();
  // Adds the NaN on a page of its own. The layout still decodes, so the save gets as far as
  // comparing the written file with what was given.
  unverifiable.asArray()->push_back(P::array({std::nan("")}));
  auto saved = store.save(unverifiable, device(), kStamp + 1s);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().description(),
            "Couldn't save backup-20240131-094513-037.plist: the saved file didn't read back as "
            "written.");
  // The earlier backup is still there despite the limit of one, and the file that failed the check
  // stays on disk beside it.
  EXPECT_EQ(filesOnDisk(), (std::vector<std::string>{"backup-20240131-094512-037.plist",
                                                     "backup-20240131-094513-037.plist"}));
}

TEST_F(BackupStoreTest, RestoringFailsClearlyWithoutALayout) {
  const BackupStore store(m_root);
  // iconState() opens the path in the record, so this file needs no time stamp in its name.
  writeFile("backup-x.plist", P::dictionary({{"date", kStamp}}));
  auto noLayout = store.iconState(recordAt(folder() / "backup-x.plist"));
  ASSERT_FALSE(noLayout);
  EXPECT_EQ(noLayout.error().description(), "Unexpected layout data: backup has no layout");
  // Compares the error value too, not just its text: the cause is a PlistError here, while the
  // missing file below gives a FileError.
  EXPECT_EQ(noLayout.error(), BackupError{PlistError::unexpectedShape("backup has no layout")});

  auto missing = store.iconState(recordAt(folder() / "backup-gone.plist"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<FileError>(missing.error().cause));
}

// A child process saves in a loop and is killed at some moment of a save. Whatever it was doing,
// every listed backup must be whole, and the backup taken before it started must be intact.
TEST_F(BackupStoreTest, KilledMidSaveLeavesEveryListedBackupWhole) {
  // Big enough that a write takes a while, so kills land inside writes.
  PlistValue big = iconState();
  // Ten pages of 60 entries, each entry a dictionary with a 40-character name.
  for (int page = 0; page < 10; ++page) {
    P::Array items;
    for (int i = 0; i < 60; ++i) {
      items.push_back(P::dictionary({{"bundleIdentifier", "com.example.app" + std::to_string(i)},
                                     {"displayName", std::string(40, 'x')}}));
    }
    big.asArray()->emplace_back(std::move(items));
  }
  BackupStore store(m_root);
  // High enough that the rounds below don't prune `earlier`, which is the oldest backup and has to
  // survive to the end.
  store.setKeep(1000);
  auto earlier = store.save(iconState("earlier"), device(), kStamp);
  ASSERT_TRUE(earlier);

  // The fixed seed repeats the same series of delays in every run, though not the exact moment of
  // each kill.
  std::mt19937 random(12345);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // The child reports through this pipe that its first save is done, so the kill can't come
    // before there is a backup to check.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      // Each round starts an hour after the one before and each save adds a millisecond, so the
      // names differ between rounds and stay later than `earlier`.
      for (int i = 0;; ++i) {
        (void)store.save(big, device(),
                         kStamp + std::chrono::hours(1 + round) + std::chrono::milliseconds(i));
        // One byte after the first save is enough; later saves run without any signal.
        if (i == 0) {
          (void)!::write(ready[1], "x", 1);
        }
      }
    }
    ::close(ready[1]);
    char signal = 0;
    // The parent has closed its own write end, so if the child dies early, read() returns 0 and
    // the test fails instead of waiting forever.
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);  // the child has finished one save
    ::close(ready[0]);
    // Let it get somewhere inside a later save; the exact moment does not matter.
    ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 30000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child makes sure that nothing writes to the folder while it is inspected.
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const auto listed = store.list(device().udid);
    ASSERT_GE(listed.size(), 2u);
    // The list is newest first, so the backup taken before all children is the last entry.
    EXPECT_EQ(listed.back(), *earlier);
    // Files from earlier rounds stay in the folder, so every round checks them again.
    for (const auto& record : listed) {
      auto state = store.iconState(record);
      ASSERT_TRUE(state);
      EXPECT_EQ(*state, record == *earlier ? iconState("earlier") : big);
    }
    // Anything cut short is a hidden temporary file, never a file named like a backup.
    for (const auto& name : filesOnDisk()) {
      // Passes over the hidden leftovers of a killed write; a file with a backup's name has to be
      // listed.
      if (name.starts_with("backup-")) {
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const BackupRecord& r) {
          return r.url.filename() == name;
        })) << name;
      }
    }
  }
}

// The file system refuses the write half-way (a file-size limit makes write() fail with EFBIG):
// the save fails with that reason, nothing new is listed or left behind, and the earlier backup
// is untouched. The limit is set in a child process so that it binds nothing else.
TEST_F(BackupStoreTest, AWriteThatFailsPartWayLeavesNoBackupBehind) {
  BackupStore store(m_root);
  auto earlier = store.save(iconState("earlier"), device(), kStamp);
  ASSERT_TRUE(earlier);
  // Taken before the child starts, so the comparison at the end finds both lost files and
  // leftovers.
  const auto before = filesOnDisk();

  PlistValue large = iconState();
  for (int i = 0; i < 2000; ++i) {
    large.asArray()->at(1).asArray()->push_back(P("com.example.app" + std::to_string(i)));
  }
  // Half of this size is sure to be too small for the backup, since the real file holds the same
  // layout plus further keys.
  const auto size = P::dictionary({{"iconState", large}}).serialized(PlistFormat::binary)->size();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit() on every path. Returning from the test would run TearDown()
  // in the child and delete the folder the parent still needs. SIGXFSZ is ignored because by
  // default it ends the process at the limit, and write() could not report EFBIG.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{size / 2, size / 2};
    // The exit code tells the parent what happened: 0 for the expected error, 1 if the save
    // succeeded, 2 for a different error and 3 if the limit could not be set.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      ::_exit(3);
    }
    auto saved = store.save(large, device(), kStamp + 1s);
    if (saved) {
      ::_exit(1);
    }
    // Gives null if the cause is not a FileError, which is then reported as code 2.
    const auto* error = std::get_if<FileError>(&saved.error().cause);
    ::_exit(error != nullptr && error->reason == std::strerror(EFBIG) ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only if the child exited by itself and was not ended by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(filesOnDisk(), before);
  EXPECT_EQ(store.list(device().udid), std::vector<BackupRecord>{*earlier});
  EXPECT_EQ(*store.iconState(*earlier), iconState("earlier"));
}

// The variables come from a lookup function, so the cases don't depend on the real environment. On
// Apple systems XDG_DATA_HOME has no effect. Elsewhere it is used if it is an absolute path, while
// an empty or relative value counts as unset and leads to ~/.local/share.
TEST(ApplicationSupportTest, FollowsTheDataHomeRules) {
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    fs::path expected;
  } cases[] = {
#ifdef __APPLE__
      {"home",
       {{"HOME", "/Users/ann"}, {"XDG_DATA_HOME", "/data"}},
       "/Users/ann/Library/Application Support"},
#else
      {"data home", {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}}, "/data"},
      {"no data home", {{"HOME", "/home/ann"}}, "/home/ann/.local/share"},
      {"empty data home", {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}}, "/home/ann/.local/share"},
      {"relative data home",
       {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "data"}},
       "/home/ann/.local/share"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A variable that is not set gives nullopt and one set to nothing gives an empty string, so
    // the two cases reach the function as different inputs.
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_EQ(applicationSupportFolder(lookup), c.expected);
    EXPECT_EQ(BackupStore::standard(lookup).root(), c.expected / "Velloray" / "backups");
    EXPECT_EQ(BackupStore::standard(lookup).keep(), 10);
  }
}

// The file format is shared with other tools: Python's plistlib reads ours, and we read an XML
// backup that plistlib wrote.
TEST_F(BackupStoreTest, InteroperatesWithPythonPlistlib) {
  const BackupStore store(m_root);
  auto saved = store.save(iconState(), device(), kStamp);
  ASSERT_TRUE(saved);

  // The script lies in the root, outside the device's folder, while the foreign backup goes inside
  // it, where list() will look. The save above has already created that folder.
  const fs::path script = m_root / "check.py";
  const fs::path foreign = folder() / "backup-20240201-080000-000.plist";
  // The script checks our file first, including the 37 ms as 37000 microseconds, and only then
  // writes its own backup. That one is XML, has no "productVersion" and carries an unknown
  // "comment" key.
  ASSERT_TRUE(writeFileAtomically(script, std::string_view(R"PY(
import datetime, plistlib, sys
ours, foreign = sys.argv[1], sys.argv[2]
with open(ours, "rb") as f:
    assert f.read(8) == b"bplist00"
with open(ours, "rb") as f:
    d = plistlib.load(f)
assert sorted(d) == ["date", "iconState", "productType", "productVersion"], sorted(d)
assert isinstance(d["iconState"], list)
assert isinstance(d["date"], datetime.datetime)
assert d["date"].replace(tzinfo=None) == datetime.datetime(2024, 1, 31, 9, 45, 12, 37000), d["date"]
assert d["productType"] == "iPhone14,2" and d["productVersion"] == "17.4.1"
assert d["iconState"][1][0]["iconLists"] == [["a", "b"]]
with open(foreign, "wb") as f:
    plistlib.dump({"iconState": [["com.apple.mobilesafari"], ["com.apple.Maps", 7]],
                   "date": datetime.datetime(2024, 2, 1, 8, 0, 0),
                   "productType": "iPad13,4", "comment": "extra keys are ignored"},
                  f, fmt=plistlib.FMT_XML)
print("ok")
)PY")));
  // The quotes hold a path with spaces together as one argument; the paths themselves must not
  // contain a single quote.
  const std::string command = std::string("'") + VELLORAY_PYTHON + "' '" + script.string() + "' '" +
                              saved->url.string() + "' '" + foreign.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char output[256] = {};
  // Reads up to the end of the output or 255 bytes, before pclose() waits for the script to
  // finish.
  const std::size_t read = std::fread(output, 1, sizeof output - 1, pipe);
  // A failed assertion in Python ends the script with a non-zero status, which pclose() returns.
  ASSERT_EQ(::pclose(pipe), 0) << std::string(output, read);
  EXPECT_EQ(std::string(output, read), "ok\n");

  const auto listed = store.list(device().udid);
  ASSERT_EQ(listed.size(), 2u);
  // The foreign backup is dated 1 February and ours 31 January, so theirs is listed first.
  const BackupRecord& theirs = listed.front();
  EXPECT_EQ(theirs.url, foreign);
  EXPECT_EQ(theirs.date,
            PlistValue::Date(std::chrono::sys_days{std::chrono::year{2024} / 2 / 1} + 8h));
  EXPECT_EQ(theirs.systemVersion, "");  // no "productVersion" in the file
  // The first list is the Dock, which leaves one page. The items are the two apps and the number
  // 7: an entry that is not text still counts and has to come back unchanged from iconState().
  EXPECT_EQ(theirs.pageCount, 1u);
  EXPECT_EQ(theirs.itemCount, 3u);
  auto restored = store.iconState(theirs);
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored,
            P::array({P::array({"com.apple.mobilesafari"}), P::array({"com.apple.Maps", 7})}));
  EXPECT_EQ(listed.back(), *saved);
}

}  // namespace
}  // namespace velloray::core
