#pragma once
// The GigE Vision side of the Genie cameras, over Aravis: discovery, features by name, and a
// stream of host buffers whose completion is reported on Aravis's stream thread.
//
// Threading: the feature calls and Start/Stop run on the caller's thread (the GUI thread of the
// camera object); Aravis serialises the control channel itself. The frame handler and the lost
// handler run on Aravis's threads (stream thread, heartbeat thread): they must not touch
// windows. Requeue may be called from any thread. Stop() returns after the stream thread has
// delivered its last buffer, so no handler runs once it has returned.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace genie {

// One GigE Vision camera as discovery lists it.
struct DeviceEntry {
    QString DeviceId;   // Aravis device id ("Maker-Model-Serial")
    QString Model;      // model name
    QString Serial;     // serial number
    QString Address;    // IPv4 address
    QString PhysicalId; // MAC address
};

// Every GigE Vision camera that answers discovery. Aravis's in-process fake camera is listed too
// when the Fake interface is enabled (tests on machines without a loopback interface).
std::vector<DeviceEntry> DiscoverDevices();

// True when `text` is a dotted IPv4 address.
bool IsIpv4Address(const QString& text);

// A completed buffer. `Data` stays valid until the buffer is requeued (or Stop for the buffers
// the handler did not keep).
struct StreamFrame {
    int32_t Index = 0; // position of the buffer in the stream's buffer set
    const uint8_t* Data = nullptr;
    std::size_t Size = 0;
    int64_t TimestampUs = 0;
    bool Complete = false; // false: packets were lost, the pixels are not whole
};

class GenieDevice {
public:
    // Opens the camera named by an Aravis device id or an IPv4 address; nullptr with `error` set
    // when it cannot be opened.
    static std::unique_ptr<GenieDevice> Open(const QString& idOrAddress, QString& error);
    ~GenieDevice();
    GenieDevice(const GenieDevice&) = delete;
    GenieDevice& operator=(const GenieDevice&) = delete;

    // Features: 0 on success, -1 with LastError() otherwise (the value is left as it was).
    bool Has(const char* feature) const;
    int32_t GetInteger(const char* feature, int64_t& value);
    int32_t SetInteger(const char* feature, int64_t value);
    int32_t GetFloat(const char* feature, double& value);
    int32_t SetFloat(const char* feature, double value);
    int32_t GetString(const char* feature, QString& value);
    int32_t SetString(const char* feature, const QString& value); // enumerations by entry name
    int32_t Execute(const char* command);
    QString LastError() const { return lastError_; }

    // The camera's own standard controls, used when it has no Genie feature of that name.
    int32_t GetFrameRate(double& fps);
    int32_t SetFrameRate(double fps);
    int32_t GetExposureUs(double& us);
    int32_t SetExposureUs(double us);
    int32_t GetGain(double& gain);
    int32_t SetGain(double gain);
    int32_t SetRegion(int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t GetRegion(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
    int32_t SensorSize(int32_t& width, int32_t& height);
    bool HasBayerFormat() const;
    QString ModelName() const;
    QString DeviceId() const;
    QString Address() const;
    QString PhysicalId() const;

    // Frames: `bufferCount` host buffers of the present payload size. The handler returns true
    // when it keeps the buffer (it then calls Requeue when done), false to give it straight back.
    using FrameHandler = std::function<bool(const StreamFrame& frame)>;
    using LostHandler = std::function<void()>;
    void SetLostHandler(LostHandler handler);
    // Creates up to `bufferCount` buffers: fewer (LastError() says so) when the host has not the
    // memory for them all.
    int32_t CreateBuffers(int32_t bufferCount);
    int32_t BufferCount() const { return static_cast<int32_t>(buffers_.size()); }
    // The contents of buffer `index` (after Stop, or for a buffer the handler keeps).
    bool ReadBuffer(int32_t index, const uint8_t*& data, std::size_t& size, int64_t& timestampUs) const;
    int32_t Start(FrameHandler handler);
    // From a frame handler: tells the camera to stop and ignores every later buffer (none is
    // requeued, so no recorded buffer is written again). Stop() still releases the stream.
    int32_t StopAcquisition();
    // Stops the acquisition and the stream; the buffers and their contents stay. Never from a
    // frame handler (it waits for the stream thread).
    // tellCamera false: the camera is gone, only the host side is released.
    int32_t Stop(bool tellCamera = true);
    bool Streaming() const { return stream_ != nullptr; }
    void Requeue(int32_t index);
    // Buffers the stream reported lost or incomplete, and those the camera could not fill in
    // time, since Start.
    uint64_t FailedBuffers() const;
    void ReleaseBuffers();

    // Gives the camera a persistent IPv4 configuration (address, mask, gateway), taken at its
    // next start. 0 or -1 with LastError().
    int32_t SetPersistentIp(const QString& address, const QString& mask, const QString& gateway);
    int32_t GetPersistentIp(QString& address, QString& mask, QString& gateway);

    struct Impl;

private:
    GenieDevice() = default;
    std::unique_ptr<Impl> impl_;
    std::vector<void*> buffers_; // ArvBuffer*, referenced
    void* stream_ = nullptr;     // ArvStream*
    QString lastError_;
};

} // namespace genie
