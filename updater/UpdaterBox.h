#pragma once

#include <functional>
#include <string>

namespace ox {

enum class UpdaterButtons { Ok, YesNo, RetryCancel };
enum class UpdaterButton { Ok, Yes, No, Retry, Cancel };

// Shows a box (no owner, no icon) with UTF-8 text and caption, on standard
// error and, with a display, on screen; true when the pressed button is
// `agreement`. Without a display the box answers with the set's last button
// (OK, No, Cancel): nothing is agreed that nobody saw.
bool showUpdaterBox(const std::string& text, const std::string& caption, UpdaterButtons buttons,
                    UpdaterButton agreement);

// Replaces the boxes of this process (tests); an empty function restores
// them. The function returns the pressed button.
using UpdaterBoxHandler =
    std::function<UpdaterButton(const std::string& text, const std::string& caption, UpdaterButtons buttons)>;
void setUpdaterBoxHandler(const UpdaterBoxHandler& handler);

} // namespace ox
