// `virkctl call`: every IKyDrv method reachable by name, with integer, file, date and text
// arguments given as command-line words.
#pragma once

#include "vidhost/IKyDrv.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace virkctl {

enum class ParamKind {
    Value,    // int32/uint32 in
    Out,      // int32* out
    InOut,    // int32* the caller fills and the driver may change (may be backed by a buffer)
    IntsOut,  // int32 array out
    BytesIn,  // const uint8_t*: read from a file
    BytesOut, // uint8_t*: written to --out or shown in hex
    DateIn,   // const uint16_t[4]: "a,b,c,d"
    DateOut,  // uint16_t[4]
    TextIn,   // const char*
    TextOut,  // char* buffer
    Sink,     // the event sink (virkctl's own printer)
};

struct ParamSpec {
    std::string name;
    ParamKind kind = ParamKind::Value;
    bool isUnsigned = false; // a Value of type uint32 (all other integers are int32)
    std::string sizeFrom;    // parameter whose value sizes the buffer ("" when fixed or none)
    std::int32_t fixedSize = 0;
};

// Storage for one argument during a call.
struct CallSlot {
    std::int64_t value = 0;
    std::vector<std::int32_t> ints;
    std::vector<std::uint8_t> bytes;
    std::uint16_t words[4] = {};
    std::string text;
    vidhost::INotifySink* sink = nullptr;
};

struct MethodSpec {
    std::int32_t id = 0;
    std::string name;
    std::vector<ParamSpec> params;
    std::function<vidhost::HRESULT(vidhost::IKyDrv&, std::vector<CallSlot>&)> invoke;

    // Whether the positional words of `virkctl call` include this parameter.
    static bool takesWord(ParamKind kind);
    // "nCamId nSegId nFps" - the words the method expects.
    std::string usage() const;
    bool takesCamera() const { return !params.empty() && params.front().name == "nCamId"; }
};

// Largest buffer a call may ask for; larger sizes are refused rather than allocated.
inline constexpr std::int64_t kMaxCallBuffer = 64ll * 1024 * 1024;

// All 89 methods, in interface order.
const std::vector<MethodSpec>& methodTable();
// By name: "VIRK_GetFps", "GetFps" or the dispatch id ("6"); case does not matter. Null if none.
const MethodSpec* findMethod(std::string_view name);

// Makes the call: parses `words` into the method's inputs, calls it and returns the HRESULT,
// p_nStatus and every out-argument. Buffers go to `outFile` when it is given. Throws CliError
// on bad words, unreadable files or buffer sizes beyond kMaxCallBuffer.
nlohmann::ordered_json callMethod(vidhost::IKyDrv& driver, const MethodSpec& method,
                                  const std::vector<std::string>& words, const std::string& outFile,
                                  vidhost::INotifySink* sink);

std::string hresultName(vidhost::HRESULT hr);

} // namespace virkctl
