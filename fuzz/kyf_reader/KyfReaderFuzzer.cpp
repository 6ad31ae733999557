// The KYF reader on arbitrary bytes: it must never crash, must explain every rejection, and
// must not allocate more than the input justifies (libFuzzer's -malloc_limit_mb catches that).
#include "common/kyf/KyfReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestryl::kyf::KyfReader reader;
    if (!reader.open(kestryl::kyf::memorySource(data, size))) {
        if (reader.error().empty()) {
            std::abort(); // a rejection without a reason
        }
        return 0;
    }
    const auto& info = reader.info();
    if (info.settings.size() + info.hostData.size() + info.segment.record.size() > size) {
        std::abort();
    }
    std::vector<std::uint8_t> bytes;
    reader.readBlackReference(bytes);
    if (info.frameCount > 0) {
        reader.readFrame(info.segment.firstFrame, bytes);
        reader.readFrame(info.segment.firstFrame + info.frameCount - 1, bytes);
    }
    reader.verifyChecksums();
    return 0;
}
