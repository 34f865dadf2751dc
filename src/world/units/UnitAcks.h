// The client's side of a unit's acknowledgements: the server names a kind, the client picks the
// sound from the unit's voice in the acknowledgement database and its half voices it.
#pragma once
#include <cstdint>
#include <string>

#include "world/rules/AcksDatabase.h"

class CUnit;

// The voice of the unit as the chooser sees it, with the client world's situation mask.
SAckVoice MakeAckVoice(const CUnit& unit, uint32_t situationMask);

// Plays the acknowledgement of the kind for the unit: kind 255 silences it; the crash sounds of
// broken and worn equipment play at its place; the chosen entry goes to the unit's half, which
// voices it. Answers the entry, or null when nothing is voiced.
const CAckSound* PlayAckSound(CUnit* unit, int kind, uint32_t situationMask);
// Plays the named phrase of the unit's voice (the entry of its list 42 whose sound is the name);
// a blocking phrase holds the unit's voice until it ends. Answers the entry, or null when the
// voice has no such phrase.
const CAckSound* PlayAckSoundByName(CUnit* unit, const std::string& name, bool blocking, uint32_t situationMask);
