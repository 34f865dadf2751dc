// Fixtures of the script tests: a machine whose console output is kept, world objects under fixed
// keys, and a recording effect manager.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/ReportError.h"
#include "script/ScriptTestObjects.h"
#include "script/KeywordTable.h"
#include "script/Script.h"

// Records what the machine asks of the effects, as lines.
class CRecordingEffects : public CScriptEffects {
public:
    CBaseObject* CreateEffect(ClassId classId) override
    {
        // The logged key is read back from the object rather than taken from the -1 given here.
        CBaseObject* effect = manager.Make(-1);
        log.push_back("create " + std::to_string(static_cast<int>(classId)) + " " + std::to_string(effect->GetKey()));
        return effect;
    }
    // Only logs: the reference that Make took and the entry in placed both stay.
    void RemoveEffect(int32_t key) override { log.push_back("remove " + std::to_string(key)); }
    // The offset is logged but not added to placed, so GetPosition answers the same before and
    // after a move.
    void MoveEffect(CBaseObject* effect, const float offset[3]) override
    {
        std::ostringstream line;
        line << "move " << effect->GetKey() << " " << offset[0] << " " << offset[1] << " " << offset[2];
        log.push_back(line.str());
    }
    void SetSound(CBaseObject* effect, const float position[3], const std::string& sound, int32_t value1,
                  int32_t value2) override
    {
        std::ostringstream line;
        line << "sound " << effect->GetKey() << " " << sound << " " << value1 << " " << value2;
        log.push_back(line.str());
        // The log line leaves the position out; entry n here belongs to the nth "sound" line.
        positions.push_back({position[0], position[1], position[2]});
    }

    void GetPosition(CBaseObject* effect, float position[3]) override
    {
        // The lookup adds an empty entry for a key that no light or particle call has placed, and
        // the size check below then answers 0, 0, 0.
        const std::vector<float>& at = placed[effect->GetKey()];
        for (int i = 0; i < 3; ++i)
            position[i] = at.size() == 3 ? at[static_cast<size_t>(i)] : 0.0f;
    }
    void SetPointLight(CBaseObject* effect, const float position[3], float radius, const float colour[3]) override
    {
        std::ostringstream line;
        line << "light " << effect->GetKey() << " " << position[0] << " " << position[1] << " " << position[2] << " "
             << radius << " " << colour[0] << " " << colour[1] << " " << colour[2];
        log.push_back(line.str());
        placed[effect->GetKey()] = {position[0], position[1], position[2]};
    }
    void SetParticles(CBaseObject* effect, const float position[3], int32_t type, float size) override
    {
        std::ostringstream line;
        // The type is written in hexadecimal without a prefix, so 26 reads 1a; the position goes
        // to placed only.
        line << "particles " << effect->GetKey() << " " << std::hex << type << std::dec << " " << size;
        log.push_back(line.str());
        placed[effect->GetKey()] = {position[0], position[1], position[2]};
    }
    void SetParticleSize(CBaseObject* effect, float size) override
    {
        // std::to_string writes six decimals: a size of 1.5 reads 1.500000 here but 1.5 in the
        // "particles" line.
        log.push_back("size " + std::to_string(effect->GetKey()) + " " + std::to_string(size));
    }
    void SetCarrier(CBaseObject* effect, int32_t key) override
    {
        log.push_back("carrier " + std::to_string(effect->GetKey()) + " " + std::to_string(key));
    }
    void SetLightning(CBaseObject* effect, const float start[3], const float end[3], float strength) override
    {
        std::ostringstream line;
        // Of both ends only the first coordinate is logged.
        line << "lightning " << effect->GetKey() << " " << start[0] << " " << end[0] << " " << strength;
        log.push_back(line.str());
    }

    CTestObjectManager manager;
    std::map<int32_t, std::vector<float>> placed;
    std::vector<std::string> log;
    std::vector<std::vector<float>> positions;
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This switch lies outside the fixture, so TearDown must turn it off or it would stay on
        // for later tests.
        SetFatalReportsThrow(true);
        script.SetOutput(&output);
        script.SetEffects(&effects);
    }
    void TearDown() override { SetFatalReportsThrow(false); }

    // Compiles and expects success.
    void Compile(const std::string& text)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_EQ(script.Load(text, 1), 1) << script.GetErrorCode() << " " << script.GetErrorLine() << " "
                                           << script.GetErrorText();
    }
    // Runs one tick and answers the console lines it wrote.
    std::string Tick()
    {
        // Emptied first, so the answer holds this tick's output alone, and a silent tick answers
        // an empty string.
        output.str("");
        script.Run();
        return output.str();
    }
    std::vector<std::string> Ticks(int count)
    {
        // Silent ticks keep their place as empty strings, so entry 2 is the third tick of this
        // call.
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back(Tick());
        return lines;
    }

    // Members are destroyed in reverse order: script, declared last, goes before the output and
    // effects whose addresses SetUp gave it.
    CRecordingEffects effects;
    CTestObjectManager objects;
    std::ostringstream output;
    CScript script;
};
