#pragma once
// The cloud sign-in token, kept in the system's protected credential storage
// (the secret service, through libsecret). Where no secret service answers,
// the token lives in this process's memory for the run and nowhere else:
// never in a file, never in a log.
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "page_reply.hpp"

namespace vuvi::desktop {

// How the secret is found again: our own schema, one attribute.
inline constexpr char kTokenSchemaName[] = "com.kalveron.vuvi.Token";
inline constexpr char kTokenAttribute[] = "name";
inline constexpr char kTokenSecretName[] = "kalveron.korvane.token";
inline constexpr char kTokenLabel[] = "KALVERON Vuvi sign-in";

// Main thread only. Each call answers once, from the main loop, without ever
// blocking it; calls run one after another in the order they were made, so a
// clear followed by a set can never end with the token cleared.
class TokenStore {
 public:
  TokenStore() = default;
  ~TokenStore();
  TokenStore(const TokenStore&) = delete;
  TokenStore& operator=(const TokenStore&) = delete;

  // Answers the token as a JSON string, or null when none is kept.
  void get(Answer answer);
  // Keeps `token` (already checked), replacing any other; answers null.
  void set(std::string token, Answer answer);
  // Forgets the token everywhere it is kept; answers null.
  void clear(Answer answer);

 private:
  struct Operation;
  using Step = std::function<void()>;

  void enqueue(Step step);
  void finish_step();
  void start_next();
  void forget_memory_copy();

  static void on_lookup(GObject* source, GAsyncResult* result, gpointer data);
  static void on_store(GObject* source, GAsyncResult* result, gpointer data);
  static void on_clear(GObject* source, GAsyncResult* result, gpointer data);

  std::deque<Step> queue_;
  bool busy_ = false;
  // Set only after the secret service failed to take the token.
  std::optional<std::string> memory_copy_;
};

}  // namespace vuvi::desktop
