// The per-user profile's location.
#include "ui/kit/UserProfile.h"

#include <QStandardPaths>
#include <QString>

#include <string>

#include "resources/Strings.h"

namespace
{

// Holds the one path that the setter and the getter share; as a local static it is made on first
// use, whatever the order in which other statics are initialised.
std::filesystem::path& ChosenPath()
{
    static std::filesystem::path path;
    return path;
}

} // namespace

std::filesystem::path DefaultUserProfilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(config.toStdString()) / std::string(res::kProfileCompany) /
           (std::string(res::kAppName) + ".ini");
}

void SetUserProfilePath(const std::filesystem::path& path)
{
    ChosenPath() = path;
}

std::filesystem::path GetUserProfilePath()
{
    // The default is worked out on each call and not stored, so setting an empty path later brings
    // it back.
    return ChosenPath().empty() ? DefaultUserProfilePath() : ChosenPath();
}

std::unique_ptr<QSettings> OpenUserProfile()
{
    return std::make_unique<QSettings>(QString::fromStdString(GetUserProfilePath().string()),
                                       QSettings::IniFormat);
}
