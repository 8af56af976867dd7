// A loaded shared object (dlopen/dlsym/dlclose) that keeps the loader's error text.
#pragma once

#include <string>

namespace platform
{

class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the file (resolving all symbols now, symbols kept local). False with Error() set on failure.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // Address of an exported symbol, or null with Error() set.
    void* Symbol(const char* name);
    template <typename Fn> Fn Function(const char* name)
    {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

} // namespace platform
