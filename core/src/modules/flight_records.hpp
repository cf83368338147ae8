#pragma once
// The signed login URL that opens a client's flight records on the portal.
#include <chrono>
#include <string>
#include <string_view>

namespace vuvi {

// UTC "YYMMDDhhmmss" (two digits each); a clock before 1970 counts as 1970.
std::string flight_records_stamp(std::chrono::system_clock::time_point now);

// MD5 hex of client id, application key and time stamp, joined as they are.
std::string flight_records_digest(std::string_view client_id, std::string_view app_key, std::string_view stamp);

// "{portal}/login/?key={key}&fid={digest}&stamp={stamp}". The client id is
// only signed, never sent. Throws vuvi::Error when it is blank.
std::string flight_records_url(std::string_view client_id, std::chrono::system_clock::time_point now);

}  // namespace vuvi
