// A test device: one attached phone whose home screen a test can change between loads.
#pragma once

#include <mutex>

#include "VellorayApp/device/DeviceAccess.h"
#include "VellorayApp/model/SampleData.h"

namespace velloray::app {

// One attached phone whose home screen the test can change between loads.
class OnePhone : public DeviceAccess {
 public:
  static constexpr const char* kUDID = "00008110-000A1B2C3D4E";

  OnePhone() : m_layout(SampleData::layout()) {}

  void setLayout(core::HomeLayout layout) {
    std::lock_guard lock(m_mutex);
    m_layout = std::move(layout);
  }

  core::Result<std::vector<AttachedRecord>, DeviceFailure> listDevices() override {
    return std::vector<AttachedRecord>{record()};
  }
  core::Result<core::DeviceInfo, DeviceFailure> info(const AttachedRecord& /*device*/) override {
    return phoneInfo();
  }
  core::Result<core::DeviceSnapshot, DeviceFailure> snapshot(
      const AttachedRecord& /*device*/) override {
    std::lock_guard lock(m_mutex);
    // Every read decodes afresh, so items get new ids as they do from a real device.
    return core::DeviceSnapshot::make(phoneInfo(), m_layout.listPayload(), SampleData::metrics(),
                                      {})
        .value();
  }
  core::Result<void, DeviceFailure> icons(const AttachedRecord& /*device*/,
                                          std::vector<std::string> /*identifiers*/,
                                          IconDelivery /*deliver*/) override {
    return {};
  }
  std::unique_ptr<core::HomeScreenDevice> homeScreen(const AttachedRecord& /*device*/) override {
    return nullptr;
  }

  static AttachedRecord record() { return AttachedRecord{7, kUDID, "USB"}; }

 private:
  static core::DeviceInfo phoneInfo() {
    core::DeviceInfo info;
    info.udid = kUDID;
    info.name = "Ada's iPhone";
    info.productType = "iPhone15,2";
    info.productVersion = "17.4";
    info.deviceClass = "iPhone";
    return info;
  }

  std::mutex m_mutex;
  core::HomeLayout m_layout;
};

}  // namespace velloray::app
