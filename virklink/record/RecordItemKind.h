#pragma once
// The kinds of item the record workflow tells apart: the three camera families and the two
// kinds of opened file. The enabling rules, the record controls and the menus depend on it.

#include <cstdint>

class TBaseCamera;

enum class TRecordItemKind { VirkCamera, GenieCamera, OptronisCamera, KyfFile, AviFile };

// Files by their fixed status (10 KYF, 11 AVI); live cameras by the family of their model code
// (Genie "20".."22", Optronis "31".."36", every other code a VIRK camera).
TRecordItemKind RecordItemKindOf(const TBaseCamera& item);

bool IsFileKind(TRecordItemKind kind);

// A VIRK camera with the 512 x 512 sensor (any model code but "13").
bool IsVirk512(const TBaseCamera& item);
