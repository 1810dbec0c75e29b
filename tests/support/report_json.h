// SPDX-License-Identifier: GPL-2.0-or-later
// A run's machine report as the tests read it: parsed with nlohmann-json.
// A file that is missing or not JSON reads as null, so that the test's own
// assertions say what is missing.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "support/temp_folder.h"

namespace testsupport {

using Json = nlohmann::ordered_json;

inline Json parse_report(const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    return j.is_discarded() ? Json() : j;
}

inline Json read_report(const std::string& path) { return exists(path) ? parse_report(read_text(path)) : Json(); }

// The number under `key` (-1 when the report has none there).
inline double report_number(const Json& report, const std::string& key) {
    if (!report.is_object() || !report.contains(key) || !report[key].is_number()) return -1;
    return report[key].get<double>();
}

// The text under `key` ("" when the report has none there).
inline std::string report_text(const Json& report, const std::string& key) {
    if (!report.is_object() || !report.contains(key) || !report[key].is_string()) return "";
    return report[key].get<std::string>();
}

}  // namespace testsupport
