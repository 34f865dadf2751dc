// The camera paths of the sample ("camera\<name>" under the work folder): records of 36 bytes, each
// the time in client ticks, four reserved bytes, the eye and the view's orientation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "databuilder/DataBuilder.h"

namespace {

constexpr float kPathPi = 3.14159265f;

void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

} // namespace

// The view of a yaw about the vertical and a pitch below the horizon (degrees), as the camera builds
// its own: turned about the vertical, then tilted about its right axis by -(90 degrees + pitch).
CQuaternion CameraPathOrientation(float yawDegrees, float pitchDegrees)
{
    CQuaternion yaw;
    CQuaternion::SetAngleAxis(yaw, yawDegrees * kPathPi / 180.0f, {0.0f, 0.0f, 1.0f});
    CVector right;
    CQuaternion::GetAxisX(yaw, right);
    CQuaternion tilt;
    CQuaternion::SetAngleAxis(tilt, -(kPathPi / 2.0f + pitchDegrees * kPathPi / 180.0f), right);
    CQuaternion result = yaw;
    result.Multiply(tilt);
    return result;
}

bool CDataBuilder::BuildCameraPaths(const std::string& source, const std::string& folder)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    for (const CRegSection& section : document.sections) {
        std::vector<uint8_t> bytes;
        for (int n = 0;; ++n) {
            const CRegKey* pose = section.Find("Pose " + std::to_string(n));
            if (pose == nullptr)
                break;
            const std::vector<float>& v = pose->value.floats;
            if (v.size() != 6)
                return Fail(source + ":" + std::to_string(pose->line) + ": [" + section.name + "] Pose " +
                            std::to_string(n) + " is time, eye x, y, z, yaw and pitch");
            const CQuaternion q = CameraPathOrientation(v[4], v[5]);
            PutFloat(bytes, v[0]);
            PutFloat(bytes, 0.0f);
            for (int i = 1; i <= 3; ++i)
                PutFloat(bytes, v[static_cast<size_t>(i)]);
            for (float c : {q.w, q.x, q.y, q.z})
                PutFloat(bytes, c);
        }
        if (bytes.empty())
            return Fail(source + ":" + std::to_string(section.line) + ": [" + section.name + "] has no Pose 0");
        if (!WriteOutput(folder + "/" + section.name, bytes))
            return false;
    }
    return true;
}
