/*
 * Pins the wording, the mapping from device error names and the comparison rules of
 * DeviceLinkError. A table pairs errors built by the factories with the full sentence that
 * description() must return, so a change of wording fails here first. The next test feeds raw
 * lockdown error names to fromLockdown() and compares the typed result, and the last one checks
 * the equality that such comparisons depend on. Everything works on plain values, so no device or
 * event loop is involved.
 */
#include <gtest/gtest.h>

#include "DeviceLink/DeviceLinkError.h"

namespace velloray::devicelink {
namespace {

// One row of the sentence table. The name is used only to label a failure, while error and text
// are the two sides that get compared.
struct Message {
  const char* name;
  DeviceLinkError error;
  const char* text;
};

// The Linux sentences: a macOS build says "this Mac" and "the macOS device service".
const Message kMessages[] = {
    {"usbmuxdUnavailable", DeviceLinkError::usbmuxdUnavailable("No such file or directory"),
     "Can't reach the device service (usbmuxd): No such file or directory"},
    {"connectionRefused", DeviceLinkError::connectionRefused(62078, -1),
     "The device refused the connection (port 62078, code -1). Unlock it and try again."},
    {"timedOut", DeviceLinkError::timedOut("grid size"),
     "The device didn't answer in time (grid size). Check that it is unlocked and still plugged "
     "in."},
    {"tlsFailed", DeviceLinkError::tlsFailed("bad record"),
     "Couldn't set up the encrypted session with the device: bad record"},
    {"lockdown", DeviceLinkError::lockdown("GetValue", "NoSuchKey"),
     "The device rejected GetValue: NoSuchKey"},
    {"service", DeviceLinkError::service("Reading the home screen", "Busy"),
     "Reading the home screen failed on the device: Busy"},
    {"malformedReply", DeviceLinkError::malformedReply("usbmuxd reply"),
     "The device sent something unexpected (usbmuxd reply)."},
    {"noDeviceConnected", DeviceLinkError::noDeviceConnected(),
     "No iPhone or iPad found. Plug it in with a cable that carries data, unlock it, and tap "
     "Trust."},
    {"notTrusted", DeviceLinkError::notTrusted(),
     "This device doesn't trust this computer yet. Unlock it, tap Trust on its screen and enter "
     "the "
     "passcode. If no prompt appears, unplug and plug it in again."},
    {"trustExpired", DeviceLinkError::trustExpired(),
     "The device no longer trusts this computer. Unplug it, plug it back in and tap Trust again."},
    {"deviceLocked", DeviceLinkError::deviceLocked(),
     "The device is locked. Unlock it and try again."},
    {"trustDialogPending", DeviceLinkError::trustDialogPending(),
     "The device is asking whether to trust this computer. Tap Trust on its screen, then try "
     "again."},
    {"trustDeclined", DeviceLinkError::trustDeclined(),
     "Trust was declined on the device. Unplug it, plug it back in and tap Trust."},
    {"connectionClosed", DeviceLinkError::connectionClosed(),
     "The connection to the device was closed. Check the cable and try again."},
};

TEST(DeviceLinkErrorTest, EveryCaseReadsItsSentence) {
  for (const Message& message : kMessages) {
    // All rows fail at the same line, so the trace is what tells which one was wrong.
    SCOPED_TRACE(message.name);
    // The whole sentence is compared, payload included: connectionRefused(62078, -1) has to
    // produce "(port 62078, code -1)" inside its text.
    EXPECT_EQ(message.error.description(), message.text);
  }
}

// The match is exact and case-sensitive: "PasswordProtected" becomes deviceLocked, but
// "passwordprotected" falls through to the generic lockdown error, which keeps the request name
// and the device's own word. Three different pair record names collapse into the single
// trustExpired.
TEST(DeviceLinkErrorTest, FromLockdownMapsTheKnownNamesExactly) {
  struct Case {
    const char* error;
    DeviceLinkError expected;
  };
  const Case cases[] = {
      {"PasswordProtected", DeviceLinkError::deviceLocked()},
      {"PairingDialogResponsePending", DeviceLinkError::trustDialogPending()},
      {"UserDeniedPairing", DeviceLinkError::trustDeclined()},
      {"InvalidHostID", DeviceLinkError::trustExpired()},
      {"InvalidPairRecord", DeviceLinkError::trustExpired()},
      {"MissingPairRecord", DeviceLinkError::trustExpired()},
      {"passwordprotected", DeviceLinkError::lockdown("StartSession", "passwordprotected")},
      {"SessionInactive", DeviceLinkError::lockdown("StartSession", "SessionInactive")},
      {"", DeviceLinkError::lockdown("StartSession", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(DeviceLinkError::fromLockdown("StartSession", c.error), c.expected);
  }
  // Follows one name through to the text a user reads: once mapped, neither the request name nor
  // the raw error name shows up in the sentence.
  EXPECT_EQ(DeviceLinkError::fromLockdown("StartSession", "UserDeniedPairing").description(),
            "Trust was declined on the device. Unplug it, plug it back in and tap Trust.");
}

// Varies one thing at a time: the payload, then the case with an equal payload, then only the
// second of two numbers, as in (1, 2) against (1, 3).
TEST(DeviceLinkErrorTest, EqualityComparesCaseAndPayload) {
  EXPECT_EQ(DeviceLinkError::timedOut("a"), DeviceLinkError::timedOut("a"));
  EXPECT_NE(DeviceLinkError::timedOut("a"), DeviceLinkError::timedOut("b"));
  EXPECT_NE(DeviceLinkError::timedOut("a"), DeviceLinkError::malformedReply("a"));
  EXPECT_NE(DeviceLinkError::connectionRefused(1, 2), DeviceLinkError::connectionRefused(1, 3));
}

}  // namespace
}  // namespace velloray::devicelink
