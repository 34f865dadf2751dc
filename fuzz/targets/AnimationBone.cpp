// Bone records of skeleton nodes, blended by the morph parameters at the record's own size and as a
// six-point record.
#include "FuzzTarget.h"
#include "models/AnimationTestBlocks.h"
#include "models/animation/AnimationNode.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CAnimationNode node;
    node.Init();
    node.SetMorphParameters(0.25f, 0.5f, 0.75f);
    const uint8_t* cursor = data;
    node.BlendPivot(cursor, size);
    if (size >= CAnimationNode::kSixPointRecordSize) {
        cursor = data;
        node.BlendPivot(cursor, CAnimationNode::kSixPointRecordSize);
    }
    volatile float x = node.GetPivot().x;
    (void)x;
    node.Done();
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty", FuzzBytes{});
    SAnimBytes six, eight;
    for (int i = 0; i < 6; ++i)
        six.V(static_cast<float>(i), 1.0f, -1.0f);
    for (int i = 0; i < 8; ++i)
        eight.V(0.5f, static_cast<float>(i), 2.0f);
    seeds.Add("six", six.bytes);
    seeds.Add("eight", eight.bytes);
    eight.bytes.resize(84);
    seeds.Add("cut", eight.bytes);
}

const CFuzzTarget target("AnimationBone", Run, Seeds);

} // namespace
