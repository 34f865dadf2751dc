#include "core/resources/MappedViewResource.h"

CMappedViewResource::~CMappedViewResource()
{
    CMappedViewResource::Close();
}

int CMappedViewResource::OpenResource(const char* path, bool writable)
{
    Close();
    if (!m_MappedFile.Open(path, writable))
        return 0;
    return AttachView(m_MappedFile.GetData(), m_MappedFile.GetSize(), path);
}

int CMappedViewResource::Attach(const uint8_t* image, size_t imageSize)
{
    Close();
    return AttachView(image, imageSize, nullptr);
}

int CMappedViewResource::AttachView(const uint8_t* image, size_t imageSize, const char* path)
{
    const ELoad result = AttachDirectory(image, imageSize);
    if (result != ELoad::Ok) {
        Close();
        // A view with the wrong magic is reported as an image is, without the file's name.
        ReportLoadFailure(result, "CMappedViewResource::Open()\n", result == ELoad::WrongFormat ? nullptr : path);
        return 0;
    }
    m_Base = image;
    return 1;
}

void CMappedViewResource::Close()
{
    m_MappedFile.Close();
    ClearDirectory();
    m_Base = nullptr;
}

uint8_t* CMappedViewResource::GetResource(const char* name, uint32_t* size)
{
    if (!HasDirectory() || name == nullptr)
        return nullptr;
    const int index = FindEntry(name);
    if (index < 0)
        return nullptr;
    // Every entry's data was checked to lie inside the view when the directory was taken.
    const SEntry entry = GetEntry(static_cast<uint32_t>(index));
    if (size != nullptr)
        *size = entry.Size;
    return const_cast<uint8_t*>(m_Base) + entry.Offset;
}
