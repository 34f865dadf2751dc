// The sample scenes: each "data/scenes/<name>.scene" becomes "scenes/<name>.amf" and its mapping
// source "data/scenes/<name>.txt" becomes "Ini's/<name>.reg", where a scene-model unit finds them.
#include "databuilder/DataBuilder.h"

#include "platform/FileSystem.h"
#include "writers/AMFWriter.h"

bool CDataBuilder::BuildScene(const std::string& name)
{
    const std::string source = m_dataFolder + "/scenes/" + name + ".scene";
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(source, bytes, 1u << 20))
        return Fail(source + ": cannot be read");
    CAMFSourceScene scene;
    std::string error;
    if (!ParseAMFSceneText(std::string(bytes.begin(), bytes.end()), source, scene, error))
        return Fail(error);
    return WriteOutput("scenes/" + name + ".amf", WriteAMFScene(scene)) &&
           BuildRegistry("scenes/" + name + ".txt", "Ini's/" + name + ".reg");
}
