#pragma once
// Registration of the command handlers, one function per group. Each adds its
// handlers to the dispatcher; a handler keeps the references it is given here,
// which live as long as the camera program.

namespace brisa {

class CameraControl;
class CSettingsStore;
class CVmMgr;
class DebugOutput;
class Dispatcher;
class FirmwareUpdateStatus;
class ICameraBoard;
class ISettingsStore;
class IViewSegment;
class IVmMgr;
class ProcessorStream;
class Restart;
class TemperatureMonitor;

namespace firmware {
class FirmwareUpdate;
}

// 1, 2, 5, 14, 15, 17 to 20, 77
void registerControlHandlers(Dispatcher& dispatcher, CameraControl& control, const IVmMgr& vm);
// 25, 26
void registerClockHandlers(Dispatcher& dispatcher, ICameraBoard& board);
// 58
void registerHardwareTestHandler(Dispatcher& dispatcher, ICameraBoard& board, DebugOutput& debug,
                                 TemperatureMonitor& temperature, IVmMgr& vm, ProcessorStream& stream);
// 64 to 66, 69, 79
void registerBoardServiceHandlers(Dispatcher& dispatcher, TemperatureMonitor& temperature,
                                  ISettingsStore& settings, Restart& restart,
                                  const FirmwareUpdateStatus& updateStatus);
// Video memory manager commands.
void registerVmHandlers(Dispatcher& dispatcher, const CameraControl& control, CVmMgr& vm,
                        ProcessorStream& stream);
// Settings store commands.
void registerSettingsHandlers(Dispatcher& dispatcher, const CameraControl& control, CSettingsStore& store,
                              IViewSegment& vm);
// 59; the image itself is received by the main loop after the reply.
void registerFirmwareHandlers(Dispatcher& dispatcher, const CameraControl& control,
                              firmware::FirmwareUpdate& update);

} // namespace brisa
