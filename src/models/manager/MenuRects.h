// The button rectangles of the main menu and the escape menu in the 800 x 600 layout, read once from
// "menus.reg" by the figure manager and read by the two menu screens.
#pragma once
#include "platform/DDrawTypes.h"

enum MenuRectRow : int {
    MENU_RECT_MM_NEW_GAME = 0,
    MENU_RECT_MM_LOAD_GAME = 1,
    MENU_RECT_MM_EXIT_GAME = 2,
    MENU_RECT_MM_OPTIONS = 3,
    MENU_RECT_MM_CREDITS = 4,
    MENU_RECT_MM_MULTIPLAYER = 5,
    MENU_RECT_EM_SAVE_GAME = 6,
    MENU_RECT_EM_LOAD_GAME = 7,
    MENU_RECT_EM_RESUME_GAME = 8,
    MENU_RECT_EM_EXIT_MM = 9,
    // After ExitMM although the file lists it before ResumeGame.
    MENU_RECT_EM_OPTIONS = 10,
    MENU_RECT_COUNT = 11,
};

extern RECT g_MenuRects[MENU_RECT_COUNT];
