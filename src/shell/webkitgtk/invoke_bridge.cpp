#include "shell/webkitgtk/invoke_bridge.h"

#include <jsc/jsc.h>

#include <string_view>

#include "shell/local_origin.h"
#include "shell/page_json.h"
#include "shell/webkitgtk/gobject_ptr.h"

namespace vantrel::shell::gtk {
namespace {

constexpr const char* handler_name = "vantrel_invoke";

// Arguments travel as JSON text, so what the page passes is exactly what JSON can say. The
// answer comes back as a value, a failure's text included, so that text arrives whole (an error
// message of the reply would be cut at its first NUL). The function cannot be replaced or
// removed by page scripts.
constexpr const char* invoke_script = R"js((() => {
  const channel = window.webkit.messageHandlers.vantrel_invoke;
  const settle = (answer) => {
    for (const event of answer.events || []) window.dispatchEvent(new CustomEvent(event.name, { detail: event.detail }));
    return answer.ok ? answer.value : Promise.reject(new Error(answer.error));
  };
  const invoke = (command, args) => {
    let body;
    try {
      body = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(error);
    }
    return channel.postMessage([String(command), body === undefined ? '{}' : body]).then(settle);
  };
  Object.defineProperty(globalThis, 'vantrelInvoke', { value: invoke, writable: false, configurable: false });
})();)js";

// UTF-16 code units of the well-formed UTF-8 `text`.
std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;  // each character's first byte
        if (byte >= 0xF0) ++units;           // one outside the BMP takes a pair
    }
    return units;
}

// One element of the message, when it is a string, whole. Its UTF-8 bytes are taken with their
// length, so a NUL stays in; the conversion stops short at a lone surrogate, though, which the
// string's own length shows. Such a string is read through its JSON text instead, where the lone
// surrogate is an escape that reads as U+FFFD. (That way is kept for them: it costs about as much
// again as routing the call.)
bool read_string_at(JSCValue* array, unsigned index, std::string& out) {
    GObjectPtr<JSCValue> element(jsc_value_object_get_property_at_index(array, index));
    if (!element || !jsc_value_is_string(element.get())) return false;
    GBytesPtr bytes(jsc_value_to_string_as_bytes(element.get()));
    if (!bytes) return false;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    const std::string_view text(data != nullptr ? data : "", data != nullptr ? size : 0);
    GObjectPtr<JSCValue> length(jsc_value_object_get_property(element.get(), "length"));
    if (length && jsc_value_is_number(length.get()) &&
        static_cast<double>(utf16_length(text)) == jsc_value_to_double(length.get())) {
        out.assign(text);
        return true;
    }
    GCharPtr json(jsc_value_to_json(element.get(), 0));
    if (!json) return false;
    auto read = parse_page_json(json.get());
    if (!read || !read.value().is_string()) return false;
    out = std::move(read.value().get_ref<std::string&>());
    return true;
}

// The message is the array ["command", "arguments as JSON text"]: read element by element, so
// the arguments are parsed once, by the router, and not first unwrapped from another JSON text.
bool read_message(JSCValue* value, std::string& command, std::string& body) {
    if (!jsc_value_is_array(value)) return false;
    return read_string_at(value, 0, command) && read_string_at(value, 1, body);
}

// {"ok": true, "value": V} or {"ok": false, "error": "text"}, which the invoke function turns
// into its promise's outcome; "events", when there are any, it dispatches on the window first,
// in the same turn, so the page has them before it sees the outcome.
void reply_with(WebKitScriptMessageReply* reply, JSCValue* message, const CommandAnswer& answer) {
    Json outcome = answer.success ? Json{{"ok", true}, {"value", answer.value}}
                                  : Json{{"ok", false}, {"error", answer_error_message(answer)}};
    if (!answer.events_first.empty()) {
        Json events = Json::array();
        for (const PageEvent& event : answer.events_first) events.push_back({{"name", event.name}, {"detail", event.detail}});
        outcome["events"] = std::move(events);
    }
    const std::string json = answer_json_text({true, outcome});
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(jsc_value_get_context(message), json.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* target = static_cast<InvokeTarget*>(data);
    std::string command;
    std::string body;
    if (!read_message(message, command, body)) {
        reply_with(reply, message, {false, "malformed command call"});
        return TRUE;
    }
    const char* address = webkit_web_view_get_uri(target->view);
    const CallOrigin origin =
        (address != nullptr && is_local_address(address)) ? CallOrigin::LocalPage : CallOrigin::Other;
    // The router answers before it returns, so the reply is still ours to use.
    route_command(target->access, target->handlers,
                  IncomingCall{target->window_label, origin, std::move(command), std::move(body)},
                  [reply, message](CommandAnswer answer) { reply_with(reply, message, answer); });
    return TRUE;
}

}  // namespace

void install_invoke_bridge(WebKitUserContentManager* manager, InvokeTarget* target) {
    WebKitUserScript* script = webkit_user_script_new(invoke_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);  // takes its own reference
    webkit_user_script_unref(script);
    g_signal_connect(manager, (std::string("script-message-with-reply-received::") + handler_name).c_str(),
                     G_CALLBACK(on_message), target);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name, nullptr);
}

}  // namespace vantrel::shell::gtk
