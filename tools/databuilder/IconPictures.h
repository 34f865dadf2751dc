// The pictures of the battle screen's icon columns and of the item cards: weapons (128 x 128, the
// weapon upright in the 42 leftmost columns), quick items, spells and the two battle skills
// (64 x 64).
#pragma once
#include "Painter.h"

class CItem;

// The side of the item's picture when it is one of these, else 0 (the inventory's own drawing).
int IconPictureSide(const CItem& item);
// Draws the item's picture (a weapon's strip over what is drawn already); false for an item of
// another kind, whose picture the caller shrinks from its card drawing.
bool PaintIconPicture(const CItem& item, CPainterCanvas& picture);
// The battle skills' pictures "skill%04d": 11 follow, 9 science.
void PaintSkillPicture(int skill, CPainterCanvas& picture);
// The square (0, 0)-(fromSide, fromSide) of a picture averaged down into the smaller one.
void ShrinkPicture(const CPainterCanvas& from, int fromSide, CPainterCanvas& to);
