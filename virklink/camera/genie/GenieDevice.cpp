/*
 * Wraps one Aravis camera: opening it by id or address, reading and writing features with any
 * GError turned into lastError_ and -1, owning a ring of frame buffers, and streaming into them.
 * The calls go in the order Open, CreateBuffers, Start with a frame handler, Requeue for each
 * buffer the handler kept, then Stop; CreateBuffers and Start refuse while a stream runs.
 * OnNewBuffer runs on the stream's thread and shares Impl with the owner. In Impl, active decides
 * whether buffers reach the handler, streamMutex guards stream_ against Requeue, and failed counts
 * incomplete buffers. Control loss reaches the owner's LostHandler under lostMutex.
 */
#include "virklink/camera/genie/GenieDevice.h"

// Qt's "signals" keyword would rename a field of GLib's headers.
#pragma push_macro("signals")
#undef signals
#include <arv.h>
#pragma pop_macro("signals")

#include <QStringList>

#include <atomic>
#include <mutex>
#include <unistd.h>

namespace genie {

// Aravis callbacks get a raw pointer to this. It has to outlive the stream and the control-lost
// connection, and the destructor ends both before the camera goes.
struct GenieDevice::Impl {
    ArvCamera* camera = nullptr;
    ArvDevice* device = nullptr;
    gulong lostSignal = 0;
    FrameHandler handler;
    LostHandler lost;
    std::mutex lostMutex; // the heartbeat thread calls `lost` while the owner may replace it
    // Cleared before the stream is released, so a callback already running drops its buffer
    // instead of passing it on.
    std::atomic<bool> active{false};
    std::mutex streamMutex; // guards the stream pointer against Requeue while Stop releases it
    // Incomplete buffers that OnNewBuffer saw. Stop raises it to the stream's own failure plus
    // underrun count.
    std::atomic<uint64_t> failed{0};
};

namespace {

// Takes the message and clears the error, so the same GError pointer can be used again. A null
// error gives a fixed text.
QString TakeError(GError*& error) {
    QString text = error != nullptr ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    return text;
}

QString Text(const char* text) {
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

// Pops at most one buffer for each signal. The index is the user data that CreateBuffers stored.
// Both timestamps are divided from nanoseconds to microseconds, and the host's timestamp is used
// when the camera gives 0. Incomplete buffers still reach the handler, with Complete false.
void OnNewBuffer(ArvStream* stream, gpointer data) {
    auto* impl = static_cast<GenieDevice::Impl*>(data);
    ArvBuffer* buffer = arv_stream_try_pop_buffer(stream);
    if (buffer == nullptr)
        return;
    if (!impl->active.load()) {
        // Stopped: the buffer goes back to no queue, so nothing the stream still receives lands
        // on a recorded frame. Our own reference keeps it.
        g_object_unref(buffer);
        return;
    }
    StreamFrame frame;
    frame.Index = static_cast<int32_t>(reinterpret_cast<intptr_t>(arv_buffer_get_user_data(buffer)));
    frame.Complete = arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS;
    if (!frame.Complete)
        impl->failed.fetch_add(1);
    std::size_t size = 0;
    frame.Data = static_cast<const uint8_t*>(arv_buffer_get_data(buffer, &size));
    frame.Size = size;
    frame.TimestampUs = static_cast<int64_t>(arv_buffer_get_timestamp(buffer) / 1000);
    if (frame.TimestampUs == 0)
        frame.TimestampUs = static_cast<int64_t>(arv_buffer_get_system_timestamp(buffer) / 1000);
    // A handler that returns true keeps the buffer out of the stream until Requeue. A false
    // answer, or no handler at all, sends the buffer straight back to the stream.
    bool kept = false;
    if (impl->handler)
        kept = impl->handler(frame);
    // Popping handed over the stream's reference. Dropping it leaves only the reference held in
    // buffers_, and Requeue adds a fresh one later.
    if (kept)
        g_object_unref(buffer); // Requeue pushes it back with a reference of its own
    else
        arv_stream_push_buffer(stream, buffer);
}

// Runs on the thread that notices the lost link. The mutex stops SetLostHandler from swapping the
// handler during the call.
void OnControlLost(ArvDevice*, gpointer data) {
    auto* impl = static_cast<GenieDevice::Impl*>(data);
    std::lock_guard lock(impl->lostMutex);
    if (impl->lost)
        impl->lost();
}

} // namespace

// Refreshes Aravis's device list, then keeps only GigE Vision and Fake devices, in Aravis's order.
// Null strings become empty QStrings.
std::vector<DeviceEntry> DiscoverDevices() {
    arv_update_device_list();
    std::vector<DeviceEntry> out;
    const unsigned count = arv_get_n_devices();
    for (unsigned i = 0; i < count; ++i) {
        const QString protocol = Text(arv_get_device_protocol(i));
        if (protocol != QLatin1String("GigEVision") && protocol != QLatin1String("Fake"))
            continue;
        out.push_back({Text(arv_get_device_id(i)), Text(arv_get_device_model(i)),
                       Text(arv_get_device_serial_nbr(i)), Text(arv_get_device_address(i)),
                       Text(arv_get_device_physical_id(i))});
    }
    return out;
}

bool IsIpv4Address(const QString& text) {
    // Four decimal numbers of up to three digits, each at most 255; no shorthand forms.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

// Empty text becomes a null name, which Aravis takes as the first camera it finds. On failure,
// error receives the message and the result is null. The control-lost handler gets the Impl, which
// lives as long as the returned object.
std::unique_ptr<GenieDevice> GenieDevice::Open(const QString& idOrAddress, QString& error) {
    GError* gerror = nullptr;
    const QByteArray name = idOrAddress.toUtf8();
    ArvCamera* camera = arv_camera_new(name.isEmpty() ? nullptr : name.constData(), &gerror);
    if (camera == nullptr) {
        error = TakeError(gerror);
        return nullptr;
    }
    std::unique_ptr<GenieDevice> device(new GenieDevice);
    device->impl_ = std::make_unique<Impl>();
    device->impl_->camera = camera;
    device->impl_->device = arv_camera_get_device(camera);
    device->impl_->lostSignal = g_signal_connect(device->impl_->device, "control-lost",
                                                 G_CALLBACK(OnControlLost), device->impl_.get());
    if (arv_camera_is_gv_device(camera)) {
        // Loopback and most links carry jumbo frames badly; the camera and host agree on a size.
        arv_camera_gv_auto_packet_size(camera, &gerror);
        // A failed packet size negotiation is ignored, and the camera stays open with its current
        // packet size.
        g_clear_error(&gerror);
    }
    return device;
}

// Stops any stream before dropping the buffers. The signal is disconnected from the device
// pointer, which was only borrowed from the camera, so only the camera is released.
GenieDevice::~GenieDevice() {
    Stop();
    ReleaseBuffers();
    if (impl_ && impl_->camera != nullptr) {
        if (impl_->lostSignal != 0)
            g_signal_handler_disconnect(impl_->device, impl_->lostSignal);
        g_object_unref(impl_->camera);
    }
}

// The error is cleared and only the answer is kept. The feature accessors check this first, so a
// missing name reads as "no feature" in lastError_.
bool GenieDevice::Has(const char* feature) const {
    GError* error = nullptr;
    const bool has = arv_device_is_feature_available(impl_->device, feature, &error);
    g_clear_error(&error);
    return has;
}

// Declares error, runs the expression, then returns: -1 with the message in lastError_, or 0.
// Because it declares a local and returns, it must be the last statement and can be used only once
// per function.
#define GENIE_CALL(expression)                                                                               \
    GError* error = nullptr;                                                                                 \
    expression;                                                                                              \
    if (error != nullptr) {                                                                                  \
        lastError_ = TakeError(error);                                                                       \
        return -1;                                                                                           \
    }                                                                                                        \
    return 0

// value is written only on success. The other getters keep the same rule.
int32_t GenieDevice::GetInteger(const char* feature, int64_t& value) {
    if (!Has(feature)) {
        lastError_ = QStringLiteral("no feature ") + QLatin1String(feature);
        return -1;
    }
    GError* error = nullptr;
    const gint64 v = arv_device_get_integer_feature_value(impl_->device, feature, &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    value = v;
    return 0;
}

int32_t GenieDevice::SetInteger(const char* feature, int64_t value) {
    if (!Has(feature)) {
        lastError_ = QStringLiteral("no feature ") + QLatin1String(feature);
        return -1;
    }
    GENIE_CALL(arv_device_set_integer_feature_value(impl_->device, feature, value, &error));
}

int32_t GenieDevice::GetFloat(const char* feature, double& value) {
    if (!Has(feature)) {
        lastError_ = QStringLiteral("no feature ") + QLatin1String(feature);
        return -1;
    }
    GError* error = nullptr;
    const double v = arv_device_get_float_feature_value(impl_->device, feature, &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    value = v;
    return 0;
}

int32_t GenieDevice::SetFloat(const char* feature, double value) {
    if (!Has(feature)) {
        lastError_ = QStringLiteral("no feature ") + QLatin1String(feature);
        return -1;
    }
    GENIE_CALL(arv_device_set_float_feature_value(impl_->device, feature, value, &error));
}

int32_t GenieDevice::GetString(const char* feature, QString& value) {
    if (!Has(feature)) {
        lastError_ = QStringLiteral("no feature ") + QLatin1String(feature);
        return -1;
    }
    GError* error = nullptr;
    const char* v = arv_device_get_string_feature_value(impl_->device, feature, &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    value = Text(v);
    return 0;
}

int32_t GenieDevice::SetString(const char* feature, const QString& value) {
    if (!Has(feature)) {
        lastError_ = QStringLiteral("no feature ") + QLatin1String(feature);
        return -1;
    }
    const QByteArray bytes = value.toUtf8();
    GENIE_CALL(arv_device_set_string_feature_value(impl_->device, feature, bytes.constData(), &error));
}

int32_t GenieDevice::Execute(const char* command) {
    if (!Has(command)) {
        lastError_ = QStringLiteral("no feature ") + QLatin1String(command);
        return -1;
    }
    GENIE_CALL(arv_device_execute_command(impl_->device, command, &error));
}

// These camera-level calls skip the Has check, so a missing feature shows up only as the Aravis
// error.
int32_t GenieDevice::GetFrameRate(double& fps) {
    GENIE_CALL(fps = arv_camera_get_frame_rate(impl_->camera, &error));
}

int32_t GenieDevice::SetFrameRate(double fps) {
    GENIE_CALL(arv_camera_set_frame_rate(impl_->camera, fps, &error));
}

int32_t GenieDevice::GetExposureUs(double& us) {
    GENIE_CALL(us = arv_camera_get_exposure_time(impl_->camera, &error));
}

int32_t GenieDevice::SetExposureUs(double us) {
    GENIE_CALL(arv_camera_set_exposure_time(impl_->camera, us, &error));
}

int32_t GenieDevice::GetGain(double& gain) {
    GENIE_CALL(gain = arv_camera_get_gain(impl_->camera, &error));
}

int32_t GenieDevice::SetGain(double gain) {
    GENIE_CALL(arv_camera_set_gain(impl_->camera, gain, &error));
}

int32_t GenieDevice::SetRegion(int32_t x, int32_t y, int32_t width, int32_t height) {
    GENIE_CALL(arv_camera_set_region(impl_->camera, x, y, width, height, &error));
}

// The outputs are written only when the call succeeded, through gint temporaries.
int32_t GenieDevice::GetRegion(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    gint gx = 0, gy = 0, gw = 0, gh = 0;
    GError* error = nullptr;
    arv_camera_get_region(impl_->camera, &gx, &gy, &gw, &gh, &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    x = gx;
    y = gy;
    width = gw;
    height = gh;
    return 0;
}

int32_t GenieDevice::SensorSize(int32_t& width, int32_t& height) {
    gint w = 0, h = 0;
    GError* error = nullptr;
    arv_camera_get_sensor_size(impl_->camera, &w, &h, &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    width = w;
    height = h;
    return 0;
}

// Any error is cleared, so a format that cannot be read gives empty text and false. Only the
// leading Bayer is tested.
bool GenieDevice::HasBayerFormat() const {
    QString format;
    GError* error = nullptr;
    const char* text = arv_camera_get_pixel_format_as_string(impl_->camera, &error);
    g_clear_error(&error);
    format = Text(text);
    return format.startsWith(QLatin1String("Bayer"));
}

// As in DeviceId, a failed read gives an empty string and the error is dropped.
QString GenieDevice::ModelName() const {
    GError* error = nullptr;
    QString name = Text(arv_camera_get_model_name(impl_->camera, &error));
    g_clear_error(&error);
    return name;
}

QString GenieDevice::DeviceId() const {
    GError* error = nullptr;
    QString id = Text(arv_camera_get_device_id(impl_->camera, &error));
    g_clear_error(&error);
    return id;
}

// Empty for a device that is not GigE Vision, or whose address is not an internet socket address.
// The text from GLib is copied and then freed.
QString GenieDevice::Address() const {
    if (!ARV_IS_GV_DEVICE(impl_->device))
        return {};
    GSocketAddress* address = arv_gv_device_get_device_address(ARV_GV_DEVICE(impl_->device));
    if (address == nullptr || !G_IS_INET_SOCKET_ADDRESS(address))
        return {};
    GInetAddress* inet = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address));
    gchar* text = g_inet_address_to_string(inet);
    QString out = Text(text);
    g_free(text);
    return out;
}

// Tries GevMACAddress, then DeviceMACAddress, and the first readable one is used. Its low 48 bits
// are printed from the top byte down as lowercase hex pairs, so 0x0011223344AA gives
// 00:11:22:33:44:aa. The result is empty when neither can be read.
QString GenieDevice::PhysicalId() const {
    QString mac;
    for (const char* feature : {"GevMACAddress", "DeviceMACAddress"}) {
        if (!Has(feature))
            continue;
        GError* error = nullptr;
        const gint64 v = arv_device_get_integer_feature_value(impl_->device, feature, &error);
        if (error != nullptr) {
            g_clear_error(&error);
            continue;
        }
        for (int byte = 5; byte >= 0; --byte)
            mac += QStringLiteral("%1%2")
                       .arg((v >> (8 * byte)) & 0xff, 2, 16, QLatin1Char('0'))
                       .arg(byte > 0 ? QStringLiteral(":") : QString());
        return mac;
    }
    return {};
}

void GenieDevice::SetLostHandler(LostHandler handler) {
    std::lock_guard lock(impl_->lostMutex);
    impl_->lost = std::move(handler);
}

// Refused while streaming, because the stream still holds the current buffers. Each buffer gets
// the camera's payload size and carries its ring index as user data, which OnNewBuffer turns into
// StreamFrame::Index. A clamp still returns 0, with a note in lastError_. A failed allocation
// returns -1 and keeps the buffers already made.
int32_t GenieDevice::CreateBuffers(int32_t bufferCount) {
    if (stream_ != nullptr) {
        lastError_ = QStringLiteral("the stream is running");
        return -1;
    }
    ReleaseBuffers();
    GError* error = nullptr;
    const guint payload = arv_camera_get_payload(impl_->camera, &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    // Host memory bounds the ring: an allocation Aravis cannot make ends the process, so the
    // ring takes at most half of the memory the system has free.
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0 && payload > 0) {
        // For example, 2,000,000,000 free bytes and a 1,000,000-byte payload give a limit of 1000.
        // An even limit is lowered by one, so the ring gets 999 buffers, and a limit of 0 becomes
        // 1. Requests at or below the limit are left as they are.
        const auto limit = static_cast<int64_t>(pages) * pageSize / 2 / payload;
        if (bufferCount > limit) {
            bufferCount = static_cast<int32_t>(std::max<int64_t>(limit % 2 == 0 ? limit - 1 : limit, 1));
            lastError_ = QStringLiteral("buffers limited to ") + QString::number(bufferCount) +
                         QStringLiteral(" by the free host memory");
        }
    }
    buffers_.reserve(static_cast<std::size_t>(std::max(bufferCount, 0)));
    for (int32_t i = 0; i < bufferCount; ++i) {
        ArvBuffer* buffer =
            arv_buffer_new_full(payload, nullptr, reinterpret_cast<gpointer>(intptr_t{i}), nullptr);
        if (buffer == nullptr) {
            lastError_ = QStringLiteral("out of memory at buffer ") + QString::number(i);
            return -1;
        }
        buffers_.push_back(buffer);
    }
    return 0;
}

// Reads a ring buffer by index without touching the stream. data points into the buffer, so it is
// valid only while the buffers are held. Returns false for an index out of range or a buffer
// without data.
bool GenieDevice::ReadBuffer(int32_t index, const uint8_t*& data, std::size_t& size,
                             int64_t& timestampUs) const {
    if (index < 0 || index >= BufferCount())
        return false;
    auto* buffer = static_cast<ArvBuffer*>(buffers_[static_cast<std::size_t>(index)]);
    data = static_cast<const uint8_t*>(arv_buffer_get_data(buffer, &size));
    timestampUs = static_cast<int64_t>(arv_buffer_get_timestamp(buffer) / 1000);
    if (timestampUs == 0)
        timestampUs = static_cast<int64_t>(arv_buffer_get_system_timestamp(buffer) / 1000);
    return data != nullptr;
}

// Needs buffers and no running stream. stream_ is published under the mutex before active is set
// and signals are turned on, so a Requeue from the first handler call finds the stream.
int32_t GenieDevice::Start(FrameHandler handler) {
    if (stream_ != nullptr) {
        lastError_ = QStringLiteral("the stream is running");
        return -1;
    }
    if (buffers_.empty()) {
        lastError_ = QStringLiteral("no buffers");
        return -1;
    }
    GError* error = nullptr;
    ArvStream* stream = arv_camera_create_stream(impl_->camera, nullptr, nullptr, &error);
    if (stream == nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    impl_->handler = std::move(handler);
    impl_->failed = 0;
    for (void* buffer : buffers_) {
        g_object_ref(buffer); // the stream takes one reference, ours stays
        arv_stream_push_buffer(stream, static_cast<ArvBuffer*>(buffer));
    }
    g_signal_connect(stream, "new-buffer", G_CALLBACK(OnNewBuffer), impl_.get());
    {
        std::lock_guard lock(impl_->streamMutex);
        stream_ = stream;
    }
    impl_->active = true;
    arv_stream_set_emit_signals(stream, TRUE);
    // A failure to set continuous mode is ignored. Only a failed start undoes the stream, through
    // Stop.
    arv_camera_set_acquisition_mode(impl_->camera, ARV_ACQUISITION_MODE_CONTINUOUS, &error);
    g_clear_error(&error);
    arv_camera_start_acquisition(impl_->camera, &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        Stop();
        return -1;
    }
    return 0;
}

// Stops the camera and turns new buffers away, but keeps the stream, the queued buffers and the
// handler; Stop must still run to release them.
int32_t GenieDevice::StopAcquisition() {
    impl_->active = false;
    GError* error = nullptr;
    arv_camera_stop_acquisition(impl_->camera, &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    return 0;
}

// Returns 0 when nothing is streaming. stream_ is cleared under the mutex, so a Requeue running at
// the same time either finishes first or sees no stream.
int32_t GenieDevice::Stop(bool tellCamera) {
    if (!impl_ || stream_ == nullptr)
        return 0;
    GError* error = nullptr;
    int32_t status = 0;
    if (tellCamera)
        arv_camera_stop_acquisition(impl_->camera, &error);
    if (error != nullptr) {
        // A camera that is gone cannot be told to stop; the stream is released all the same.
        lastError_ = TakeError(error);
        status = -1;
    }
    impl_->active = false;
    ArvStream* stream = nullptr;
    {
        std::lock_guard lock(impl_->streamMutex);
        stream = static_cast<ArvStream*>(stream_);
        stream_ = nullptr;
    }
    arv_stream_set_emit_signals(stream, FALSE);
    guint64 completed = 0, failures = 0, underruns = 0;
    // The final statistics go into failed before the stream is released, so FailedBuffers still
    // reports them after Stop.
    arv_stream_get_statistics(stream, &completed, &failures, &underruns);
    impl_->failed = std::max<uint64_t>(impl_->failed.load(), failures + underruns);
    // Ends the stream thread: no handler runs after this.
    g_object_unref(stream);
    impl_->handler = nullptr;
    return status;
}

// Gives the stream a new reference to a buffer the handler kept. The call is ignored when stopped
// or for a bad index, and the buffer then stays only in buffers_.
void GenieDevice::Requeue(int32_t index) {
    std::lock_guard lock(impl_->streamMutex);
    if (stream_ == nullptr || index < 0 || index >= BufferCount())
        return;
    auto* buffer = static_cast<ArvBuffer*>(buffers_[static_cast<std::size_t>(index)]);
    g_object_ref(buffer);
    arv_stream_push_buffer(static_cast<ArvStream*>(stream_), buffer);
}

// While streaming, this is the higher of the counted incomplete buffers and the stream's failures
// plus underruns; after Stop, it is the value Stop stored.
uint64_t GenieDevice::FailedBuffers() const {
    uint64_t failed = impl_->failed.load();
    std::lock_guard lock(impl_->streamMutex);
    if (stream_ != nullptr) {
        guint64 completed = 0, failures = 0, underruns = 0;
        arv_stream_get_statistics(static_cast<ArvStream*>(stream_), &completed, &failures, &underruns);
        failed = std::max<uint64_t>(failed, failures + underruns);
    }
    return failed;
}

// Drops only the references held in buffers_. Any reference a stream still holds keeps that buffer
// alive.
void GenieDevice::ReleaseBuffers() {
    for (void* buffer : buffers_)
        g_object_unref(buffer);
    buffers_.clear();
}

// All three texts must pass IsIpv4Address before the camera is touched. The addresses are written
// first and the configuration mode is switched after, and either Aravis error returns -1.
int32_t GenieDevice::SetPersistentIp(const QString& address, const QString& mask, const QString& gateway) {
    if (!IsIpv4Address(address) || !IsIpv4Address(mask) || !IsIpv4Address(gateway)) {
        lastError_ = QStringLiteral("not an IPv4 address");
        return -1;
    }
    if (!arv_camera_is_gv_device(impl_->camera)) {
        lastError_ = QStringLiteral("not a GigE Vision camera");
        return -1;
    }
    const QByteArray a = address.toLatin1(), m = mask.toLatin1(), g = gateway.toLatin1();
    GError* error = nullptr;
    arv_camera_gv_set_persistent_ip_from_string(impl_->camera, a.constData(), m.constData(), g.constData(),
                                                &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    arv_camera_gv_set_ip_configuration_mode(impl_->camera, ARV_GV_IP_CONFIGURATION_MODE_PERSISTENT_IP,
                                            &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    return 0;
}

// Each returned GLib object may be null. Non-null ones are turned into text and then released.
int32_t GenieDevice::GetPersistentIp(QString& address, QString& mask, QString& gateway) {
    if (!arv_camera_is_gv_device(impl_->camera)) {
        lastError_ = QStringLiteral("not a GigE Vision camera");
        return -1;
    }
    GInetAddress* ip = nullptr;
    GInetAddressMask* netmask = nullptr;
    GInetAddress* gw = nullptr;
    GError* error = nullptr;
    arv_camera_gv_get_persistent_ip(impl_->camera, &ip, &netmask, &gw, &error);
    if (error != nullptr) {
        lastError_ = TakeError(error);
        return -1;
    }
    const auto text = [](gchar* t) {
        QString out = Text(t);
        g_free(t);
        return out;
    };
    address = ip != nullptr ? text(g_inet_address_to_string(ip)) : QString();
    mask = netmask != nullptr ? text(g_inet_address_mask_to_string(netmask)) : QString();
    gateway = gw != nullptr ? text(g_inet_address_to_string(gw)) : QString();
    for (gpointer object : {gpointer(ip), gpointer(netmask), gpointer(gw)})
        if (object != nullptr)
            g_object_unref(object);
    return 0;
}

} // namespace genie
