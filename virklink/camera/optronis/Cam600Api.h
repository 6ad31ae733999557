#pragma once
// The C interface of the Optronis client library (libcam600.so) as this application uses it.
// The library is an outside kit loaded at run time (TCCLibrary); this header only names its
// entry points, the argument order the host passes and the results it relies on. Both the host
// and the simulated library (sim/) are built against it.
//
// Every call names the camera by its node index, always the last argument. "Status" results
// are 0 on success, anything else a failure. Pixel buffers carry no size: the caller provides
// room for a whole frame of the current size (width x height, times 3 for a processed colour
// live frame). Text buffers are CAM600_TEXT_BYTES long and come back nul-terminated.

#ifdef __cplusplus
extern "C" {
#endif

#define CAM600_TEXT_BYTES 50

// Network and camera list.
int CAM_InitGigE(void);      // non-zero: no camera network
int CAM_GetNumCameras(void); // cameras found
int CAM_AutoScanGigE(void);
int CAM_Initialize(int mode, int node); // mode 1
int CAM_Reset(int node);                // forgets every recording, restores the defaults
int CAM_EnableFPNAutoCalibration(int on, int node);

// Identity.
int CAM_GetCameraType(int node);
int CAM_GetSensorColor(int node); // 1 colour sensor
int CAM_GetCameraIP(char* text, int node);
int CAM_SetCameraIP(const char* text, int node);
int CAM_GetSerialNumber(char* text, int node);
int CAM_Ext_GetSensorSizeListNumber(int node);
int CAM_Ext_GetSensorSizeListEntry(int* width, int* height, int* fps, int index, int node);

// Sensor settings.
int CAM_GetSensorSpeed(int node); // frames per second
int CAM_SetSensorSpeed(int fps, int node);
int CAM_GetSensorExposure(int node); // microseconds
int CAM_SetSensorExposure(int microseconds, int node);
int CAM_GetSensorSensitivity(int node); // 1, 2 or 4
int CAM_SetSensorSensitivity(int value, int node);
int CAM_GetSensorSize(int* width, int* height, int reserved, int node);
int CAM_SetSensorSize(int width, int height, int node);
int CAM_SetSensorSynchro(int on, int node);
int CAM_ResetWhiteBalance(int node);
int CAM_SetWhiteBalanceL(int red, int green, int blue, int node);

// Live video: armed 0 live view, 1 armed. CAM_GetFrame: raw 0 a processed frame (3 bytes per
// pixel blue, green, red for colour sensors, 1 for mono), raw 1 the sensor's bytes (1 per
// pixel); 2 when live video is not running. Rows come bottom row first.
int CAM_LiveStart(int armed, int node);
int CAM_LiveStop(int node);
int CAM_GetFrame(unsigned char* pixels, int raw, int node);

// Recording into camera memory (the frame grabber, "FG").
int CAM_FG_GetAcquisitionMode(int* mode, int* sequences, int node); // mode 1: several sequences
int CAM_FG_SetAcquisitionMode(int mode, int sequences, int node);
int CAM_FG_SetCurrentSequence(int index, int node);
int CAM_FG_IsSequenceThere(int index, int node); // index -1: the current one; 0 = held
int CAM_FG_GetMaxFrames(int node);
// frames, pretrigger: of the current sequence's recording (or of the next when none is held).
int CAM_FG_GetParam(int* frames, int* width, int* height, int* fps, int* shutter, int* preTrigger,
                    int* spare1, int* spare2, int* spare3, int* spare4, int* spare5, int* spare6, int node);
int CAM_FG_Setup(int frames, int mode, int preTrigger, int node); // mode 2
int CAM_FG_EnableForceSoftTrigger(int on, int node);
int CAM_FG_RecordStart(int node);
int CAM_FG_RecordStop(int node);
int CAM_FG_AbortRecord(int node);
int CAM_FG_SoftTrigger(int node);
// Recorder status codes: 8, 64, 128 armed; 256, 392 recording; 32, 168 recorded; 2 busy.
int CAM_FG_GetStatus(int node);
// Memory frame `index` of the current sequence, 1 byte per pixel, bottom row first.
int CAM_FG_GetFrame(unsigned char* pixels, int index, int a, int b, int c, int node);
int CAM_PlayStart(int node);
int CAM_PlayStop(int node);

#ifdef __cplusplus
}
#endif
