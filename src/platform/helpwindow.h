#pragma once

class QTextBrowser;

// The help window: one top-level browser showing the help file pelarix.html from the
// program folder. The contents lie at the anchor "inhalt", context N at "kontext-N".
namespace help {

void showContents();
void showContext(int context);

// The help window once it has been opened, otherwise null.
QTextBrowser *window();
// Closes and deletes the help window, for example when the program ends.
void closeWindow();

} // namespace help
