// Entry point of libvidhost.so: the driver object is put together here, with the transports the
// environment chooses (VIRK_TRANSPORT, VIRK_SIM_DIR).
#include "vidhost/CKyDrv.h"
#include "vidhost/IKyDrv.h"
#include "vidhost/TransportsFromEnvironment.h"

extern "C" __attribute__((visibility("default"))) vidhost::IKyDrv* Vidhost_CreateKyDrv() {
    try {
        return new vidhost::CKyDrv(vidhost::transportsFromEnvironment());
    } catch (...) {
        return nullptr; // an object that cannot be built (no memory) is reported as none
    }
}

extern "C" __attribute__((visibility("default"))) std::int32_t
Vidhost_GetSaveJobReport(vidhost::IKyDrv* driver, std::int32_t camId, vidhost::SaveJobReport* report) {
    auto* kyDrv = dynamic_cast<vidhost::CKyDrv*>(driver);
    if (kyDrv == nullptr || report == nullptr) {
        return -1;
    }
    return kyDrv->saveJobReport(camId, *report) ? 0 : -1;
}
