// Result printing: every command builds one JSON value; --json prints it as JSON, otherwise it is
// rendered as indented "name: value" lines for people.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace virkctl {

struct OutputOptions {
    bool json = false;
};

void printResult(std::ostream& out, const nlohmann::ordered_json& result, const OutputOptions& options);

// The human-readable rendering alone (also used for nested values).
std::string renderHuman(const nlohmann::ordered_json& value);

} // namespace virkctl
