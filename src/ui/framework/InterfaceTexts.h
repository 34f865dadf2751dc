// Texts of the interface, looked up in the client world's text database. Every screen reads its
// labels, names and entry lines through these, so that a missing key or entry looks the same on
// every screen.
#pragma once
#include <string>

// The text of the key, or the key itself when the database lacks it.
std::string InterfaceText(const std::string& key);
// The text of the key, or the fallback when the database lacks it (or there is none).
std::string TextOr(const std::string& key, const std::string& fallback);
// Line n (0 the first) of a text entry without its line end; empty when the entry or the line is
// missing.
std::string TextEntryLine(const std::string& entry, int n = 0);
// A tooltip's text: the first line of the entry of that name ("tip 50100", "tip option_gamma"),
// or the name itself when there is no such entry.
std::string TipText(const std::string& entry);

// Whether a text used as a format holds exactly the conversions the code passes, in their order
// ("d", "ss"): each '%' with optional flags, width and precision and that letter; "%%" is a percent
// sign. A text that fails is shown as it stands, never handed to a formatter.
bool HasConversions(const std::string& format, const std::string& conversions);
