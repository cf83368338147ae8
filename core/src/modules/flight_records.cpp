/*
 * Builds the portal's login URL, signed with an MD5 digest over client id, application key and
 * time stamp. flight_records_url makes the stamp once and uses it for both the digest and the
 * "stamp" parameter; two separate clock readings could differ and leave the digest not matching
 * the URL.
 */
#include "modules/flight_records.hpp"

#include "modules/portal_settings.hpp"
#include "net/percent_encoding.hpp"
#include "runtime/md5.hpp"
#include "runtime/text.hpp"
#include "vuvi/error.hpp"

namespace vuvi {

namespace {

void append_two_digits(std::string& out, long value) {
  // Expects a value that is not negative and keeps its last two digits: 7 gives "07".
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string flight_records_stamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto since_epoch = floor<seconds>(now).time_since_epoch();
  if (since_epoch < seconds::zero()) since_epoch = seconds::zero();
  sys_seconds moment(since_epoch);
  sys_days day = floor<days>(moment);
  // Splitting at midnight UTC leaves a time of day below 24 hours: 2024-03-05 07:08:09 becomes
  // "240305070809".
  year_month_day date(day);
  hh_mm_ss time(moment - day);

  std::string stamp;
  stamp.reserve(12);
  append_two_digits(stamp, static_cast<int>(date.year()) % 100);
  append_two_digits(stamp, static_cast<unsigned>(date.month()));
  append_two_digits(stamp, static_cast<unsigned>(date.day()));
  append_two_digits(stamp, time.hours().count());
  append_two_digits(stamp, time.minutes().count());
  append_two_digits(stamp, time.seconds().count());
  return stamp;
}

std::string flight_records_digest(std::string_view client_id, std::string_view app_key, std::string_view stamp) {
  std::string signed_text;
  signed_text.reserve(client_id.size() + app_key.size() + stamp.size());
  signed_text.append(client_id).append(app_key).append(stamp);
  return md5_hex(signed_text);
}

std::string flight_records_url(std::string_view client_id, std::chrono::system_clock::time_point now) {
  // Trimming serves only this test; the digest is made from the id exactly as given.
  if (trim_unicode_space(client_id).empty()) throw Error("no client identifier was given for the flight records");
  std::string stamp = flight_records_stamp(now);
  std::string url(portal_base_url());
  url += "/login/?key=";
  // Only the URL carries the encoded key; the digest below takes the key as it is.
  url += percent_encode(portal_app_key(), PercentEncodeSet::all_but_unreserved);
  url += "&fid=";
  url += flight_records_digest(client_id, portal_app_key(), stamp);
  url += "&stamp=";
  url += stamp;
  return url;
}

}  // namespace vuvi
