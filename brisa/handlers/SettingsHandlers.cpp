// Settings store commands. Until the settings store of brisa/settings/ is wired
// in here, the camera answers as a freshly reset camera: default temperature
// thresholds, no stored record, no user data, no wave inserter.

#include "brisa/CameraProgram.h"
#include "brisa/handlers/Handlers.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkStatus.h"

namespace brisa {

using kestryl::link::LinkCommand;
using kestryl::link::toId;
namespace status = kestryl::link;

namespace {

constexpr int32_t kUserDataBytes = 1024;

class FreshSettingsStore : public ISettingsStore {
public:
    void powerOnLoad() override {}
    int32_t storeArmedSegmentSettings(int /*seg*/) override { return 0; }
    TemperatureThresholds temperatureThresholds() const override { return thresholds_; }
    void setTemperatureThresholds(const TemperatureThresholds& thresholds) override { thresholds_ = thresholds; }
    void setHardwareOptionWord(uint16_t word) override { optionWord_ = word; }

private:
    TemperatureThresholds thresholds_;
    uint16_t optionWord_ = 0;
};

}  // namespace

std::unique_ptr<ISettingsStore> createSettingsStore(CameraProgram& /*program*/)
{
    return std::make_unique<FreshSettingsStore>();
}

void registerSettingsHandlers(CameraProgram& program)
{
    Dispatcher& d = program.dispatcher();
    for (LinkCommand command :
         {LinkCommand::ReadEProm, LinkCommand::WriteEprom, LinkCommand::SetVideoMode, LinkCommand::GetCurrentSettings,
          LinkCommand::SaveCurrentSettings, LinkCommand::RestoreSavedSettings, LinkCommand::GetUserData,
          LinkCommand::SetUserData, LinkCommand::RestoreDefaultSettings, LinkCommand::GetDacs, LinkCommand::SetDacs,
          LinkCommand::SetDefaultSegment, LinkCommand::SetDefaultSegSize, LinkCommand::GetSerialNumber,
          LinkCommand::SetReferenceFrame, LinkCommand::SetDoubleExposureMode, LinkCommand::SetWaveInserterMode,
          LinkCommand::SetWaveInserterAnalogRange, LinkCommand::SetWaveInserterDigitalControl}) {
        d.add(toId(command), [](CommandBuffer& b) { b.setStatus(status::LINK_FAILED); });
    }
    d.add(toId(LinkCommand::GetMaxUserSize), [](CommandBuffer& b) { b.setStatus(kUserDataBytes); });
    d.add(toId(LinkCommand::GetVideoMode), [](CommandBuffer& b) { b.setStatus(0); });
    d.add(toId(LinkCommand::GetDoubleExposureMode), [](CommandBuffer& b) { b.setStatus(0); });
    // No wave inserter fitted: -1 and zeros.
    for (LinkCommand command : {LinkCommand::GetWaveInserterMode, LinkCommand::GetWaveInserterAnalogRange,
                                LinkCommand::GetWaveInserterDigitalControl}) {
        d.add(toId(command), [](CommandBuffer& b) {
            b.setStatus(status::LINK_FAILED);
            b.setResult(1, 0);
            b.setResult(2, 0);
        });
    }
}

}  // namespace brisa
