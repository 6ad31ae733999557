/*
 * Builds a table of driver methods from MethodList.h and calls any of them from command-line
 * words. makeSpec turns each VIRKCTL_METHOD entry into a MethodSpec. It takes each parameter's
 * kind from its C++ type, refines it with the list's token syntax, and stores a lambda that calls
 * the member function with arguments drawn from a vector of CallSlot. callMethod makes three
 * passes over the same slots: it parses the words into values, then sizes and fills every buffer,
 * then invokes the method and turns each output slot back into JSON. The table is built on the
 * first call to methodTable, and a malformed list throws logic_error there.
 */
#include "tools/virkctl/MethodTable.h"

#include "tools/virkctl/CliError.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace virkctl {

using vidhost::HRESULT;
using vidhost::IKyDrv;

namespace {

// Value an out-argument keeps when the driver does not write it.
constexpr std::int32_t kNotWritten = std::numeric_limits<std::int32_t>::min();
// Each of the four date words starts at this value; if all four still hold it after the call, the
// output reads "not written".
constexpr std::uint16_t kWordNotWritten = 0xFFFF;

// A type outside this list fails at compile time through the static_assert. An int32_t pointer
// starts as Out; the list's tokens can turn it into InOut or IntsOut.
template <typename T> constexpr ParamKind kindOf() {
    if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t>) {
        return ParamKind::Value;
    } else if constexpr (std::is_same_v<T, std::int32_t*>) {
        return ParamKind::Out;
    } else if constexpr (std::is_same_v<T, std::uint8_t*>) {
        return ParamKind::BytesOut;
    } else if constexpr (std::is_same_v<T, const std::uint8_t*>) {
        return ParamKind::BytesIn;
    } else if constexpr (std::is_same_v<T, std::uint16_t*>) {
        return ParamKind::DateOut;
    } else if constexpr (std::is_same_v<T, const std::uint16_t*>) {
        return ParamKind::DateIn;
    } else if constexpr (std::is_same_v<T, const char*>) {
        return ParamKind::TextIn;
    } else if constexpr (std::is_same_v<T, char*>) {
        return ParamKind::TextOut;
    } else {
        static_assert(std::is_same_v<T, vidhost::INotifySink*>,
                      "a parameter type the call table cannot pass");
        return ParamKind::Sink;
    }
}

// Values are narrowed from the slot's int64, which parseArgument has already range-checked.
// Pointers aim into the slot's own storage; TextOut reuses the byte buffer and both date kinds use
// the four words.
template <typename T> T argFor(CallSlot& slot) {
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return static_cast<std::int32_t>(slot.value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return static_cast<std::uint32_t>(slot.value);
    } else if constexpr (std::is_same_v<T, std::int32_t*>) {
        return slot.ints.data();
    } else if constexpr (std::is_same_v<T, std::uint8_t*> || std::is_same_v<T, const std::uint8_t*>) {
        return slot.bytes.data();
    } else if constexpr (std::is_same_v<T, std::uint16_t*> || std::is_same_v<T, const std::uint16_t*>) {
        return slot.words;
    } else if constexpr (std::is_same_v<T, const char*>) {
        return slot.text.c_str();
    } else if constexpr (std::is_same_v<T, char*>) {
        return reinterpret_cast<char*>(slot.bytes.data());
    } else {
        return slot.sink;
    }
}

template <typename... A, std::size_t... I>
HRESULT invokeWith(IKyDrv& driver, HRESULT (IKyDrv::*method)(A...), std::vector<CallSlot>& slots,
                   std::index_sequence<I...>) {
    return (driver.*method)(argFor<A>(slots[I])...);
}

