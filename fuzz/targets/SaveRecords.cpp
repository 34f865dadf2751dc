// The small records of the world's saves and messages: fading parameters, zone exits, side
// relations and script variables, each read from the bytes.
#include "FuzzTarget.h"
#include "core/objects/ParamFader.h"
#include "core/objects/Relations.h"
#include "core/objects/VarMap.h"
#include "core/objects/ZoneExit.h"
#include "core/streams/MemoryStream.h"

namespace {

// Loads four kinds of record from the same input, each with a fresh object, so a failure in one
// does not affect the next. The fader needs a target to apply its parameters to, and this one
// discards them. After loading, the fader, the exit and the relations are also used briefly, so
// values taken from the input reach the code that works with them. Seeds are the saved form of
// records filled in by hand.
class CNoTarget : public CParamTarget {
public:
    void SetParam(int32_t, float) override {}
};

void Run(const uint8_t* data, size_t size)
{
    FuzzReadVersions(data, size, {CDataStream::kCurrentVersion}, [](CDataStream& stream) {
        CParamFader fader;
        CNoTarget target;
        fader.LoadAndApply(stream, target);
        // Ticking moves the loaded fades on, beyond what loading alone applies.
        for (int i = 0; i < 3; ++i)
            fader.Tick();
    });
    // The second version is the one just below the angle's, so the input is read on both sides of
    // that change.
    FuzzReadVersions(data, size, {CDataStream::kCurrentVersion, CZoneExit::kAngleVersion - 1}, [](CDataStream& stream) {
        CZoneExit exit;
        exit.Load(stream);
        exit.Contains(1.0f, 2.0f);
    });
    FuzzReadVersions(data, size, {CDataStream::kCurrentVersion}, [](CDataStream& stream) {
        CRelations relations;
        relations.Load(stream);
        relations.GetHostileMask(3);
    });
    FuzzReadVersions(data, size, {CDataStream::kCurrentVersion}, [](CDataStream& stream) {
        CVarMap variables;
        variables.Load(stream);
    });
}

// A template, so one helper serves every record type that has a const Save taking the stream.
template <class Record>
FuzzBytes Saved(const Record& record)
{
    CMemoryStream stream;
    record.Save(stream);
    return FuzzStreamBytes(stream);
}

void Seeds(CFuzzSeeds& seeds)
{
    CParamFader fader;
    fader.FadeTo(3, 1.0f, 10);
    fader.FadeTo(7, 0.0f, 2);
    seeds.Add("fader", Saved(fader));
    CZoneExit exit;
    exit.m_Right = 10.0f;
    exit.m_Bottom = 5.0f;
    exit.m_Angle = 0.5f;
    seeds.Add("exit", Saved(exit));
    CRelations relations;
    relations.SetRelation(1, 2, 2, false);
    seeds.Add("relations", Saved(relations));
    CVarMap variables;
    variables.Set("gold", 12.0f);
    variables.Set("quest_done", 1.0f);
    seeds.Add("variables", Saved(variables));
}

const CFuzzTarget target("SaveRecords", Run, Seeds);

} // namespace
