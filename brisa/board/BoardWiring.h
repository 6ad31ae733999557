#pragma once
// Named GPIO lines, FPGA registers and register bits of the camera board.

#include <cstdint>

namespace brisa::gpio {

constexpr int kUsbReset = 1;        // input, low: the host reset the USB interface
constexpr int kDmaRequest2 = 20;    // input: second DMA request line
constexpr int kBeeper = 28;         // output
constexpr int kFifoEmpty = 27;      // input, high: no command word waiting
constexpr int kFifoSelectB = 35;    // output: FIFO select
constexpr int kFifoReplyRoom = 37;  // input, high: room for a reply word
constexpr int kFifoPacketRoom = 40; // input, high: room for a 512-byte packet (DMA request 1)
constexpr int kFifoSelectA = 41;    // output: FIFO select
constexpr int kLamp90 = 90;
constexpr int kLamp91 = 91;
constexpr int kLampRec = 93;           // lit in REC
constexpr int kLampArm = 94;           // lit in ARM
constexpr int kLampTempFault = 95;     // lit in temperature fault
constexpr int kExtSyncIndicator = 109; // low in external sync mode 1
constexpr int kTriggerInputSelect = 110;
constexpr int kWarningLamp = 116;

// FPGA start-up (FpgaStartup): each FPGA is told to load its configuration and
// then released from reset; the input paired with each output goes high when
// that step is done.
constexpr int kCpuFpgaProgram = 52;  // output, pulsed low: the CPU FPGA loads its configuration
constexpr int kCpuFpgaDone = 82;     // input, high: the CPU FPGA is configured
constexpr int kMemFpgaProgram = 11;  // output, low holds the memory FPGA before configuration
constexpr int kMemFpgaDone = 26;     // input, high: the memory FPGA is configured
constexpr int kImgFpgaProgram = 114; // output, low holds the image FPGA before configuration
constexpr int kImgFpgaDone = 115;    // input, high: the image FPGA is configured
constexpr int kMemFpgaReset = 24;    // output, pulsed low: resets the memory FPGA's logic
constexpr int kMemFpgaReady = 25;    // input, high: the memory FPGA runs
constexpr int kImgFpgaReset = 83;    // output, pulsed low: resets the image FPGA's logic
constexpr int kImgFpgaReady = 84;    // input, high: the image FPGA runs

// Lines the start-up puts into their resting state once and leaves alone.
constexpr int kRestHighOutput = 108; // output, driven high
constexpr int kRestLowOutput = 106;  // output, driven low
constexpr int kRestInput = 107;      // input, never read

constexpr int kLineCount = 128;

} // namespace brisa::gpio

namespace brisa::reg {

// CPU FPGA
constexpr uint32_t kCpuTest = 0x00;
constexpr uint32_t kCpuVersion = 0x02;
constexpr uint32_t kCpuControl = 0x04;
constexpr uint32_t kCpuStatus = 0x06;
constexpr uint32_t kCpuFifoData = 0x08;
constexpr uint32_t kCpuConfigDone = 0x0A;
constexpr uint16_t kCpuControlSyncOut = 1u << 1;
constexpr uint16_t kCpuControlFifoEnable = 1u << 2;
constexpr unsigned kCpuControlFifoSourceShift = 4;
constexpr uint16_t kCpuControlFifoSourceMask = 0xF0;
constexpr uint16_t kFifoSourceProcessor = 7;
constexpr uint16_t kFifoSourceDma = 2;
constexpr uint16_t kCpuStatusExternalArm = 1u << 2;

// Memory FPGA
constexpr uint32_t kMemTest = 0x000;
constexpr uint32_t kMemVersion = 0x002;
constexpr uint32_t kMemControl = 0x004;
constexpr uint32_t kMemOptions = 0x006;
constexpr uint32_t kMemConfigCode = 0x00C;
constexpr uint32_t kMemCaptureControl = 0x100;
constexpr uint32_t kMemCaptureStatus = 0x102;
constexpr uint32_t kMemPixelsLow = 0x104;
constexpr uint32_t kMemPixelsHigh = 0x106;
constexpr uint32_t kMemFrameCounterLow = 0x110;
constexpr uint32_t kMemFrameCounterHigh = 0x112;
constexpr uint32_t kMemPostCountLow = 0x114;
constexpr uint32_t kMemPostCountHigh = 0x116;
constexpr uint32_t kMemUsStartLow = 0x118;
constexpr uint32_t kMemUsStartHigh = 0x11A;
constexpr uint32_t kMemDmaStatus = 0x120;
constexpr uint32_t kMemArbiterStatus = 0x122;
constexpr uint32_t kMemCommanderStatus = 0x124;
constexpr uint32_t kMemStartup400 = 0x400;
constexpr uint32_t kMemTriggerAddrLow = 0x410;
constexpr uint32_t kMemTriggerAddrHigh = 0x412;
constexpr uint32_t kMemRingStart0 = 0x418;
constexpr uint32_t kMemRingEnd0 = 0x41E;
constexpr uint32_t kMemBankBoundary0 = 0x424;
constexpr uint32_t kMemStartup440 = 0x440;
constexpr uint32_t kMemStartup442 = 0x442;
constexpr uint32_t kMemReadAddr0 = 0x600; // bits 0-15
constexpr uint32_t kMemReadAddr1 = 0x602; // bits 16-31
constexpr uint32_t kMemReadAddr2 = 0x604; // bits 32-47
constexpr uint32_t kMemWaveControl = 0x606;
constexpr uint32_t kMemWaveStatus = 0x608;
constexpr uint32_t kMemTriggerUsLow = 0x60C;
constexpr uint32_t kMemTriggerUsHigh = 0x60E;
constexpr uint32_t kMemWindowBytes = 1791;
constexpr uint16_t kMemControlReadOut = 1u << 4;
constexpr uint16_t kMemControlTestSwitch = 1u << 9;
constexpr uint16_t kMemOptionTriggerCounter = 1u << 14;
constexpr uint16_t kMemOptionWaveInserter = 1u << 13;
constexpr uint16_t kCaptureBusyMask = 0xF00F;
constexpr uint16_t kCaptureTriggerSeen = 1u << 4;
constexpr uint16_t kCaptureTriggerLevel = 1u << 5;
constexpr uint16_t kCaptureFifoEmpty = 0x100;
constexpr uint16_t kCaptureFifoUnderflow = 0x400;
constexpr uint16_t kCaptureFifoOverflow = 0x800;

// Image FPGA
constexpr uint32_t kImgTest = 0x000;
constexpr uint32_t kImgRevisionLow = 0x002;
constexpr uint32_t kImgRevisionHigh = 0x004;
constexpr uint32_t kImgPixelPath = 0x008;
constexpr uint32_t kImgControl = 0x00A;
constexpr uint32_t kImgConfig = 0x00E;
constexpr uint32_t kImgDoubleExposure = 0x010;
constexpr uint32_t kImgReg026 = 0x026;
constexpr uint32_t kImgLineLengthLow = 0x042;
constexpr uint32_t kImgLineLengthHigh = 0x044;
constexpr uint32_t kImgWindowBytes = 128;
constexpr uint16_t kImgConfigLargeSensor = 1u << 0;
constexpr uint16_t kImgControlTestSwitch = 1u << 1;

constexpr uint32_t kCpuWindowBytes = 256;

} // namespace brisa::reg
