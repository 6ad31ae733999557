/*
 * Classifies a record item. Anything that is not a TAnyCamera counts as an opened file and is told
 * apart by its status. A live camera's kind comes from the family name of its model code, and VIRK
 * is the fallback for any family that is neither Genie nor Optronis.
 */
#include "virklink/record/RecordItemKind.h"

#include "virklink/camera/CameraModels.h"
#include "virklink/camera/TAnyCamera.h"

TRecordItemKind RecordItemKindOf(const TBaseCamera& item) {
    if (dynamic_cast<const TAnyCamera*>(&item) == nullptr)
        return item.Status.State == csAviFile ? TRecordItemKind::AviFile : TRecordItemKind::KyfFile;
    const QString family = LookupCameraModel(item.Identity.ModelCode).Family;
    if (family.startsWith(QLatin1String("Genie")))
        return TRecordItemKind::GenieCamera;
    if (family.startsWith(QLatin1String("Optronis")))
        return TRecordItemKind::OptronisCamera;
    return TRecordItemKind::VirkCamera;
}

bool IsFileKind(TRecordItemKind kind) {
    return kind == TRecordItemKind::KyfFile || kind == TRecordItemKind::AviFile;
}

bool IsVirk512(const TBaseCamera& item) {
    return RecordItemKindOf(item) == TRecordItemKind::VirkCamera &&
           item.Identity.ModelCode != QLatin1String("13");
}
