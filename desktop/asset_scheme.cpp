/*
 * Answers the page's vuvi: requests out of the resource bundle compiled into the program. WebKit
 * calls one callback per request, which checks the method, turns the URI into a resource path,
 * looks up the bytes and finishes with a 200 response. Each check that fails finishes the request
 * with a GError instead and returns at once, so a request is finished exactly once on every path.
 */
#include "asset_scheme.hpp"

#include <string>

#include "asset_request.hpp"
#include "content_policy.hpp"
#include "vuvi/ui_bundle.h"

namespace vuvi::desktop {

namespace {

// WebKit does not take the error over, so it is freed here after the call.
void fail(WebKitURISchemeRequest* request, GQuark domain, int code, const std::string& text) {
  GError* error = g_error_new_literal(domain, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);

  // The bundle is read-only: nothing may be posted to it.
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A missing method passes as if it were GET. HEAD runs the same path as GET.
  if (method && g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
    fail(request, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, std::string(method) + " is not allowed on " + uri);
    return;
  }

  auto path = asset_resource_path(uri, VUVI_UI_RESOURCE_PREFIX);
  if (!path) {
    fail(request, G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME, std::string(uri) + " does not name a file of the interface");
    return;
  }
  // Looked up in the interface bundle alone, never in the process's other
  // resources (the window icon, GTK's own).
  GBytes* bytes = g_resource_lookup_data(vuvi_ui_bundle(), path->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  // The lookup is given no error pointer, so any failure, whatever its cause, is reported as not
  // found.
  if (!bytes) {
    fail(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, std::string(uri) + " is not part of the interface");
    return;
  }

  // Copied into a string because a string_view need not end in NUL, which the C calls below rely
  // on.
  const std::string mime(asset_mime_type(*path));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", window_content_policy().c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers

  webkit_uri_scheme_request_finish_with_response(request, response);
  // The stream holds its own reference to the bytes and the response its own to the stream, so
  // these calls drop only the local ones.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, std::string(kAssetScheme).c_str(), serve, nullptr, nullptr);
}

}  // namespace vuvi::desktop
