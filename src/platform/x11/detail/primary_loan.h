#pragma once
// PRIMARY lent to a terminal that pastes from it (offer_for_paste): the program's end gives it
// back before the clipboard service hands its content over and stops.
namespace vantrel::platform::x11 {

// Puts PRIMARY back at once if a loan is still out; never starts the clipboard service.
void return_primary_loan();

}  // namespace vantrel::platform::x11
