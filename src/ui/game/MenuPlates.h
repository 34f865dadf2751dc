// The stone plates of the sample menus: where the zone has no menu model to stand behind the
// button regions, each region gets a bevelled plate with its label, so that the menu reads as one.
#pragma once

class CInterfaceScreen;

// Rows of the menu rectangle table and the text keys of their labels.
void AddMenuPlates(CInterfaceScreen& screen, const int* rows, const char* const* labels, int count);
