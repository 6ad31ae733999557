#pragma once

namespace brisa {

// Camera state as reported by GetStatus.
enum CameraState : int { kReady = 0, kView = 1, kArm = 2, kRec = 3, kRecd = 4 };

} // namespace brisa
