#pragma once
// File names and texts of the download of camera recordings into KYF files.

#include <QString>

#include <cstdint>

namespace review {

// One camera's file of a download of all cameras: the chosen path without its extension + "_" +
// the camera's nickname + ".kyf"; numbered (clip_cam1_0000.kyf ...) when that name is taken.
// Folder separators and parent references in the nickname are replaced.
QString AllCamerasFileName(const QString& chosen, const QString& nickname);
// Segment `segment` of a download of all segments: path without extension + "[S" i "]" + ".kyf".
QString SegmentFileName(const QString& path, int segment);
// The estimated size in whole MB: width x height x (end - start) + sensor width x height + 216
// bytes, divided by 1024 twice.
int64_t DownloadSizeMB(int width, int height, int32_t start, int32_t end, int sensorWidth, int sensorHeight);
// "Saving ..." + file + " : " + percent + "% : " + MB done + " of " + total + " MB : " + rate + " MB/s".
QString DownloadProgressText(const QString& file, int percent, int64_t totalMB, double rateMBs);

} // namespace review
