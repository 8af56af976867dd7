// The per-user profile (an INI file): where it lives, for the windows that keep values in it. GUI
// thread.
#pragma once

#include <QSettings>

#include <filesystem>
#include <memory>

// "<XDG config folder>/Sarlo/Sarlo Analyzer.ini".
std::filesystem::path DefaultUserProfilePath();
// The application sets the profile it loaded; tests point it at a temporary folder. Empty: the default.
void SetUserProfilePath(const std::filesystem::path& path);
std::filesystem::path GetUserProfilePath();
// The profile, opened for reading and writing; changes are written when the object goes.
std::unique_ptr<QSettings> OpenUserProfile();
