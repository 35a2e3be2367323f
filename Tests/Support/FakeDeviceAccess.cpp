/*
 * Answers the model's device calls from a table of scripted devices, or passes them to m_link. The
 * table, the request count and the hold flags are guarded by m_mutex, which is let go before a
 * call into the link and before a snapshot is decoded. A test arms a hold, the calling thread
 * blocks in waitForRelease(), and release() or the destructor wakes it. m_link is set only at
 * construction, so it can be read without the lock.
 */
#include "Support/FakeDeviceAccess.h"

#include <algorithm>

#include "VellorayApp/model/SampleData.h"

namespace velloray::apptest {

namespace {

app::DeviceFailure notAttached(const std::string& udid) {
  return app::DeviceFailure{"The device " + udid + " is no longer connected.", true,
                            "deviceNotFound"};
}

}  // namespace

FakeDeviceAccess::Device FakeDeviceAccess::phone(const std::string& udid, const std::string& name,
                                                 std::int64_t deviceID) {
  Device device;
  device.record = app::AttachedRecord{deviceID, udid, "USB"};
  device.info.udid = udid;
  device.info.name = name;
  device.info.productType = "iPhone15,2";
  device.info.productVersion = "17.4";
  device.info.deviceClass = "iPhone";
  device.iconState = app::SampleData::layout().listPayload();
  device.metrics = app::SampleData::metrics();
  return device;
}

FakeDeviceAccess::~FakeDeviceAccess() { release(); }

void FakeDeviceAccess::attach(Device device) {
  std::lock_guard lock(m_mutex);
  // The binary search needs m_devices sorted by UDID and gives the place that keeps it so.
  // Attaching B to a table of A and C inserts it between them; attaching C again replaces the
  // whole entry, its problem included.
  const auto at = std::lower_bound(
      m_devices.begin(), m_devices.end(), device.record.udid,
      [](const Device& listed, const std::string& udid) { return listed.record.udid < udid; });
  if (at != m_devices.end() && at->record.udid == device.record.udid) {
    *at = std::move(device);
  } else {
    m_devices.insert(at, std::move(device));
  }
}

void FakeDeviceAccess::detach(const std::string& udid) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_devices, [&udid](const Device& listed) { return listed.record.udid == udid; });
}

void FakeDeviceAccess::setProblem(const std::string& udid,
                                  std::optional<app::DeviceFailure> problem) {
  std::lock_guard lock(m_mutex);
  for (Device& listed : m_devices) {
    if (listed.record.udid == udid) {
      // attach() keeps each UDID single, so the value is moved from at most once. An empty problem
      // clears the failure, and an unknown UDID changes nothing.
      listed.problem = std::move(problem);
    }
  }
}

void FakeDeviceAccess::setLayout(const std::string& udid, const core::HomeLayout& layout) {
  // Built before the lock is taken, so that other threads wait only for the copy into the table.
  core::PlistValue iconState = layout.listPayload();
  std::lock_guard lock(m_mutex);
  for (Device& listed : m_devices) {
    if (listed.record.udid == udid) {
      listed.iconState = iconState;
    }
  }
}

int FakeDeviceAccess::listRequests() const {
  std::lock_guard lock(m_mutex);
  return m_listRequests;
}

// One name is kept per kind of hold, so a second call replaces the first. m_released is shared:
// after a release(), arming either kind makes the other kind's remembered name hold again.
void FakeDeviceAccess::holdSnapshotOf(const std::string& udid) {
  std::lock_guard lock(m_mutex);
  m_heldSnapshot = udid;
  m_released = false;
}

void FakeDeviceAccess::holdIconsOf(const std::string& udid) {
  std::lock_guard lock(m_mutex);
  m_heldIcons = udid;
  m_released = false;
}

void FakeDeviceAccess::release() {
  std::lock_guard lock(m_mutex);
  m_released = true;
  m_changed.notify_all();
}

bool FakeDeviceAccess::waiting() const {
  std::lock_guard lock(m_mutex);
  return m_waiting;
}

// Reads m_released, so the caller must own m_mutex. An empty held name means that nothing is held.
bool FakeDeviceAccess::held(const std::string& heldUdid, const std::string& udid) const {
  return !heldUdid.empty() && heldUdid == udid && !m_released;
}