std::vector<std::string> splitWords(const char* text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// One "name", "&name", "name[SIZE]" or "name{COUNT}" of the method list.
ParamSpec parseParam(const std::string& token, ParamKind typeKind) {
    ParamSpec param;
    param.kind = typeKind;
    std::string name = token;
    if (!name.empty() && name.front() == '&') {
        if (typeKind != ParamKind::Out) {
            throw std::logic_error("'&' on a parameter that is not an int pointer: " + token);
        }
        param.kind = ParamKind::InOut;
        name.erase(0, 1);
    }
    const std::size_t open = name.find_first_of("[{");
    if (open != std::string::npos) {
        const char close = name[open] == '[' ? ']' : '}';
        if (name.back() != close) {
            throw std::logic_error("bad size in the method list: " + token);
        }
        if (name[open] == '{') {
            if (param.kind != ParamKind::Out) {
                throw std::logic_error("'{COUNT}' on a parameter that is not an int pointer: " + token);
            }
            param.kind = ParamKind::IntsOut;
        }
        const std::string size = name.substr(open + 1, name.size() - open - 2);
        // A size starting with a digit is fixed ("buf[512]" gives 512); anything else names the
        // parameter whose value gives the size at call time.
        if (!size.empty() && std::isdigit(static_cast<unsigned char>(size.front()))) {
            param.fixedSize = std::stoi(size);
        } else {
            param.sizeFrom = size;
        }
        name.erase(open);
    }
    param.name = name;
    return param;
}

template <typename... A>
MethodSpec makeSpec(std::int32_t id, const char* name, HRESULT (IKyDrv::*method)(A...), const char* params) {
    MethodSpec entry;
    entry.id = id;
    entry.name = name;
    const std::vector<std::string> tokens = splitWords(params);
    // The trailing Value keeps the array non-empty for methods without parameters, as C++ forbids
    // zero-length arrays; isUnsigned gets a trailing false for the same reason.
    const ParamKind kinds[] = {kindOf<A>()..., ParamKind::Value};
    // The list must name exactly as many tokens as the method has parameters, or the table cannot
    // be built.
    if (tokens.size() != sizeof...(A)) {
        throw std::logic_error(std::string("the method list names the wrong number of parameters for ") +
                               name);
    }
    const bool isUnsigned[] = {std::is_same_v<A, std::uint32_t>..., false};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        entry.params.push_back(parseParam(tokens[i], kinds[i]));
        entry.params.back().isUnsigned = isUnsigned[i];
    }
    entry.invoke = [method](IKyDrv& driver, std::vector<CallSlot>& slots) {
        return invokeWith(driver, method, slots, std::index_sequence_for<A...>{});
    };
    return entry;
}

// Each VIRKCTL_METHOD line expands to one makeSpec call. A name missing from IKyDrv, or an
// unsupported parameter type, stops compilation; a bad token throws when the table is first built.
std::vector<MethodSpec> buildTable() {
    return {
#define VIRKCTL_METHOD(id, name, params) makeSpec(id, #name, &IKyDrv::name, params),
#include "tools/virkctl/MethodList.h"
#undef VIRKCTL_METHOD
    };
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Decimal or 0x.. hexadecimal with an optional sign, within [minimum, maximum].
std::int64_t parseInteger(const std::string& word, const std::string& what, std::int64_t minimum,
                          std::int64_t maximum, const std::string& expected) {
    // The input is an optional sign, then "0x" as hex only when a digit follows. "-0x10" gives
    // -16, while "0x" alone is parsed as decimal and fails on the 'x'.
    std::string_view digits = word;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // The whole text must be consumed: "12abc", an empty word, and magnitudes beyond uint64 all
    // fail.
    const bool parsed = !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
    // Magnitudes beyond 2^32 are out of every parameter's range; capping them keeps the sign safe.
    const auto capped = static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, std::uint64_t{1} << 33));
    const std::int64_t value = negative ? -capped : capped;
    if (!parsed || value < minimum || value > maximum) {
        throw CliError("invalid value '" + word + "' for " + what + ": " + expected);
    }
    return value;
}

