// Every message class of the transport read from a datagram's record: the first byte picks the
// class by its wire number, the rest is the record; a record that reads is written again.
#include "FuzzNet.h"
#include "FuzzTarget.h"

namespace {

constexpr int kClasses = 17;

void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    CSharedRef<CFuzzLink> link(NewSharedObject<CFuzzLink>());
    CSharedRef<CNetMessage> object(link->CreateObject(1 + data[0] % kClasses));
    if (!object)
        return;
    CNetReader reader(data + 1, size - 1);
    object->Read(reader);
    if (!reader.HasFailed())
        FuzzNetEncode(*object);
    object.ReleaseAndClose();
    link.ReleaseAndClose();
}

void Seeds(CFuzzSeeds& seeds)
{
    CSharedRef<CFuzzLink> link(NewSharedObject<CFuzzLink>());
    for (int number = 1; number <= kClasses; ++number) {
        CSharedRef<CNetMessage> object(link->CreateObject(number));
        FuzzBytes bytes{static_cast<uint8_t>(number - 1)};
        const FuzzBytes record = FuzzNetEncode(*object);
        bytes.insert(bytes.end(), record.begin(), record.end());
        seeds.Add("class-" + std::to_string(number), bytes);
        object.ReleaseAndClose();
    }
    link.ReleaseAndClose();
}

const CFuzzTarget target("NetMessages", Run, Seeds);

} // namespace
