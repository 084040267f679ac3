/*
 * Makes the ids and time stamps the run records carry.
 */
#include "station/RunRecord.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace pst::station {

std::string NewRunId() {
    std::random_device random;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        // Zero-padded: 0x1f gives 0000001f, so an id has 32 digits.
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        id += part;
    }
    return id;
}

std::string UtcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    // The fixed width makes text order time order, which the selects rely on.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace pst::station
