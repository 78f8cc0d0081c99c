#pragma once

#include <toml++/toml.h>

#include <string>

// How a TOML value is named in an "invalid type" error: "string \"3\"",
// "integer `3`", "floating point `1.5`", "boolean `true`", "sequence" for
// arrays, "map" for tables and date-times. A string is quoted up to its
// 200th character, then "...".
std::string found_text(const toml::node& node);

// The shortest decimal text that reads back as the same double, written out
// without exponent and without a point for integral values ("2", "0.1",
// "10000000000000000000000000000000000000000"); "inf", "-inf" and "NaN".
std::string plain_decimal(double value);
