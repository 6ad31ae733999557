#pragma once
// Registration of the command handlers, one function per area. Each adds its
// handlers to the program's dispatcher.

namespace brisa {

class CameraProgram;

void registerControlHandlers(CameraProgram& program);    // 1, 2, 5, 14, 15, 17-20, 77
void registerClockHandlers(CameraProgram& program);      // 25, 26
void registerHardwareHandlers(CameraProgram& program);   // 58, 64-66, 69, 79
void registerVmHandlers(CameraProgram& program);         // video memory manager commands
void registerSettingsHandlers(CameraProgram& program);   // settings store commands
void registerFirmwareHandlers(CameraProgram& program);   // 59 and the image reception

}  // namespace brisa
