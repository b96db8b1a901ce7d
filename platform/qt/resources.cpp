#include "resources.h"

#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "backend.h"
#include "gdi_objects.h"

namespace {

std::unique_ptr<CompiledResources> Load()
{
    QFile file(QStringLiteral(":/win32/Bramblet.res"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    try {
        return std::make_unique<CompiledResources>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    } catch (const ResourceFormatError& error) {
        std::fprintf(stderr, "Bramblet.res: %s\n", error.what());
        return nullptr;
    }
}

// Every image of an .ico file, the deepest one of each size, as Qt loads an
// icon file.
QIcon IconFromFile(const std::vector<std::uint8_t>& file)
{
    QByteArray bytes(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    std::vector<QImage> images;
    const auto depth = [](const QImage& image) { return image.text(QStringLiteral("_q_icoOrigDepth")).toInt(); };
    const int count = reader.imageCount();
    for (int index = 0; index < count; ++index) {
        QImage image;
        if (!reader.jumpToImage(index) || !reader.read(&image))
            continue;
        const auto same = std::find_if(images.begin(), images.end(), [&](const QImage& kept) { return kept.size() == image.size(); });
        if (same == images.end())
            images.push_back(image);
        else if (depth(image) > depth(*same))
            *same = image;
    }
    QIcon icon;
    for (const QImage& kept : images)
        icon.addPixmap(QPixmap::fromImage(kept));
    return icon;
}

// One resource read by `read`; a malformed one is reported and counts as missing.
template <class Read>
auto ReadOrReport(const char* kind, int id, Read read) -> decltype(read(std::declval<const CompiledResources&>()))
{
    const CompiledResources* resources = AppResources();
    if (resources == nullptr)
        return std::nullopt;
    try {
        return read(*resources);
    } catch (const ResourceFormatError& error) {
        std::fprintf(stderr, "Bramblet.res: %s %d: %s\n", kind, id, error.what());
        return std::nullopt;
    }
}

}  // namespace

const CompiledResources* AppResources()
{
    static const std::unique_ptr<CompiledResources> resources = Load();
    return resources.get();
}

std::optional<DialogTemplate> FindDialogTemplate(int id)
{
    return ReadOrReport("dialog", id, [&](const CompiledResources& resources) { return resources.Dialog(id); });
}

HICON LoadResourceIcon(int id)
{
    // Loaded once and kept for the life of the process, as shared icons are:
    // never destroyed, so that no handle given out can dangle at exit.
    static auto& loaded = *new std::map<int, HICON>;
    if (const auto cached = loaded.find(id); cached != loaded.end())
        return cached->second;
    const auto file = ReadOrReport("icon", id, [&](const CompiledResources& resources) { return resources.IconFile(id); });
    const HICON icon = file ? IconFromQIcon(IconFromFile(*file)) : nullptr;
    loaded.emplace(id, icon);
    return icon;
}

std::optional<CString> backend::ResourceString(UINT id)
{
    const auto number = static_cast<int>(id);
    const auto text = ReadOrReport("string", number, [&](const CompiledResources& resources) { return resources.String(number); });
    if (!text)
        return std::nullopt;
    return CString(std::basic_string<WCHAR>(text->begin(), text->end()));
}

HINSTANCE backend::ResourceModule()
{
    // One module: the executable. Any non-null value names it.
    static int module;
    return reinterpret_cast<HINSTANCE>(&module);
}

HICON LoadIconW(HINSTANCE module, LPCWSTR name)
{
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    if (module == nullptr || id > 0xFFFF)
        return nullptr;  // resources named by number only
    return LoadResourceIcon(static_cast<int>(id));
}
