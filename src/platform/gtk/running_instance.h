// A second start's hand-over to the running instance (--show-popup,
// --quit) with GIO alone: one D-Bus call to the instance's action group,
// made before GTK opens the display, so the desktop's shortcut that runs
// "pelta --show-popup" waits for a bus round trip rather than a GTK start.
//
// Thread safety: any thread; blocking (bounded by kHandOverCallDeadline).
#pragma once

#include <chrono>
#include <string>

namespace pelta::platform {

// The actions a second start hands over.
inline constexpr const char* kShowPopupAction = "show-popup";
inline constexpr const char* kQuitAction = "quit";

// How long the bus may take to answer each call of the hand-over.
inline constexpr std::chrono::milliseconds kHandOverCallDeadline{5000};

enum class HandOver {
  kDone,        // the running instance took the action
  kNoInstance,  // nobody owns the application's name (or there is no bus)
  kFailed,      // an owner that did not take it (quitting, or another version)
};

// Activates `action` of the GApplication `application_id` on the bus at
// `bus_address` ("" = the session bus), with the platform data a GTK
// second start sends: the working folder and the activation token or
// startup id this process was started with, which lets the popup take
// focus where the desktop prevents focus stealing.
HandOver hand_over_to_running_instance(const std::string& application_id, const char* action,
                                       const std::string& bus_address = "");

}  // namespace pelta::platform
