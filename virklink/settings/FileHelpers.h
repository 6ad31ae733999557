#pragma once
// Small file-name and capacity helpers used across the application.

#include <QString>

#include <cstdint>

// Replaces `path` (whose last four characters are an extension with its dot, e.g. ".kyf")
// by base + "_" + a counter of at least four digits + extension, counting from 0 until no
// such file exists: clip.kyf -> clip_0000.kyf, then clip_0001.kyf. A path without such an
// extension gets the counter at its end.
void MakeFileNameUnique(QString& path);

// True when the file system holding `folder` (the current folder when empty) has at least
// `bytes` bytes available to this user.
bool EnoughDiskSpace(int64_t bytes, const QString& folder = QString());

// round(1 000 000 / fps) microseconds; a rate of 0 (or below) counts as 500.
int32_t FramePeriodUs(int32_t fps);