// The value of an integer argument, refused unless it fits the parameter's type as written
// (no wrapping of 2147483648 into a negative int32, no negative uint32).
std::int64_t parseArgument(const std::string& word, const ParamSpec& param) {
    // Unsigned parameters take 0..4294967295; all others take the int32 range.
    if (param.isUnsigned) {
        return parseInteger(word, param.name, 0, std::numeric_limits<std::uint32_t>::max(),
                            "expected an unsigned 32-bit integer from 0 to 4294967295");
    }
    return parseInteger(word, param.name, std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max(),
                        "expected a 32-bit integer from -2147483648 to 2147483647");
}

// The input must be exactly four comma-separated parts, each 0..65535. A fifth part sets count to
// 5 so it fails like too few: "1,2,3" and "1,2,3,4,5" are both refused.
void parseWords(const std::string& word, const std::string& what, std::uint16_t (&words)[4]) {
    std::string item;
    std::istringstream in(word);
    int count = 0;
    while (std::getline(in, item, ',')) {
        if (count == 4) {
            count = 5;
            break;
        }
        const std::int64_t value = parseInteger(item, what, 0, 0xFFFF, "each part must be 0 to 65535");
        words[count++] = static_cast<std::uint16_t>(value);
    }
    if (count != 4) {
        throw CliError("invalid value '" + word + "' for " + what +
                       ": expected four numbers such as 2026,12,0,13");
    }
}

// Opening at the end lets tellg give the size, so a file over kMaxCallBuffer is refused before
// anything is allocated. An empty file yields no bytes, which callMethod later pads.
std::vector<std::uint8_t> readInputFile(const std::string& path, const std::string& what) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        throw CliError("cannot read '" + path + "' for " + what);
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxCallBuffer) {
        throw CliError("'" + path + "' for " + what + " is larger than " + std::to_string(kMaxCallBuffer) +
                       " bytes");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throw CliError("cannot read '" + path + "' for " + what);
    }
    return bytes;
}

// The size is the fixed one, or the parsed value of the named parameter, with the last match
// winning if the name repeats. IntsOut counts ints, so "{10}" means 40 bytes. Negative results
// become 0.
std::size_t resolveSize(const MethodSpec& method, const ParamSpec& param,
                        const std::vector<CallSlot>& slots) {
    std::int64_t size = param.fixedSize;
    if (!param.sizeFrom.empty()) {
        for (std::size_t i = 0; i < method.params.size(); ++i) {
            if (method.params[i].name == param.sizeFrom) {
                size = slots[i].value;
            }
        }
    }
    if (param.kind == ParamKind::IntsOut) {
        size *= 4;
    }
    // The limit is checked before any allocation, so a huge count from the command line never
    // reaches the allocator.
    if (size > kMaxCallBuffer) {
        throw CliError(param.name + " would need " + std::to_string(size) + " bytes; at most " +
                       std::to_string(kMaxCallBuffer) + " are allowed");
    }
    return static_cast<std::size_t>(std::max<std::int64_t>(size, 0));
}

// Only the first 64 bytes are shown, two hex digits each, with "..." appended when more follow.
std::string hexPreview(const std::uint8_t* bytes, std::size_t n) {
    constexpr std::size_t kPreview = 64;
    std::string text;
    char pair[4];
    for (std::size_t i = 0; i < std::min(n, kPreview); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    if (n > kPreview) {
        text += "...";
    }
    return text;
}

void writeOutFile(const std::string& path, const std::uint8_t* bytes, std::size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    // The stream is closed before it is tested, so a failure while flushing also throws.
    out.close();
    if (!out) {
        throw CliError("cannot write '" + path + "'");
    }
}

// The byte count is always reported, alongside either the file written or a hex preview.
nlohmann::ordered_json bufferResult(const std::uint8_t* bytes, std::size_t n, const std::string& outFile) {
    nlohmann::ordered_json json;
    json["bytes"] = n;
    if (!outFile.empty()) {
        writeOutFile(outFile, bytes, n);
        json["file"] = outFile;
    } else {
        json["hex"] = hexPreview(bytes, n);
    }
    return json;
}

} // namespace

