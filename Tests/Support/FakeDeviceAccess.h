// The application model's device access as the app's tests and benchmarks script it: a table of
// devices answered from memory, or a real device access (the device link against the simulated
// device) passed through with the test's hand on it.
//
// Every call may come from one of the model's worker threads while the test's thread changes
// the table or lets a held read go, so all state sits behind one lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VellorayApp/device/DeviceAccess.h"
#include "VellorayCore/HomeLayout.h"

namespace velloray::apptest {

class FakeDeviceAccess : public app::DeviceAccess {
 public:
  // One scripted device: what usbmuxd lists, what lockdown tells, and the home screen it reads.
  struct Device {
    app::AttachedRecord record;
    core::DeviceInfo info;
    std::optional<app::DeviceFailure> problem;  // identity and snapshot fail with this
    core::PlistValue iconState;                 // as the device sends it; decoded on every read
    core::GridMetrics metrics;
    std::vector<core::InstalledApp> apps;
  };

  // An iPhone 15 Pro on iOS 17.4, attached over USB, holding the sample's home screen.
  static Device phone(const std::string& udid, const std::string& name, std::int64_t deviceID = 1);
  // The one phone the editing tests open instead of the sample.
  static constexpr const char* kPhoneUDID = "00008110-000A1B2C3D4E";
  static Device adasPhone() { return phone(kPhoneUDID, "Ada's iPhone", 7); }

  // Answers from the table, which starts empty.
  FakeDeviceAccess() = default;
  // Passes every call to `link`, which outlives this.
  explicit FakeDeviceAccess(app::DeviceAccess& link) : m_link(&link) {}
  // The same, owning `link`.
  explicit FakeDeviceAccess(std::unique_ptr<app::DeviceAccess> link)
      : m_owned(std::move(link)), m_link(m_owned.get()) {}
  // Lets any held read go, so that a model waiting for its workers can end.
  ~FakeDeviceAccess() override;

  // The table; listed in the order of their UDIDs.
  void attach(Device device);
  void detach(const std::string& udid);
  void setProblem(const std::string& udid, std::optional<app::DeviceFailure> problem);
  void setLayout(const std::string& udid, const core::HomeLayout& layout);

  // How often usbmuxd's list was asked for.
  [[nodiscard]] int listRequests() const;

  // Holds back `udid`'s snapshot, once read, until release(): a load that never returns.
  void holdSnapshotOf(const std::string& udid);
  // Holds `udid`'s icon requests of more than one icon after their first icon, until release().
  void holdIconsOf(const std::string& udid);
  // Lets every held read go, and every later one through.
  void release();
  // True once a held icon request has delivered its first icon and waits.
  [[nodiscard]] bool waiting() const;

  core::Result<std::vector<app::AttachedRecord>, app::DeviceFailure> listDevices() override;
  core::Result<core::DeviceInfo, app::DeviceFailure> info(
      const app::AttachedRecord& device) override;
  core::Result<core::DeviceSnapshot, app::DeviceFailure> snapshot(
      const app::AttachedRecord& device) override;
  core::Result<void, app::DeviceFailure> icons(const app::AttachedRecord& device,
                                               std::vector<std::string> identifiers,
                                               IconDelivery deliver) override;
  // Scripted devices cannot be written: null, unless passed through.
  std::unique_ptr<core::HomeScreenDevice> homeScreen(const app::AttachedRecord& device) override;

 private:
  [[nodiscard]] bool held(const std::string& heldUdid, const std::string& udid) const;
  void waitForRelease();
  // The scripted device, or its failure when it is no longer attached.
  core::Result<Device, app::DeviceFailure> scripted(const std::string& udid) const;

  std::unique_ptr<app::DeviceAccess> m_owned;
  app::DeviceAccess* m_link = nullptr;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Device> m_devices;  // sorted by UDID
  int m_listRequests = 0;
  std::string m_heldSnapshot;
  std::string m_heldIcons;
  bool m_released = false;
  bool m_waiting = false;
};

}  // namespace velloray::apptest
