// The title of the save/load and options screens: one stone of the escape menu's tablet with its
// label, which the screens opened from the escape menu slide up from where the menu shows it.
#pragma once

class CD3DVisualizator;
class CModelView;

// The tablet's model and its two pictures, as the escape menu shows it.
constexpr const char* kTabletModel = "unmoco1";
constexpr const char* kTabletTexture = "escMenu00";
constexpr const char* kTabletLabels = "escMenu00labels";
// Where the escape menu stands the tablet, and the scale the title plates keep.
constexpr float kTabletX = 400.0f;
constexpr float kTabletY = 700.0f;
constexpr float kTabletScale = 4.8f;

// Loads the tablet into the view turned to face the viewer (a quarter turn about x); false, leaving
// the view empty, when the installation has no such model.
bool LoadTablet(CModelView& view);
// The tablet with every part hidden but the stone and its label.
bool LoadTitlePlate(CModelView& view, const char* stone, const char* label);
// The slide's ease at progress t (0 to 1): 2t^2 below one half, 1 - 2(1 - t)^2 above.
float TitleSlideEase(float t);
// Draws the plate alone, in the interface's default render states, as the screens do while it
// slides in.
void DrawTitlePlateAlone(CModelView* view, CD3DVisualizator* visualizator);
