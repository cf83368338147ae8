#include "token_store.hpp"

#include <libsecret/secret.h>
#include <string.h>

#include "vuvi/json_text.hpp"

namespace vuvi::desktop {

namespace {

// Long enough for the user to answer the system's prompt to unlock the
// keyring; a service that never answers must not hold the page for ever.
constexpr guint kSecretServiceLimitSeconds = 120;

const SecretSchema* token_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = kTokenSchemaName;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {kTokenAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

const CommandOutcome kNull{true, "null"};

}  // namespace

// One call to the secret service in flight, with its time limit.
struct TokenStore::Operation {
  Operation(TokenStore* store, Answer answer, std::string token = {})
      : store(store), answer(std::move(answer)), token(std::move(token)), cancellable(g_cancellable_new()) {
    timer = g_timeout_add_seconds(
        kSecretServiceLimitSeconds,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Operation*>(data);
          self->timer = 0;
          g_cancellable_cancel(self->cancellable);  // the call then ends with an error
          return G_SOURCE_REMOVE;
        },
        this);
  }
  ~Operation() {
    if (timer != 0) g_source_remove(timer);
    g_object_unref(cancellable);
    explicit_bzero(token.data(), token.size());
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  TokenStore* store;
  Answer answer;
  std::string token;
  GCancellable* cancellable;
  guint timer = 0;
};

TokenStore::~TokenStore() { forget_memory_copy(); }

void TokenStore::get(Answer answer) {
  enqueue([this, answer = std::move(answer)] {
    // A token the secret service refused earlier in this run is the newest.
    if (memory_copy_) {
      answer({true, to_json_text(Json(*memory_copy_))});
      finish_step();
      return;
    }
    auto* operation = new Operation(this, answer);
    secret_password_lookup(token_schema(), operation->cancellable, on_lookup, operation, kTokenAttribute,
                           kTokenSecretName, nullptr);
  });
}

void TokenStore::set(std::string token, Answer answer) {
  enqueue([this, answer = std::move(answer), token = std::move(token)]() mutable {
    auto* operation = new Operation(this, std::move(answer), std::move(token));
    secret_password_store(token_schema(), SECRET_COLLECTION_DEFAULT, kTokenLabel, operation->token.c_str(),
                          operation->cancellable, on_store, operation, kTokenAttribute, kTokenSecretName, nullptr);
  });
}

void TokenStore::clear(Answer answer) {
  enqueue([this, answer = std::move(answer)] {
    forget_memory_copy();
    auto* operation = new Operation(this, answer);
    secret_password_clear(token_schema(), operation->cancellable, on_clear, operation, kTokenAttribute,
                          kTokenSecretName, nullptr);
  });
}

void TokenStore::on_lookup(GObject*, GAsyncResult* result, gpointer data) {
  auto* operation = static_cast<Operation*>(data);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(result, &error);
  // No secret service, a locked keyring left locked or nothing stored: no token.
  if (secret) {
    operation->answer({true, to_json_text(Json(std::string(secret)))});
    secret_password_free(secret);
  } else {
    operation->answer(kNull);
  }
  g_clear_error(&error);
  TokenStore* store = operation->store;
  delete operation;
  store->finish_step();
}

void TokenStore::on_store(GObject*, GAsyncResult* result, gpointer data) {
  auto* operation = static_cast<Operation*>(data);
  GError* error = nullptr;
  TokenStore* store = operation->store;
  if (secret_password_store_finish(result, &error)) {
    store->forget_memory_copy();
  } else {
    // No secret service to take it: this run keeps it, the next one will
    // ask the user to sign in again.
    store->forget_memory_copy();
    store->memory_copy_ = operation->token;
  }
  g_clear_error(&error);
  operation->answer(kNull);
  delete operation;
  store->finish_step();
}

void TokenStore::on_clear(GObject*, GAsyncResult* result, gpointer data) {
  auto* operation = static_cast<Operation*>(data);
  GError* error = nullptr;
  // A failure means there is no secret service, so nothing is kept there.
  secret_password_clear_finish(result, &error);
  g_clear_error(&error);
  operation->answer(kNull);
  TokenStore* store = operation->store;
  delete operation;
  store->finish_step();
}

void TokenStore::enqueue(Step step) {
  queue_.push_back(std::move(step));
  if (!busy_) start_next();
}

void TokenStore::finish_step() {
  busy_ = false;
  start_next();
}

void TokenStore::start_next() {
  if (queue_.empty()) return;
  busy_ = true;
  Step step = std::move(queue_.front());
  queue_.pop_front();
  step();
}

void TokenStore::forget_memory_copy() {
  if (!memory_copy_) return;
  explicit_bzero(memory_copy_->data(), memory_copy_->size());
  memory_copy_.reset();
}

}  // namespace vuvi::desktop