// Takes m_mutex itself, so the caller must not own it. The condition is tested before sleeping, so
// a release() that came just before this call is not missed.
void FakeDeviceAccess::waitForRelease() {
  std::unique_lock lock(m_mutex);
  m_waiting = true;
  m_changed.wait(lock, [this] { return m_released; });
}

// Hands out a copy, so callers can work on it without the lock while the table changes.
core::Result<FakeDeviceAccess::Device, app::DeviceFailure> FakeDeviceAccess::scripted(
    const std::string& udid) const {
  std::lock_guard lock(m_mutex);
  for (const Device& listed : m_devices) {
    if (listed.record.udid == udid) {
      return listed;
    }
  }
  return core::fail(notAttached(udid));
}

core::Result<std::vector<app::AttachedRecord>, app::DeviceFailure> FakeDeviceAccess::listDevices() {
  {
    std::lock_guard lock(m_mutex);
    ++m_listRequests;
    if (m_link == nullptr) {
      std::vector<app::AttachedRecord> records;
      for (const Device& listed : m_devices) {
        records.push_back(listed.record);
      }
      return records;
    }
  }
  return m_link->listDevices();
}

core::Result<core::DeviceInfo, app::DeviceFailure> FakeDeviceAccess::info(
    const app::AttachedRecord& device) {
  if (m_link != nullptr) {
    return m_link->info(device);
  }
  auto listed = scripted(device.udid);
  if (!listed) {
    return core::fail(listed.error());
  }
  if (listed->problem) {
    return core::fail(*listed->problem);
  }
  return listed->info;
}

core::Result<core::DeviceSnapshot, app::DeviceFailure> FakeDeviceAccess::snapshot(
    const app::AttachedRecord& device) {
  // Runs at once, and its result is kept across the hold: if the device is detached while the
  // snapshot waits, the caller still gets what was read before.
  auto read = [&]() -> core::Result<core::DeviceSnapshot, app::DeviceFailure> {
    if (m_link != nullptr) {
      return m_link->snapshot(device);
    }
    auto listed = scripted(device.udid);
    if (!listed) {
      return core::fail(listed.error());
    }
    if (listed->problem) {
      return core::fail(*listed->problem);
    }
    // Every read decodes afresh, so items get new ids as they do from a real device.
    auto made =
        core::DeviceSnapshot::make(listed->info, listed->iconState, listed->metrics, listed->apps);
    if (!made) {
      return core::fail(app::DeviceFailure{"The scripted layout does not decode.", false, {}});
    }
    return std::move(made).value();
  }();
  bool hold = false;
  {
    std::lock_guard lock(m_mutex);
    hold = held(m_heldSnapshot, device.udid);
  }
  if (hold) {
    waitForRelease();
  }
  return read;
}

core::Result<void, app::DeviceFailure> FakeDeviceAccess::icons(const app::AttachedRecord& device,
                                                               std::vector<std::string> identifiers,
                                                               IconDelivery deliver) {
  if (m_link == nullptr) {
    return {};  // scripted devices have no icons to give
  }
  bool hold = false;
  {
    std::lock_guard lock(m_mutex);
    // A single icon leaves nothing to hold back, so such a request passes straight through.
    hold = held(m_heldIcons, device.udid) && identifiers.size() >= 2;
  }
  if (!hold) {
    return m_link->icons(device, std::move(identifiers), std::move(deliver));
  }
  // The hold sits on the model's worker thread, between two requests, not on the link's.
  std::vector<std::string> rest(identifiers.begin() + 1, identifiers.end());
  // The rest is copied before this cut: A, B, C become a first request for A and, after the
  // release, one for B and C.
  identifiers.resize(1);
  auto first = m_link->icons(device, std::move(identifiers), deliver);
  // A failed first request returns without waiting, so it does not turn waiting() true.
  if (!first) {
    return first;
  }
  waitForRelease();
  return m_link->icons(device, std::move(rest), std::move(deliver));
}

std::unique_ptr<core::HomeScreenDevice> FakeDeviceAccess::homeScreen(
    const app::AttachedRecord& device) {
  return m_link != nullptr ? m_link->homeScreen(device) : nullptr;
}

}  // namespace velloray::apptest
