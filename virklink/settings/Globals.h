#pragma once
// The application's process-wide settings record and logs. Load the record once on the GUI
// thread before any window is created (TVIRKRegistry::Load); read it from anywhere after.

#include "virklink/settings/FileHelpers.h"
#include "virklink/settings/LogHelpers.h"
#include "virklink/settings/TVIRKRegistry.h"
#include "virklink/settings/VirkLogs.h"

TVIRKRegistry& VIRKRegistry();
TVIRKLogs& VIRKLogs();
