/*
 * Reads requests line by line on the calling thread and starts each command without waiting for
 * the one before, so answers come out in completion order and overlapping requests need ids to be
 * told apart. The reading loop and the command callbacks share one AnswerWriter, whose mutex
 * covers both the output stream and the count of unanswered commands.
 */
#include "session.hpp"

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "vuvi/command_message.hpp"
#include "vuvi/command_table.hpp"
#include "vuvi/json_text.hpp"

namespace {

// A request is {id, cmd, args}; the id comes back with its answer.
constexpr vuvi::CommandMessageForm kRequestForm{"the request", true};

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
    // Notified with the mutex still held: otherwise wait_idle could return and the writer be
    // destroyed before this call.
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
    // An error is plain text and needs quoting and escaping; an ok text is already JSON.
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
    vuvi::CommandMessage request;
    try {
      request = vuvi::read_command_message(line, kRequestForm);
    } catch (const vuvi::CommandMessageError& e) {
      writer.write(answer(e.id(), {false, e.what()}));
      continue;
    }
    // Counted before the call, because a command that answers at once runs finished() inside
    // call_command.
    writer.started();
    vuvi::call_command(request.cmd, std::move(request.args),
                       [&writer, id = std::move(request.id)](vuvi::CommandOutcome outcome) {
                         writer.finished(answer(id, outcome));
                       });
  }
  // The callbacks hold a reference to the local writer, so it must outlive the last of them.
  writer.wait_idle();
}
