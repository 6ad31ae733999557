/*
 * Turns a command's JSON result into output text. printResult either dumps it as
 * two-space-indented JSON or passes it to render, which walks objects recursively. Scalars print
 * as "key: value", empty containers as "(none)", arrays of scalars on one comma-separated line,
 * and nested objects indented two spaces under their key.
 */
#include "tools/virkctl/Output.h"

#include <sstream>

namespace virkctl {
namespace {

bool isScalar(const nlohmann::ordered_json& value) {
    return !value.is_object() && !value.is_array();
}

// Strings print without quotes and null prints as "-"; numbers and booleans keep their JSON form,
// e.g. 3 → "3", true → "true".
std::string scalarText(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_null()) {
        return "-";
    }
    return value.dump();
}

void render(std::ostringstream& out, const nlohmann::ordered_json& value, int indent);

// An array holding only scalars becomes one line, e.g. key "fps" with [1,2,3] → "fps: 1, 2, 3"; an
// empty array also takes this path and prints just "fps:". Any other array puts each element on
// its own "  -" line, and containers are rendered four spaces deeper so they sit below the dash.
void renderArray(std::ostringstream& out, const std::string& pad, const std::string& key,
                 const nlohmann::ordered_json& array, int indent) {
    bool allScalars = true;
    for (const auto& item : array) {
        allScalars = allScalars && isScalar(item);
    }
    if (allScalars) {
        out << pad << key << ":";
        const char* separator = " ";
        for (const auto& item : array) {
            out << separator << scalarText(item);
            separator = ", ";
        }
        out << "\n";
        return;
    }
    out << pad << key << ":\n";
    for (const auto& item : array) {
        if (isScalar(item)) {
            out << pad << "  - " << scalarText(item) << "\n";
        } else {
            out << pad << "  -\n";
            render(out, item, indent + 4);
        }
    }
}

void render(std::ostringstream& out, const nlohmann::ordered_json& value, int indent) {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    if (isScalar(value)) {
        out << pad << scalarText(value) << "\n";
        return;
    }
    if (value.is_array()) {
        // An array reached directly, at top level or as a list element, has no key of its own, so
        // it is labelled "items".
        renderArray(out, pad.substr(0, pad.size()), "items", value, indent);
        return;
    }
    for (const auto& [key, item] : value.items()) {
        // Checked before the array and object branches so an empty container prints "(none)"
        // instead of a bare "key:" line with nothing under it.
        if (!isScalar(item) && item.empty()) {
            out << pad << key << ": (none)\n";
        } else if (isScalar(item)) {
            out << pad << key << ": " << scalarText(item) << "\n";
        } else if (item.is_array()) {
            renderArray(out, pad, key, item, indent);
        } else {
            out << pad << key << ":\n";
            render(out, item, indent + 2);
        }
    }
}

} // namespace

std::string renderHuman(const nlohmann::ordered_json& value) {
    std::ostringstream out;
    render(out, value, 0);
    return out.str();
}

void printResult(std::ostream& out, const nlohmann::ordered_json& result, const OutputOptions& options) {
    if (options.json) {
        // error_handler_t::replace makes invalid UTF-8 inside strings come out as U+FFFD instead
        // of making dump throw.
        out << result.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        out << renderHuman(result);
    }
    out.flush();
}

} // namespace virkctl