// Only these kinds consume a command-line word; outputs and the notification sink are filled in by
// callMethod.
bool MethodSpec::takesWord(ParamKind kind) {
    switch (kind) {
    case ParamKind::Value:
    case ParamKind::InOut:
    case ParamKind::BytesIn:
    case ParamKind::DateIn:
    case ParamKind::TextIn:
        return true;
    default:
        return false;
    }
}

// This lists only word-taking parameters, marking file inputs "=FILE" and date inputs "=A,B,C,D".
std::string MethodSpec::usage() const {
    std::string text;
    for (const ParamSpec& param : params) {
        if (!takesWord(param.kind)) {
            continue;
        }
        if (!text.empty()) {
            text += ' ';
        }
        text += param.name;
        if (param.kind == ParamKind::BytesIn) {
            text += "=FILE";
        } else if (param.kind == ParamKind::DateIn) {
            text += "=A,B,C,D";
        }
    }
    return text;
}

const std::vector<MethodSpec>& methodTable() {
    // A function-local static is built once, with initialisation that C++ makes thread-safe. If
    // buildTable throws, the exception leaves this call and the next call tries to build it again.
    static const std::vector<MethodSpec> table = buildTable();
    return table;
}

// The match ignores case and accepts the full name, the name without its "virk_" prefix, or the
// decimal id; for VIRK_Connect, "connect" also matches. The first entry that matches wins.
const MethodSpec* findMethod(std::string_view name) {
    const std::string wanted = lowered(name);
    for (const MethodSpec& method : methodTable()) {
        const std::string full = lowered(method.name);
        if (wanted == full || "virk_" + wanted == full || wanted == std::to_string(method.id)) {
            return &method;
        }
    }
    return nullptr;
}

// Four codes get names; any other shows as eight hex digits, such as 0x80070057.
std::string hresultName(HRESULT hr) {
    switch (hr) {
    case vidhost::S_OK:
        return "S_OK";
    case vidhost::S_FALSE:
        return "S_FALSE";
    case vidhost::E_NOTIMPL:
        return "E_NOTIMPL";
    case vidhost::E_FAIL:
        return "E_FAIL";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
        return text;
    }
    }
}

