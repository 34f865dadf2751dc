// A zone's objects in their text form (the data folder's source format): a world block, a script,
// sides and one record of several kinds, for the tests and the fuzz seeds of objects files.
#pragma once

inline const char* const kSampleZoneText = R"([world]
float[] vector = 1, 2, 3
float[] values = 0, 0, 0, 1

[script]
string plain = "plain script"
string text = """
Worldscript()
"""

[sides]
int[] relations 1 = 2, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2
int apply = 0

[magictrap pit]
int kind = 59
string spell = "Fireball"
float[] circles = 1, 2, 3, 4, 5, 6

[unit guard]
int kind = 51
string unitName = "Guard"
string[] weapons = "sword", "bow"

[route guard patrol]
int type = 1
int level = 2

[point guard patrol 1]
float[] position = 5, 5, 0
float[] entries = 1, 1, 0, 0.5, -2, 7

[sound wind]
string[] names = "wind.wav"
int ambient = 1
)";
