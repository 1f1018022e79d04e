#include "shell/webkitgtk/page_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "shell/local_origin.h"
#include "shell/page_request.h"
#include "shell/webkitgtk/gobject_ptr.h"

namespace vantrel::shell::gtk {
namespace {

struct SchemeSource {
    const AssetStore& store;
    const SecurityConfig& security;
};

void fail(WebKitURISchemeRequest* request, const char* message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* source = static_cast<const SchemeSource*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (uri == nullptr || !is_local_address(uri)) {
        fail(request, "not on the local origin");
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto response = serve_page_request(source->store, path != nullptr ? path : "");
    if (!response) {
        fail(request, "the page is missing");
        return;
    }

    const gsize size = response->body.size();
    // The bytes own a heap copy of the body; the stream and response keep them alive.
    auto* body = new std::string(std::move(response->body));
    GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), size,
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(answer.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(answer.get(), response->content_type.c_str());
    // The content type above only reaches WebKit's loader; the page's fetch() sees the headers.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response->content_type.c_str());
    if (source->security.content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    source->security.content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const AssetStore& store, const SecurityConfig& security) {
    // WebKit holds this record from here on and deletes it through the last argument below.
    auto* source = new SchemeSource{store, security};
    webkit_web_context_register_uri_scheme(
        context, std::string(local_scheme).c_str(), answer_request, source,
        [](gpointer p) { delete static_cast<SchemeSource*>(p); });
}

}  // namespace vantrel::shell::gtk
