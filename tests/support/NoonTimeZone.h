// A time zone in which it is now the noon hour. The main menu's scene is lit by the computer's own
// hour, so the tests run the game where it is midday, whenever they run. (A zone's offset counts
// hours west of Greenwich: local hour = UTC hour - offset.)
#pragma once
#include <ctime>
#include <string>

inline std::string NoonTimeZone()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return "BRV" + std::to_string(utc.tm_hour - 12);
}
