// How the inventory, camp and network screens write: the interface's text colours (GDI values
// 0x00BBGGRR), the texts of keys and entries, and the small tests and trims their texts need.
#pragma once
#include <string>

#include "platform/Text.h"
#include "ui/framework/InterfaceTexts.h"

class CItem;
class CItemLoot;

constexpr COLORREF kTitleColour = 0xFFFFFF;   // titles and the names over panels
constexpr COLORREF kValueColour = 0xA7D7E4;   // normal text and values
constexpr COLORREF kHeadingColour = 0x31B3FF; // headings and edit carets
constexpr COLORREF kDisabledColour = 0x828282; // what cannot be had or done
constexpr COLORREF kWarningColour = 0x0000FF; // red: over-weight

// The text of a key through the client world's texts, or the key itself.
std::string InfoText(const std::string& key);
// Blanks and tabs off both ends.
std::string TrimBlanks(const std::string& text);
// The item as a loot item, or null.
const CItemLoot* AsLootItem(const CItem* item);
