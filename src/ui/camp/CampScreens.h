#pragma once

// Registers the screens of the camp, the personages and the network game (camp, personage,
// exchange, multiplayer connection) with the interface root, by their screen numbers.
void RegisterCampScreens();
