#include "resources.h"

#include <QFile>
#include <QIcon>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const QString kResourceRoot = QStringLiteral(":/win32/");

std::optional<std::string> ReadResourceFile(const std::string& name)
{
    QFile file(kResourceRoot + QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

std::unique_ptr<ResourceScript> LoadScript()
{
    const std::optional<std::string> text = ReadResourceFile("app.rc");
    if (!text)
        return nullptr;
    try {
        return std::make_unique<ResourceScript>(ParseResourceScript(*text, ReadResourceFile));
    } catch (const ResourceScriptError& error) {
        std::fprintf(stderr, "app.rc: %s\n", error.what());
        return nullptr;
    }
}

}  // namespace

const ResourceScript* AppResources()
{
    static const std::unique_ptr<ResourceScript> script = LoadScript();
    return script.get();
}

const DialogTemplate* FindDialogTemplate(int id)
{
    const ResourceScript* script = AppResources();
    if (script == nullptr)
        return nullptr;
    const auto found = script->dialogs.find(id);
    return found != script->dialogs.end() ? &found->second : nullptr;
}

bool LoadResourceString(int id, QString& text)
{
    const ResourceScript* script = AppResources();
    if (script == nullptr)
        return false;
    const auto found = script->strings.find(id);
    if (found == script->strings.end())
        return false;
    text = QString::fromStdU16String(found->second);
    return true;
}

HICON LoadResourceIcon(int id)
{
    // Loaded once and kept for the life of the process, as shared icons are:
    // never destroyed, so that no handle given out can dangle at exit.
    static auto& loaded = *new std::map<int, HICON>;
    if (const auto cached = loaded.find(id); cached != loaded.end())
        return cached->second;
    const ResourceScript* script = AppResources();
    HICON icon = nullptr;
    if (script != nullptr) {
        if (const auto file = script->iconFiles.find(id); file != script->iconFiles.end())
            icon = IconFromQIcon(QIcon(kResourceRoot + QString::fromStdString(file->second)));
    }
    loaded.emplace(id, icon);
    return icon;
}