nlohmann::ordered_json callMethod(IKyDrv& driver, const MethodSpec& method,
                                  const std::vector<std::string>& words, const std::string& outFile,
                                  vidhost::INotifySink* sink) {
    const std::size_t expected = static_cast<std::size_t>(
        std::count_if(method.params.begin(), method.params.end(),
                      [](const ParamSpec& p) { return MethodSpec::takesWord(p.kind); }));
    if (words.size() != expected) {
        throw CliError(method.name + " takes " + std::to_string(expected) + " argument(s)" +
                       (expected == 0 ? std::string() : ": " + method.usage()) + " (got " +
                       std::to_string(words.size()) + ")");
    }

    // First the words, so that every size a buffer refers to is known.
    std::vector<CallSlot> slots(method.params.size());
    // next walks the words in parameter order, matching the order usage() prints them.
    std::size_t next = 0;
    for (std::size_t i = 0; i < method.params.size(); ++i) {
        const ParamSpec& param = method.params[i];
        CallSlot& slot = slots[i];
        switch (param.kind) {
        case ParamKind::Value:
        case ParamKind::InOut:
            slot.value = parseArgument(words[next++], param);
            break;
        case ParamKind::BytesIn:
            slot.bytes = readInputFile(words[next++], param.name);
            break;
        case ParamKind::DateIn:
            parseWords(words[next++], param.name, slot.words);
            break;
        case ParamKind::TextIn:
            slot.text = words[next++];
            break;
        default:
            break;
        }
    }

    // Then the storage: every buffer is at least as large as the size the driver is told, so
    // the driver never reads or writes past it whatever the caller passes.
    const ParamSpec* outBuffer = nullptr;
    // Out starts at kNotWritten. InOut gets ceil(size/4) ints, at least one, with the input value
    // in the first: size 10 gives 3 ints. outBuffer only records that some parameter hands back a
    // buffer.
    for (std::size_t i = 0; i < method.params.size(); ++i) {
        const ParamSpec& param = method.params[i];
        CallSlot& slot = slots[i];
        const std::size_t size = resolveSize(method, param, slots);
        switch (param.kind) {
        case ParamKind::Out:
            slot.ints.assign(1, kNotWritten);
            break;
        case ParamKind::InOut:
            slot.ints.assign(std::max<std::size_t>((size + 3) / 4, 1), 0);
            slot.ints[0] = static_cast<std::int32_t>(slot.value);
            if (size > 0) {
                outBuffer = &param;
            }
            break;
        case ParamKind::IntsOut:
            slot.ints.assign(std::max<std::size_t>(size / 4, 1), kNotWritten);
            break;
        case ParamKind::BytesIn:
            // An input file shorter than the announced size is padded with zeros, and a longer one
            // is kept whole, so the driver always has at least the size it is told.
            slot.bytes.resize(std::max({slot.bytes.size(), size, std::size_t{1}}), 0);
            break;
        case ParamKind::BytesOut:
        case ParamKind::TextOut:
            slot.bytes.assign(std::max<std::size_t>(size, 1), 0);
            outBuffer = &param;
            break;
        case ParamKind::DateOut:
            std::fill(std::begin(slot.words), std::end(slot.words), kWordNotWritten);
            break;
        case ParamKind::Sink:
            slot.sink = sink;
            break;
        default:
            break;
        }
    }
    // Asking for an output file from a method with no buffer output is refused before the driver
    // is called.
    if (!outFile.empty() && outBuffer == nullptr) {
        throw CliError(method.name + " returns no buffer to write to " + outFile);
    }

    const HRESULT hr = method.invoke(driver, slots);

    nlohmann::ordered_json result;
    result["method"] = method.name;
    result["id"] = method.id;
    result["hresult"] = hr;
    result["hresult_name"] = hresultName(hr);
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < method.params.size(); ++i) {
        const ParamSpec& param = method.params[i];
        CallSlot& slot = slots[i];
        // Sizes are recomputed from the parsed values in slot.value, not from anything the driver
        // wrote back into the ints.
        const std::size_t size = resolveSize(method, param, slots);
        nlohmann::ordered_json value;
        switch (param.kind) {
        case ParamKind::Out:
            value = slot.ints[0] == kNotWritten ? nlohmann::ordered_json("not written")
                                                : nlohmann::ordered_json(slot.ints[0]);
            break;
        case ParamKind::InOut:
            if (size > 0) {
                value = {{"value", slot.ints[0]},
                         {"buffer", bufferResult(reinterpret_cast<const std::uint8_t*>(slot.ints.data()),
                                                 size, outFile)}};
            } else {
                value = slot.ints[0];
            }
            break;
        case ParamKind::IntsOut:
            value = nlohmann::ordered_json::array();
            // IntsOut reports size/4 ints; any left at kNotWritten show as that number.
            for (std::size_t k = 0; k < size / 4; ++k) {
                value.push_back(slot.ints[k]);
            }
            break;
        case ParamKind::BytesOut:
            value = bufferResult(slot.bytes.data(), size, outFile);
            break;
        case ParamKind::TextOut: {
            const auto* begin = reinterpret_cast<const char*>(slot.bytes.data());
            // Text stops at the first NUL within the buffer, or at the buffer size when there is
            // none.
            value = std::string(begin, strnlen(begin, size));
            break;
        }
        case ParamKind::DateOut:
            if (std::all_of(std::begin(slot.words), std::end(slot.words),
                            [](std::uint16_t w) { return w == kWordNotWritten; })) {
                value = "not written";
            } else {
                value = nlohmann::ordered_json::array(
                    {slot.words[0], slot.words[1], slot.words[2], slot.words[3]});
            }
            break;
        default:
            continue;
        }
        // p_nStatus is lifted to the top level of the result; every other output goes under "out",
        // while input-only kinds are skipped by continue.
        if (param.name == "p_nStatus") {
            result["p_nStatus"] = value;
        } else {
            out[param.name] = value;
        }
    }
    result["out"] = out;
    return result;
}

} // namespace virkctl
