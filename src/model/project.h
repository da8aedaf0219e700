#pragma once

#include "common/json.h"

#include <QByteArray>

#include <map>
#include <string>
#include <vector>

namespace ombrine {

// The manuscript in memory. Records cross threads by value; unknown keys in any
// member ride along untouched.
struct Project
{
    Json manifest = Json::object();
    Json settings = Json::object();
    std::vector<Json> blocks;
    std::vector<Json> notes;
    std::vector<Json> tombstones;
    std::map<std::string, QByteArray> extra; // component name -> bytes, kept byte for byte

    bool operator==(const Project &) const = default;
};

} // namespace ombrine
