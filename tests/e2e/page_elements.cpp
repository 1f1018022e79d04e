/*
 * Clicks or types into an element in two WebDriver steps: a CSS selector is exchanged for an
 * element id, then the action is posted to that id. The lookup is made anew for each action, so no
 * id is kept that a page change could make stale.
 */
#include "page_elements.h"

#include <optional>

namespace vantrel::test {
namespace {

// The key under which the driver names a found element.
constexpr const char* element_key = "element-6066-11e4-a52e-4f735466cecf";

std::optional<std::string> find_element(WebDriverSession& session, const std::string& selector, std::string* error) {
    auto found = session.command("POST", "/element", {{"using", "css selector"}, {"value", selector}}, error);
    if (!found) return std::nullopt;
    if (!found->contains(element_key)) {
        if (error) *error = "no element " + selector + ": " + found->dump();
        return std::nullopt;
    }
    return (*found)[element_key].get<std::string>();
}

bool act(WebDriverSession& session, const std::string& selector, const std::string& action, const Json& body,
         std::string* error) {
    const auto element = find_element(session, selector, error);
    if (!element) return false;
    if (!session.command("POST", "/element/" + *element + action, body, error)) {
        // The failed command has already put its reason in `error`, so the selector goes in front
        // of it, as in "#save: no answer from the driver".
        if (error) *error = selector + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace

bool click(WebDriverSession& session, const std::string& selector, std::string* error) {
    return act(session, selector, "/click", Json::object(), error);
}

bool type_into(WebDriverSession& session, const std::string& selector, const std::string& text, std::string* error) {
    return act(session, selector, "/value", {{"text", text}}, error);
}

}  // namespace vantrel::test
