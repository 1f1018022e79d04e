#pragma once
// The page's elements as a person reaches them through the driver: found by CSS selector, then
// clicked or typed into with the web view's own pointer and key events, so a hidden or covered
// element fails as it would for a person.
#include <string>

#include "webdriver_client.h"

namespace vantrel::test {

bool click(WebDriverSession& session, const std::string& selector, std::string* error);
bool type_into(WebDriverSession& session, const std::string& selector, const std::string& text, std::string* error);

}  // namespace vantrel::test
