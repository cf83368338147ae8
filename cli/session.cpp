#include "session.hpp"

#include <condition_variable>
#include <mutex>
#include <string>

#include "vuvi/command_table.hpp"
#include "vuvi/json_text.hpp"

namespace {

class AnswerWriter {
 public:
  explicit AnswerWriter(std::ostream& out) : out_(out) {}

  void started() {
    std::lock_guard lock(mutex_);
    ++pending_;
  }

  // Writes one answer line; `answer_json` is a complete JSON object.
  void write(const std::string& answer_json) {
    std::lock_guard lock(mutex_);
    out_ << answer_json << '\n';
    out_.flush();
  }

  void finished(const std::string& answer_json) {
    std::lock_guard lock(mutex_);
    out_ << answer_json << '\n';
    out_.flush();
    --pending_;
    idle_.notify_all();
  }

  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return pending_ == 0; });
  }

 private:
  std::ostream& out_;
  std::mutex mutex_;
  std::condition_variable idle_;
  int pending_ = 0;
};

// {"id":..,"ok":..} or {"id":..,"error":".."}; the id only when the request had one.
std::string answer(const vuvi::Json& id, const vuvi::CommandOutcome& outcome) {
  std::string text = "{";
  if (!id.is_null()) text += "\"id\":" + vuvi::to_json_text(id) + ",";
  if (outcome.ok) {
    text += "\"ok\":" + outcome.text;
  } else {
    text += "\"error\":" + vuvi::to_json_text(vuvi::Json(outcome.text));
  }
  return text + "}";
}

}  // namespace

void run_session(std::istream& in, std::ostream& out) {
  AnswerWriter writer(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    vuvi::Json request;
    try {
      request = vuvi::parse_strict_json(line);
    } catch (const std::exception& e) {
      writer.write(answer(nullptr, {false, std::string("request is not valid JSON: ") + e.what()}));
      continue;
    }
    vuvi::Json id = request.is_object() && request.contains("id") ? request["id"] : vuvi::Json();
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
      writer.write(answer(id, {false, "request must be an object with a string member \"cmd\""}));
      continue;
    }
    vuvi::Json args = request.contains("args") ? request["args"] : vuvi::Json::object();
    writer.started();
    vuvi::call_command(request["cmd"].get<std::string>(), std::move(args),
                       [&writer, id](vuvi::CommandOutcome outcome) { writer.finished(answer(id, outcome)); });
  }
  writer.wait_idle();
}
